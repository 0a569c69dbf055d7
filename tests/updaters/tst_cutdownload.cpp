// A firmware download the release service cuts short, through the real
// update controller: the flow ends in its network failure (the page's "Try
// again"), nothing reaches the ring, and "Try again" fetches the rest and
// updates the ring.

#include "bundleworld.h"

#include <QCryptographicHash>

using namespace updatertest;

class TestCutDownload : public QObject
{
    Q_OBJECT

private slots:
    void cutFirmwareImageNeverReachesTheRing_data();
    void cutFirmwareImageNeverReachesTheRing();
    void bootloaderArrivingAfterTheCutKeepsTheFailure();
};

void TestCutDownload::cutFirmwareImageNeverReachesTheRing_data()
{
    QTest::addColumn<qint64>("cut");
    const qint64 size = catalogueFile("firmware-6.5.0.vxi").size();
    QTest::newRow("cut after one byte") << qint64(1);
    QTest::newRow("cut halfway") << size / 2;
    QTest::newRow("one byte missing") << size - 1;
}

void TestCutDownload::cutFirmwareImageNeverReachesTheRing()
{
    QFETCH(qint64, cut);
    // The ring already has the new bootloader: only the firmware is written.
    BundleWorld w("bootloader-2.2.0.vxi");
    QVERIFY(w.startService());
    const QByteArray image = catalogueFile("firmware-6.5.0.vxi");
    const QString path = QStringLiteral("/api/v2/binaryBlobs/")
        + QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex());
    w.releases.service->setTruncation(cut);
    w.releases.service->injectFault(path, vaxon::sim::ReleaseService::Fault::Truncated, 1);
    w.makeController();
    BundleUpdateController &c = *w.controller;

    c.enterFirmwareUpdateCheck();
    QVERIFY2(w.flowReaches(Flow::NetworkError), qPrintable(w.releases.log().join('\n')));
    QVERIFY(!w.flows.contains(Flow::TimeToUpdate));
    QCOMPARE(w.releases.requestsTo(path).size(), 1);
    QCOMPARE(w.bootloader->dataWrites().size(), 0);
    QVERIFY(!w.bootloader->inUpdateMode());

    // "Try again": a new check fetches the image whole, and the update runs.
    c.startUpdateClick();
    QVERIFY(w.flowReaches(Flow::TimeToUpdate));
    QCOMPARE(w.releases.requestsTo(path).size(), 2);
    QCOMPARE(w.bootloader->dataWrites().size(), 0);
    c.startUpdateClick();
    QVERIFY(w.flowReaches(Flow::UpdateSuccess, 240000));
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.5.0"));
}

// The firmware's download fails while the bootloader's is still on its way:
// when the bootloader arrives, the flow stays on its failure (the page's "Try
// again") instead of going back to checking for good.
void TestCutDownload::bootloaderArrivingAfterTheCutKeepsTheFailure()
{
    BundleWorld w;
    QVERIFY(w.startService());
    const auto blobPath = [](const char *file) {
        return QStringLiteral("/api/v2/binaryBlobs/")
            + QString::fromLatin1(QCryptographicHash::hash(catalogueFile(file), QCryptographicHash::Md5).toHex());
    };
    w.releases.service->injectFault(blobPath("firmware-6.5.0.vxi"), vaxon::sim::ReleaseService::Fault::Truncated, 1);
    w.releases.server->injectFault(delayedOnce(blobPath("bootloader-2.2.0.vxi"), 4000));
    w.makeController();
    BundleUpdateController &c = *w.controller;
    QSignalSpy bootloaderReady(&c, &BundleUpdateController::bootloaderUpdatePendingChanged);

    c.enterFirmwareUpdateCheck();
    QVERIFY2(w.flowReaches(Flow::NetworkError), qPrintable(w.releases.log().join('\n')));
    QVERIFY2(bootloaderReady.isEmpty(), "the bootloader came first: the fault needs it to come last");
    QVERIFY(waitForSignals(bootloaderReady, 1));
    QCoreApplication::processEvents();
    QCOMPARE(c.flowState(), Flow::NetworkError);
    QCOMPARE(w.flows.mid(w.flows.indexOf(Flow::NetworkError)), QList<Flow>{Flow::NetworkError});
    QCOMPARE(w.bootloader->dataWrites().size(), 0);
}

VAXON_ISOLATED_TEST_MAIN(TestCutDownload, QApplication, "VaxonTest")

#include "tst_cutdownload.moc"
