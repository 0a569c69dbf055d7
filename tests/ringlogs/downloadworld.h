#pragma once

// The paired virtual ring on its charger with a LoggingConnector and a
// RingLogDownloader over the real scanner, channel, codec and device.

#include "../connectors/connectorworld.h"
#include "connectors/taskconnectors.h"
#include "controllers/ringlogdownloader.h"
#include "downloadrecorder.h"

namespace ringlogtest {

using connectortest::World;

// The paired ring on its charger, ready to be read.
// The ring-log tests name the serial "VX0001" in their expectations: the
// virtual ring tells it in Device Information and in its answers.
inline void useLogTestSerial(World &world)
{
    vaxon::sim::setRingSerial(*world.server, world.responder, QStringLiteral("VX0001"));
}

struct DownloadWorld : World
{
    DownloadWorld()
    {
        useLogTestSerial(*this);
        pairWithTheRing();
        ring->setOnCharger(true);
        connector = make<LoggingConnector>();
        downloader = RingLogDownloader::create(connector);
        downloader->setObserver(recorder);
    }
    ~DownloadWorld()
    {
        connector->disconnectFromDevice();
    }

    // Returns as soon as the results are there; the limit only stops a hung
    // download. A 112 KiB transfer over the simulated link takes seconds on
    // a loaded machine (16 sanitizer builds sharing two cores), so the limit
    // is far above it.
    bool finished(int count = 1) { return QTest::qWaitFor([&] { return recorder->results.size() >= count; }, 180000); }

    // The logging and clock requests the ring received, as "package/procedure".
    QStringList logRequests() const
    {
        QStringList steps;
        for (const auto &request : responder.requests()) {
            if (!request.decoded)
                continue;
            const int package = int(request.decoded->packageId);
            if (package == commonDataTypes_PackageId_LOGGING)
                steps << QStringLiteral("20/%1").arg(request.decoded->member.logging.procId);
            else if (package == commonDataTypes_PackageId_RTC_SYNC)
                steps << QStringLiteral("24/%1").arg(request.decoded->member.rtcSync.procId);
        }
        return steps;
    }

    std::shared_ptr<LoggingConnector> connector;
    std::shared_ptr<RingLogDownloader> downloader;
    std::shared_ptr<DownloadRecorder> recorder = std::make_shared<DownloadRecorder>();
};


} // namespace ringlogtest
