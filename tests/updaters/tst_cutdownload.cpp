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

VAXON_ISOLATED_TEST_MAIN(TestCutDownload, QApplication, "VaxonTest")

#include "tst_cutdownload.moc"
