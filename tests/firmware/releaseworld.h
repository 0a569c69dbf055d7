#pragma once

// The release service world of the loader, probe and background-check tests:
// the local release service with the build's fixture catalogue, the
// application's release service client pointed at it, and a network whose
// reachability and metering the test sets.

#include "firmwaretest.h"

#include "connectivitymanager.h"
#include "host/manualreachability.h"
#include "services/localwebservices.h"
#include "services/releaseservice.h"
#include "settings.h"
#include "webservice/releaserequesters.h"

#include <QSignalSpy>

#include <memory>

struct ReleaseWorld
{
    std::unique_ptr<vaxon::sim::LocalWebServices> server = std::make_unique<vaxon::sim::LocalWebServices>();
    std::unique_ptr<vaxon::sim::ReleaseService> service;
    ManualReachability *network = nullptr; // owned by the connectivity manager

    // False when the server or the catalogue could not be set up.
    bool start()
    {
        if (!server->start())
            return false;
        service = std::make_unique<vaxon::sim::ReleaseService>(*server);
        if (!service->publishFixtureCatalogue(vaxon::sim::ReleaseService::fixtureFolder()))
            return false;
        qputenv(Settings::ReleaseServiceVariable, server->baseUrl().toUtf8());
        auto source = std::make_unique<ManualReachability>();
        network = source.get();
        ConnectivityManager::instance()->setReachabilitySource(std::move(source));
        return true;
    }

    // Requests to the path (decoded, without query) so far.
    QList<vaxon::sim::ReceivedRequest> requestsTo(const QString &path) const { return server->requestsTo(path); }
    // Every request's path with its query, in order ("/api/v2/..."), as the server received it.
    QStringList log() const
    {
        QStringList lines;
        for (const auto &request : server->requests())
            lines << request.url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
        return lines;
    }
};

// One fault of the server for the next request to the path.
inline vaxon::sim::ServiceFault delayedOnce(const QString &path, int delayMs)
{
    vaxon::sim::ServiceFault fault;
    fault.kind = vaxon::sim::ServiceFault::Delay;
    fault.path = path;
    fault.delayMs = delayMs;
    fault.count = 1;
    return fault;
}
inline vaxon::sim::ServiceFault failingOnce(const QString &path, int status)
{
    vaxon::sim::ServiceFault fault;
    fault.path = path;
    fault.status = status;
    fault.count = 1;
    return fault;
}
inline vaxon::sim::ServiceFault silentOnce(const QString &path)
{
    vaxon::sim::ServiceFault fault;
    fault.kind = vaxon::sim::ServiceFault::Silence;
    fault.path = path;
    fault.count = 1;
    return fault;
}

// Waits (generously) until the spy has seen count signals.
inline bool waitForSignals(QSignalSpy &spy, int count = 1)
{
    return QTest::qWaitFor([&] { return spy.count() >= count; }, 30000);
}
