// The user's bug report end to end: the real controller on the virtual ring
// (connector, downloader, codec, channel) and the maker's local services
// (log translation, support requests).

#include "../connectors/connectorworld.h"
#include "../ringlogs/cloudloggerfixture.h"
#include "brain.h"
#include "connectivitymanager.h"
#include "connectors/taskconnectors.h"
#include "controllers/bugreportcontroller.h"
#include "isolatedtestmain.h"
#include "models/ringlogsqldatabase.h"
#include "pacedsupportservice.h"
#include "reportstestsupport.h"
#include "services/makerwebservices.h"
#include "status.h"
#include "testaccountstore.h"
#include "watchdog.h"
#include "webservice/reportissuemodel.h"
#include "webservice/reportissuewebservice.h"

#include <QApplication>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace reportstest;

namespace {

QStringList attachmentNames(const vaxon::sim::SupportService::SupportRequest &request)
{
    QStringList names;
    for (const auto &part : request.attachments)
        names << QString::fromUtf8(part.fileName.value_or(QByteArray()));
    return names;
}

RingLogRecord storedRecord(const QByteArray &serial, const QByteArray &translated)
{
    RingLogRecord record;
    record.created = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    record.setRingSerial(serial);
    record.setFirmwareRevision("1.0.0");
    record.setLogContents("raw " + serial);
    record.setTranslatedLog(translated);
    return record;
}

// A new report with its description, and Send pressed.
void describeAndSend(BugReportController &controller, const QString &description)
{
    controller.beginBugReport();
    controller.setIssueDescription(description);
    controller.commitIssueDescription();
    controller.startLogUpload();
}

} // namespace

class TestBugReportController : public QObject
{
    Q_OBJECT

    std::shared_ptr<LogCapture> m_log;
    QTemporaryDir m_dir;
    std::shared_ptr<TestAccountStore> m_account;

    struct Fixture
    {
        vaxon::sim::MakerWebServices services;
        connectortest::World world;
        Status status;
        vaxon::Watchdog watchdog;
        Brain brain{status, *world.model, world.app, watchdog};
        std::shared_ptr<RingLogSqlDatabase> store;
        std::shared_ptr<BugReportController> controller;

        explicit Fixture(const QString &storePath)
        {
            services.start();
            services.exportAddresses();
            // The expected attachment names carry this serial.
            vaxon::sim::setRingSerial(*world.server, world.responder, QStringLiteral("VX0001"));
            world.pairWithTheRing();
            world.ring->setOnCharger(true);
            store = std::make_shared<RingLogSqlDatabase>(storePath);
        }
        void make()
        {
            controller = std::make_shared<BugReportController>(status, *world.model, world.app, brain, store);
            controller->construct();
        }
        ~Fixture()
        {
            if (controller)
                controller->loggingConnector()->disconnectFromDevice();
            controller.reset();
        }
        QList<vaxon::sim::SupportService::SupportRequest> requests() { return services.support().requests(); }
        QStringList itemNames() const
        {
            QStringList names;
            QAbstractListModel *model = controller->reportAttachments();
            for (int row = 0; row < model->rowCount(); ++row) {
                auto *item = model->data(model->index(row, 0), ReportIssueModel::ModelDataRole).value<QObject *>();
                names << item->property("name").toString();
            }
            return names;
        }
        bool send()
        {
            QSignalSpy finished(controller.get(), &BugReportController::issueReportFinished);
            controller->commitIssueDescription();
            controller->commitToUpload();
            controller->startLogUpload();
            return finished.wait(20000) || finished.size() == 1;
        }
    };

    std::unique_ptr<Fixture> fixture()
    {
        return std::make_unique<Fixture>(m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction())));
    }

private slots:
    void initTestCase()
    {
        m_log = captureLogs();
        m_account = std::make_shared<TestAccountStore>(QStringLiteral("http://127.0.0.1:9"), ringlogtest::DeviceId);
        DashboardPropertyProvider::useInstance(m_account);
    }

    void init() { m_log->clear(); }

    void reportWithDownloadedLogReachesTheService()
    {
        auto f = fixture();
        f->store->append(storedRecord("VX0009", "translated earlier"));
        f->store->append(storedRecord("VX0008", QByteArray()));
        f->world.responder.state().fillLog(2);
        f->make();
        BugReportController &c = *f->controller;

        c.beginBugReport();
        QCOMPARE(f->itemNames(), QStringList({"Application logs", "Ring logs", "Raw ring logs"}));
        c.setIssueDescription(QStringLiteral("The ring blinks red"));
        c.setEmail(QStringLiteral("user@example.com"));
        QFile userFile(m_dir.filePath(QStringLiteral("screenshot.png")));
        QVERIFY(userFile.open(QIODevice::WriteOnly));
        userFile.write("picture bytes");
        userFile.close();
        const QUrl fileUrl = QUrl::fromLocalFile(userFile.fileName());
        c.appendUrl(fileUrl);
        c.appendUrl(fileUrl);
        c.removeUrl(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("never-added.txt"))));
        QCOMPARE(f->itemNames().count(userFile.fileName()), 1);

        QSignalSpy downloaded(&c, &BugReportController::logDownloadFinished);
        c.startLogDownload();
        QVERIFY(c.downloadActive());
        // A second start while one runs is ignored, and nothing escapes.
        c.startLogDownload();
        QVERIFY(downloaded.wait(30000));
        QVERIFY(!c.downloadActive());
        QCOMPARE(f->itemNames().last(), QStringLiteral("Ring logs"));
        QCOMPARE(f->store->countRecords(), 3);

        // Meanwhile another writer (the cloud logger) adds a log of its own.
        RingLogRecord other = storedRecord("VX0007", "not part of this report");
        f->store->append(other);

        QVERIFY(f->send());
        QCOMPARE(f->requests().size(), 1);
        const auto request = f->requests().constFirst();
        QCOMPARE(request.json.value("description").toString(), QStringLiteral("The ring blinks red"));
        const QJsonObject tags = request.json.value("tags").toObject();
        QCOMPARE(tags.value("email").toString(), QStringLiteral("user@example.com"));
        QCOMPARE(tags.value("title").toString(), QStringLiteral("Support request"));
        for (const char *key : {"app_version", "app_gitHash", "platform", "os"})
            QVERIFY2(tags.contains(QLatin1String(key)), key);
        QCOMPARE(attachmentNames(request),
                 QStringList({"logs_1.txt", "raw_logs_VX0009_1.0.0_1.dat", "translated_logs_VX0009_1.0.0_1.txt",
                              "raw_logs_VX0008_1.0.0_2.dat", "raw_logs_VX0001_1.2.3_3.dat",
                              "translated_logs_VX0001_1.2.3_3.txt", "screenshot.png"}));
        QCOMPARE(request.attachments.at(4).body, ringlogtest::rawLog(2));
        QCOMPARE(request.attachments.at(6).body, QByteArray("picture bytes"));

        // Exactly the logs that went out left the store.
        QCOMPARE(f->store->countRecords(), 1);
        QCOMPARE(f->store->query(0).ringSerial(), QByteArray("VX0007"));

        // The next report carries that log once and nothing of the first.
        c.closeBugReport();
        c.beginBugReport();
        QCOMPARE(f->itemNames(), QStringList({"Application logs", "Ring logs"}));
        c.closeBugReport();
        c.beginBugReport();
        QVERIFY(f->send());
        QCOMPARE(attachmentNames(f->requests().at(1)),
                 QStringList({"logs_1.txt", "raw_logs_VX0007_1.0.0_1.dat", "translated_logs_VX0007_1.0.0_1.txt"}));
        QCOMPARE(f->store->countRecords(), 0);
    }

    void fileGoneBeforeSendingIsLeftOut()
    {
        auto f = fixture();
        f->make();
        BugReportController &c = *f->controller;
        c.beginBugReport();
        QCOMPARE(f->itemNames(), QStringList({"Application logs"}));
        const QString path = m_dir.filePath(QStringLiteral("gone.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        c.appendUrl(QUrl::fromLocalFile(path));
        QCOMPARE(f->itemNames().size(), 2);
        QVERIFY(QFile::remove(path));
        m_log->clear();
        QVERIFY(f->send());
        QCOMPARE(attachmentNames(f->requests().constFirst()), QStringList({"logs_1.txt"}));
        QCOMPARE(m_log->lines().size() > 0, true);
        for (const auto &line : m_log->lines())
            QVERIFY2(line.level < spdlog::level::warn || line.text.find("gone.txt") == std::string::npos,
                     line.text.c_str());
    }

    void failedUploadKeepsTheStore()
    {
        auto f = fixture();
        f->store->append(storedRecord("VX0009", "translated"));
        f->make();
        BugReportController &c = *f->controller;
        c.beginBugReport();
        f->services.support().refuseRequests(400);
        QSignalSpy failed(&c, &BugReportController::issueReportFailed);
        QSignalSpy lastError(&c, &BugReportController::lastErrorChanged);
        c.startLogUpload();
        QVERIFY(failed.wait(20000));
        QCOMPARE(lastError.size(), 1);
        QCOMPARE(c.lastError().errorCode(), VaxonError::NetworkError);
        QVERIFY(!c.errorReason().isEmpty());
        QCOMPARE(f->store->countRecords(), 1);
        // Sending again continues through the client.
        QVERIFY(f->send());
        QCOMPARE(f->store->countRecords(), 0);
    }

    void downloadFailureReasons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no ring found") << int(VaxonError::NoRingFound) << QStringLiteral("No device found");
        QTest::newRow("ring not found") << int(VaxonError::RingNotFound) << QStringLiteral("Ring not found");
        QTest::newRow("link error") << int(VaxonError::BluetoothConnectionError) << QStringLiteral("Bluetooth error");
        QTest::newRow("protocol error") << int(VaxonError::ProtocolError) << QStringLiteral("Bluetooth error");
    }

    void downloadFailureReasons()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        auto f = fixture();
        f->make();
        BugReportController &c = *f->controller;
        c.beginBugReport();
        QSignalSpy failed(&c, &BugReportController::logDownloadFailed);
        const Error error(VaxonError(code), QStringLiteral("download failed"), QString());

        // A result while no download is active is ignored.
        c.downloadFinished({QByteArray(), QByteArray(), QByteArray(), error});
        QCOMPARE(failed.size(), 0);

        c.downloadRequested();
        c.downloadFinished({QByteArray(), QByteArray(), QByteArray(), error});
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.constFirst().constFirst().toString(), reason);
        QCOMPARE(c.lastError(), error);
        QVERIFY(!c.downloadActive());
        QCOMPARE(f->itemNames(), QStringList({"Application logs"}));
    }

    void connectionInProgressWhileSearching()
    {
        auto f = fixture();
        f->world.ring->setAdvertising(false);
        f->make();
        BugReportController &c = *f->controller;
        QVERIFY(!c.connectionInProgress());
        c.startLogDownload();
        QVERIFY(c.connectionInProgress());
        f->world.ring->setAdvertising(true);
        QTRY_VERIFY_WITH_TIMEOUT(f->controller->loggingConnector()->connectorState() >= RingConnector::Connecting, 20000);
        QVERIFY(!c.connectionInProgress());
        c.stopLogDownload();
    }

    // Offline, a report waits for the network. One closed while it waits
    // never goes and deletes nothing; two presses of Send make one request,
    // and the report succeeds.
    void reportThatWaitsForTheNetwork()
    {
        ConnectivityManager *connectivity = ConnectivityManager::instance();
        const auto backOnline = qScopeGuard([connectivity] { connectivity->bindableOfflineMode().setValue(false); });
        auto f = fixture();
        f->store->append(storedRecord("VX0009", "translated"));
        f->make();
        BugReportController &c = *f->controller;
        QSignalSpy finished(&c, &BugReportController::issueReportFinished);
        QSignalSpy failed(&c, &BugReportController::issueReportFailed);

        connectivity->bindableOfflineMode().setValue(true);
        describeAndSend(c, QStringLiteral("abandoned"));
        // The page closes: the upload is cancelled, the report reset.
        c.cancelLogUpload();
        c.closeBugReport();
        QCOMPARE(f->store->countRecords(), 1);

        // The next report is written and sent while the network is still
        // away, so that nothing resets the service between the network's
        // return and the end of this report: both waits meet the network
        // together, and only this report's may go.
        describeAndSend(c, QStringLiteral("sent"));
        c.startLogUpload();
        connectivity->bindableOfflineMode().setValue(false);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(failed.size(), 0);
        // Every request posted before the report's end has reached the
        // service by now, refused ones too: one, this report's, with its
        // ring log.
        QCOMPARE(f->services.server().requestsTo(QStringLiteral("/api/requests")).size(), 1);
        QCOMPARE(f->requests().size(), 1);
        QCOMPARE(f->requests().constFirst().json.value("description").toString(), QStringLiteral("sent"));
        QVERIFY(attachmentNames(f->requests().constFirst()).contains(QStringLiteral("raw_logs_VX0009_1.0.0_1.dat")));
        QCOMPARE(f->store->countRecords(), 0);
    }

    // Offline, Send is pressed and then cancelled; the page stays open. When
    // the network is back, the cancelled wait sends nothing: the next Send is
    // the one request, and its end (the report's own signal) comes after
    // everything the network's return set going.
    void cancelledWaitSendsNothingWhenTheNetworkReturns()
    {
        ConnectivityManager *connectivity = ConnectivityManager::instance();
        const auto backOnline = qScopeGuard([connectivity] { connectivity->bindableOfflineMode().setValue(false); });
        auto f = fixture();
        f->make();
        BugReportController &c = *f->controller;
        QSignalSpy finished(&c, &BugReportController::issueReportFinished);
        QSignalSpy failed(&c, &BugReportController::issueReportFailed);

        connectivity->bindableOfflineMode().setValue(true);
        describeAndSend(c, QStringLiteral("cancelled"));
        c.cancelLogUpload();
        connectivity->bindableOfflineMode().setValue(false);

        c.setIssueDescription(QStringLiteral("sent"));
        c.commitIssueDescription();
        c.startLogUpload();
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() + failed.size() > 0, 20000);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(f->services.server().requestsTo(QStringLiteral("/api/requests")).size(), 1);
        QCOMPARE(f->requests().size(), 1);
        QCOMPARE(f->requests().constFirst().json.value("description").toString(), QStringLiteral("sent"));
    }

    // A 5 MiB file sent over a slow link, in real time on real sockets. The
    // service reads every body at a fixed pace and answers once all of it is
    // in. Once the client has handed over the file's last byte, what the
    // link's buffers still hold drains for five no-data limits with nothing
    // to report either way (as the 4 MiB in a kernel's send buffer take two
    // 60 s limits at 32 KiB/s). The report is sent, and the user told so. A
    // service that stops reading before the body is handed over still ends
    // the report at the limit.
    void slowLinkReport_data()
    {
        QTest::addColumn<bool>("reading"); // whether the service reads the file's body
        QTest::newRow("5 MiB at the link's pace") << true;
        QTest::newRow("nothing moves") << false;
    }
    void slowLinkReport()
    {
        QFETCH(bool, reading);
        constexpr int noDataLimitMs = 2000;
        constexpr qint64 fileSize = 5 * 1024 * 1024;
        constexpr qint64 pace = 256 * 1024; // bytes a second
        PacedSupportService service;
        QVERIFY(service.isListening());
        service.setPace(pace);
        service.setReadAhead(5 * pace * noDataLimitMs / 1000);
        if (!reading)
            service.setUnreadAbove(fileSize);

        auto f = fixture();
        f->make();
        BugReportController &c = *f->controller;
        c.supportClient().setBaseUrl(service.baseUrl());
        c.supportClient().setTransferTimeout(noDataLimitMs);
        QByteArray content(fileSize, Qt::Uninitialized);
        QRandomGenerator(81).fillRange(reinterpret_cast<quint32 *>(content.data()), fileSize / 4);
        QFile file(m_dir.filePath(QStringLiteral("recording.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), fileSize);
        file.close();

        QSignalSpy finished(&c, &BugReportController::issueReportFinished);
        QSignalSpy failed(&c, &BugReportController::issueReportFailed);
        c.beginBugReport();
        c.appendUrl(QUrl::fromLocalFile(file.fileName()));
        c.setIssueDescription(QStringLiteral("The ring blinks red"));
        c.commitIssueDescription();
        c.commitToUpload();
        c.startLogUpload();
        // Bounded by the requests' deadline.
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() + failed.size() > 0, 15 * 60 * 1000);
        QVERIFY2(service.clientBuffersSet(), "the client's send buffer was not set");

        const auto &requests = service.requests();
        const auto upload = std::find_if(requests.begin(), requests.end(), [](const auto &request) {
            return request.length > fileSize;
        });
        QVERIFY2(upload != requests.end(), "the file's upload never reached the service");
        QStringList cuts;
        for (const auto &line : m_log->lines()) {
            if (line.text.find("moved no data either way") != std::string::npos)
                cuts << QString::fromStdString(line.text);
        }
        if (reading) {
            QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("report failed (%1) after the service read %2 of %3 bytes: %4")
                                                      .arg(c.lastError().text())
                                                      .arg(upload->body.size())
                                                      .arg(upload->length)
                                                      .arg(cuts.join(QLatin1String("; ")))));
            QCOMPARE(finished.size(), 1);
            QCOMPARE(upload->body.size(), upload->length);
            QVERIFY(upload->body.contains(content));
            QVERIFY(cuts.isEmpty());
        } else {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(finished.size(), 0);
            QCOMPARE(c.lastError().errorCode(), VaxonError::NetworkError);
            QCOMPARE(cuts, QStringList(QStringLiteral("Request to 127.0.0.1 moved no data either way for %1 ms; ending it")
                                           .arg(noDataLimitMs)));
            QVERIFY(upload->body.size() < upload->length);
        }
    }
};

VAXON_ISOLATED_TEST_MAIN(TestBugReportController, QApplication, "VaxonReportTests")
#include "tst_bugreportcontroller.moc"
