// The diagnostic flow end to end: the real downloader on the virtual ring,
// the real cloud logger against the local translation and log services.
#include "cloudloggerfixture.h"
#include "controllers/ringdiagnosticflow.h"
#include "downloadworld.h"

#include <QSignalSpy>
#include <QtTest>

using ringlogtest::CloudLoggerWorld;
using ringlogtest::DownloadWorld;
using Fault = vaxon::sim::RingProtocolResponder::Fault;

namespace {

// Members are built in declaration order: the ring world and services come before the cloud logger
// made from services, and the flow takes the ring's downloader and the raw logger pointer, so this
// order must stay; the spies come last so they watch the finished flow object.
struct FlowWorld
{
    DownloadWorld ring;
    CloudLoggerWorld services;
    std::unique_ptr<RingLogCloudLogger> cloudLogger = services.makeLogger();
    RingDiagnosticFlow flow{ring.downloader, cloudLogger.get()};
    QSignalSpy finished{&flow, &RingDiagnosticFlow::processFinished};
    QSignalSpy failed{&flow, &RingDiagnosticFlow::processFailed};

    // Returns at once if either terminal signal was already caught, so calling it again after a
    // successful wait is harmless; the 30 second limit only stops a hung flow.
    bool ended() { return QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 30000); }

    // Every upload request now answers 503, so the pass ends with a network error and the record
    // stays in the store, as the stored count check in outcomes expects.
    void refuseUploads()
    {
        vaxon::sim::ServiceFault fault;
        fault.path = QString::fromLatin1(vaxon::sim::LogService::UploadPath);
        fault.status = 503;
        services.services.server().injectFault(fault);
    }
};

} // namespace

class TestRingDiagnosticFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void cancelAndRestart();

private:
    QTemporaryDir m_home;
};

void TestRingDiagnosticFlow::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Pointing XDG_DATA_HOME at the temporary directory keeps the files the worlds create under
    // it; it must be set before any world is built.
    qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("RingDiagnosticFlowTest"));
}

void TestRingDiagnosticFlow::outcomes_data()
{
    QTest::addColumn<bool>("linkDrops");
    QTest::addColumn<bool>("uploadRefused");
    QTest::addColumn<QString>("failure"); // empty: processFinished
    QTest::newRow("all went well") << false << false << QString();
    // A dropped link still ends in processFailed even when the partial log was uploaded; only the
    // message tells the two partial cases apart.
    QTest::newRow("partial download uploaded")
        << true << false << "Could not download all logs from the Ring but some has been uploaded: Ring disconnected";
    QTest::newRow("partial download, upload refused")
        << true << true << "Some data could not be downloaded from the Ring and network error occurred: Ring disconnected";
    QTest::newRow("upload refused") << false << true << "Error occurred during network upload: Cloud upload failed";
}

void TestRingDiagnosticFlow::outcomes()
{
    QFETCH(bool, linkDrops);
    QFETCH(bool, uploadRefused);
    QFETCH(QString, failure);
    FlowWorld w;
    w.ring.responder.state().fillLog(3);
    if (linkDrops)
        w.ring.responder.injectFault(Fault::DropLink, 1, commonDataTypes_PackageId_LOGGING, 3);
    if (uploadRefused)
        w.refuseUploads();
    QSignalSpy downloading(&w.flow, &RingDiagnosticFlow::downloadingChanged);
    QSignalSpy uploading(&w.flow, &RingDiagnosticFlow::uploadPendingChanged);

    w.flow.start();
    QVERIFY(w.flow.isDownloading());
    // The download starts synchronously, so isDownloading is already true; the wait then accepts
    // either the upload phase or an early end, and ended() catches the terminal signal.
    QTRY_VERIFY_WITH_TIMEOUT(w.flow.isUploading() || w.ended(), 30000);
    QVERIFY(w.ended());
    QVERIFY(!w.flow.isDownloading());
    QVERIFY(!w.flow.isUploading());
    // Each flag rises and falls at least once, so two or more changes prove each phase was entered
    // and left, even if the upload was too short to see at the wait above.
    QVERIFY(downloading.size() >= 2);
    QVERIFY(uploading.size() >= 2);
    QCOMPARE(w.flow.flowState(), RingDiagnosticFlow::Idle);
    if (failure.isEmpty()) {
        QCOMPARE(w.finished.size(), 1);
        QCOMPARE(w.failed.size(), 0);
    } else {
        QCOMPARE(w.finished.size(), 0);
        QCOMPARE(w.failed.size(), 1);
        QCOMPARE(w.failed.first().first().toString(), failure);
    }
    // What arrived went up (or waits in the store for the next pass).
    const int stored = int(w.services.store->countRecords());
    // A refused upload keeps exactly the one record; a partial download that uploaded leaves none
    // behind.
    QCOMPARE(stored, uploadRefused ? 1 : 0);
    if (!uploadRefused)
        QCOMPARE(w.services.uploads().first().source, QStringLiteral("VX0001"));
}

void TestRingDiagnosticFlow::cancelAndRestart()
{
    FlowWorld w;
    w.ring.responder.state().fillLog(2);
    QSignalSpy cancelled(&w.flow, &RingDiagnosticFlow::connectionCancelled);

    // Cancelling an idle flow must not emit connectionCancelled or touch the downloader.
    w.flow.cancel(); // idle: nothing happens
    QCOMPARE(w.flow.flowState(), RingDiagnosticFlow::Idle);
    QCOMPARE(cancelled.size(), 0);
    QVERIFY(!w.ring.downloader->isDownloading());

    // The ring goes silent in the middle; the user cancels.
    w.ring.responder.injectFault(Fault::Silence, 1, commonDataTypes_PackageId_LOGGING, 2);
    w.flow.start();
    w.flow.start(); // refused while running
    // Waits until three logging requests reached the ring, so a request is outstanding when cancel
    // comes.
    QTRY_COMPARE_WITH_TIMEOUT(w.ring.responder.requestCount(commonDataTypes_PackageId_LOGGING), 3, 20000);
    w.flow.cancel();
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!w.flow.isDownloading());
    // Cancel ends the run with neither processFinished nor processFailed.
    QCOMPARE(w.finished.size() + w.failed.size(), 0);

    // A cancelled diagnosis can be run again.
    w.ring.responder.clearFaults();
    // With faults cleared the ring answers again, so the restarted run downloads the two-block log
    // and uploads it once.
    w.flow.start();
    QVERIFY(w.ended());
    QCOMPARE(w.finished.size(), 1);
    QCOMPARE(w.services.uploads().size(), 1);
}

QTEST_MAIN(TestRingDiagnosticFlow)
#include "tst_ringdiagnosticflow.moc"
