#pragma once

// The cloud logger's world: the maker's local web services (translation and
// log upload), the real upload and translation clients, a store file of its
// own and an account store with a known installation id.

#include "controllers/ringlogcloudlogger.h"
#include "devices/ringprotocolstate.h"
#include "models/ringlogsqldatabase.h"
#include "ringlogtestsupport.h"
#include "services/makerwebservices.h"
#include "testaccountstore.h"
#include "webservice/asyncreply.h"
#include "webservice/dashboardloggerwebservice.h"
#include "webservice/logtranslator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ringlogtest {

inline const QString DeviceId = QStringLiteral("0b9d2f4e-3c1a-4e8b-9f70-5a6b7c8d9e01");

// The ring's raw log of that many blocks, as the virtual ring keeps it.
inline QByteArray rawLog(int blocks)
{
    vaxon::sim::RingProtocolState state;
    state.fillLog(blocks);
    return state.logData;
}

// One upload's entries. Python's json module judges the text: one compact
// JSON array of {"message": <string>, "timestamp": <integer>} objects, keys
// in that order; otherwise the test fails and the list is empty.
inline QStringList entriesOf(const QByteArray &json)
{
    const QByteArray verdict = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import json, sys
text = sys.stdin.buffer.read().decode("utf-8")
entries = json.loads(text, object_pairs_hook=lambda pairs: pairs)
assert type(entries) is list and entries, "an array of entries"
for pairs in entries:
    assert [key for key, _ in pairs] == ["message", "timestamp"], pairs
    assert type(pairs[0][1]) is str and type(pairs[1][1]) is int, pairs
compact = json.dumps([dict(pairs) for pairs in entries], separators=(",", ":"), ensure_ascii=False)
assert compact == text, "compact form"
print("ok")
)")}, json);
    if (verdict.trimmed() != "ok") {
        qWarning("not a compact entry array: %s", json.left(200).constData());
        return {};
    }
    QStringList messages;
    for (const QJsonValue &entry : QJsonDocument::fromJson(json).array())
        messages << entry.toObject().value(QStringLiteral("message")).toString();
    return messages;
}

class CloudLoggerWorld
{
public:
    CloudLoggerWorld()
    {
        QVERIFY(services.start());
        qputenv(VaxonLogTranslatorInterface::LogServiceVariable, services.server().baseUrl().toUtf8());
        account = std::make_shared<TestAccountStore>(services.server().baseUrl(), DeviceId);
        DashboardPropertyProvider::useInstance(account);
        path = dir.filePath(QStringLiteral("ringlogs.db"));
        store = std::make_shared<RingLogSqlDatabase>(path);
        uploadService = std::make_shared<DashboardLoggerWebService>(account);
        translator = std::make_shared<VaxonLogTranslatorInterface>(createNetworkAccessManager());
    }

    std::unique_ptr<RingLogCloudLogger> makeLogger()
    {
        return std::make_unique<RingLogCloudLogger>(uploadService, store, translator);
    }

    QList<vaxon::sim::LogService::Upload> uploads() { return services.logs().uploads(); }
    int uploadRequests()
    {
        return int(services.server().requestsTo(QString::fromLatin1(vaxon::sim::LogService::UploadPath)).size());
    }

    // The next upload answer comes that much later.
    void delayNextUpload(int ms)
    {
        vaxon::sim::ServiceFault fault;
        fault.kind = vaxon::sim::ServiceFault::Delay;
        fault.path = QString::fromLatin1(vaxon::sim::LogService::UploadPath);
        fault.delayMs = ms;
        fault.count = 1;
        services.server().injectFault(fault);
    }

    QTemporaryDir dir;
    QString path;
    vaxon::sim::MakerWebServices services;
    std::shared_ptr<TestAccountStore> account;
    std::shared_ptr<RingLogSqlDatabase> store;
    std::shared_ptr<DashboardLoggerWebService> uploadService;
    std::shared_ptr<VaxonLogTranslatorInterface> translator;
};

} // namespace ringlogtest
