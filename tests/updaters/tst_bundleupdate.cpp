// The bundle update end to end: the controller's check, its bootloader and
// firmware session and its secure-element stage against the virtual ring and
// the local release service; then a cut link and the retry.

#include "bundleworld.h"

#include <QCryptographicHash>

using namespace updatertest;

namespace {

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool recorded(const RecordingNotificationManager &notifications, const QString &title)
{
    for (const auto &event : notifications.events()) {
        if (event.title == title)
            return true;
    }
    return false;
}

} // namespace

class TestBundleUpdate : public QObject
{
    Q_OBJECT

private slots:
    void bundleUpdateEndToEnd();
    void cutLinkThenTryAgain();
};

void TestBundleUpdate::bundleUpdateEndToEnd()
{
    BundleWorld w;
    QVERIFY(w.startService());
    w.makeController();
    BundleUpdateController &c = *w.controller;

    c.enterFirmwareUpdateCheck();
    QCOMPARE(c.flowState(), Flow::CheckingForUpdate);
    QCOMPARE(w.saver.lockCount(), 1);
    QVERIFY2(w.flowReaches(Flow::TimeToUpdate), qPrintable(w.releases.log().join('\n')));
    QCOMPARE(w.flows.mid(0, 3), (QList<Flow>{Flow::CheckingForUpdate, Flow::DownloadingImage, Flow::TimeToUpdate}));
    QCOMPARE(c.updateVersion(), QStringLiteral("2.2.0 (Bootloader) + 6.5.0 (Firmware)"));
    QCOMPARE(c.secureElementTargetVersion(), QStringLiteral("2.9"));
    QVERIFY(c.bootloaderUpdatePending());
    QVERIFY(c.firmwareUpdatePending());
    QVERIFY(c.secureElementUpdatePending());
    QCOMPARE(w.saver.lockCount(), 0);

    // The versions came from the ring's GetInfo; the blobs were fetched by the manifest's md5.
    QVERIFY(c.installedComponentVersions().fromGetInfo);
    QCOMPARE(c.installedComponentVersions().firmwareVersion, QStringLiteral("6.4.0"));
    QCOMPARE(c.installedComponentVersions().bootloaderVersion, QStringLiteral("2.1.9"));
    const QStringList log = w.releases.log();
    const QString firmwareBlob =
        QStringLiteral("/api/v2/binaryBlobs/%1?dataType=17").arg(md5Of(catalogueFile("firmware-6.5.0.vxi")));
    const QString bootloaderBlob =
        QStringLiteral("/api/v2/binaryBlobs/%1?dataType=23").arg(md5Of(catalogueFile("bootloader-2.2.0.vxi")));
    const QString scriptBlob = QStringLiteral("/api/v2/binaryBlobs/%1?dataType=25").arg(md5Of(catalogueFile("se-2.9.4.jwt")));
    QVERIFY2(log.contains(firmwareBlob), qPrintable(log.join('\n')));
    QVERIFY2(log.contains(bootloaderBlob), qPrintable(log.join('\n')));
    QTRY_VERIFY_WITH_TIMEOUT(w.releases.log().contains(scriptBlob), 10000);
    // The required bundle 6.4.0 is the ring's own firmware: not looked up.
    QVERIFY(!log.contains(QStringLiteral("/api/v2/releases/search/findByVersionAndModel?version=6.4.0&model=6")));

    // Bootloader, then the firmware the same session carries.
    w.flows.clear();
    c.startUpdateClick();
    QVERIFY(w.flows.contains(Flow::BootloaderUpdateInProgress));
    QVERIFY(w.flowReaches(Flow::UpdateSuccess, 240000));
    QCOMPARE(w.bootloaderCompletions, 1);
    const qsizetype bootloaderStart = w.flows.indexOf(Flow::BootloaderUpdateInProgress);
    const QList<Flow> afterBootloader = w.flows.mid(bootloaderStart);
    QVERIFY2(afterBootloader.contains(Flow::UpdateInProgress), qPrintable(QString::number(afterBootloader.size())));
    QVERIFY(afterBootloader.contains(Flow::ConfirmingUpdate));
    QCOMPARE(w.flows.last(), Flow::UpdateSuccess);
    QVERIFY(!c.bootloaderUpdatePending());
    QVERIFY(recorded(w.notifications, QStringLiteral("Ring update succeeded")));
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.5.0"));
    QCOMPARE(w.responder.state().bootloaderVersion, QStringLiteral("2.2.0"));

    // The prepared secure-element stage, started at once.
    const int headersBefore = w.setHeaders();
    c.startSecureElementUpdate(true);
    QVERIFY(w.secureElementReaches(Flow::UpdateSuccess));
    QCOMPARE(w.setHeaders(), headersBefore + 1);
    QCOMPARE(w.secureElement->appletVersion().major, 2);
    QCOMPARE(w.secureElement->appletVersion().minor, 9);
    QCOMPARE(w.model->fidoVersion(), QStringLiteral("2.9"));
    QCOMPARE(c.secureElementProgress(), 1.0);

    // A new check: GetInfo reports the new versions and nothing is left to do.
    c.finishFirmwareUpdateCheck();
    QCOMPARE(c.secureElementFlowState(), Flow::Nothing);
    QCOMPARE(w.saver.lockCount(), 0);
    c.enterFirmwareUpdateCheck();
    QVERIFY(w.flowReaches(Flow::NoUpdateAvailable));
    QVERIFY(c.installedComponentVersions().fromGetInfo);
    QCOMPARE(c.installedComponentVersions().firmwareVersion, QStringLiteral("6.5.0"));
    QCOMPARE(c.installedComponentVersions().bootloaderVersion, QStringLiteral("2.2.0"));
    QCOMPARE(c.installedComponentVersions().fidoAppletVersion, QStringLiteral("2.9"));
    QCOMPARE(c.secureElementTargetVersion(), QStringLiteral("Up to date"));
    QVERIFY(!c.secureElementUpdatePending());
    QTest::qWait(300);
    QCOMPARE(c.secureElementFlowState(), Flow::Nothing);
    QCOMPARE(w.setHeaders(), headersBefore + 1);
    QCOMPARE(w.saver.lockCount(), 0);
}

void TestBundleUpdate::cutLinkThenTryAgain()
{
    // The ring already has the new bootloader: the session writes the firmware alone.
    BundleWorld w("bootloader-2.2.0.vxi");
    QVERIFY(w.startService());
    w.makeController();
    BundleUpdateController &c = *w.controller;

    c.enterFirmwareUpdateCheck();
    QVERIFY(w.flowReaches(Flow::TimeToUpdate));
    QCOMPARE(c.updateVersion(), QStringLiteral("6.5.0"));
    QVERIFY(!c.bootloaderUpdatePending());

    w.bootloader->faults().dropAtChunk = 5;
    c.startUpdateClick();
    QCOMPARE(c.flowState(), Flow::UpdateInProgress);
    QVERIFY(w.flowReaches(Flow::UpdateFailed, 120000));
    QCOMPARE(w.saver.lockCount(), 0);

    // "Try again": a new check. The ring waits in its update bootloader, so the
    // probe falls back to the versions the ring model stored.
    w.bootloader->faults().dropAtChunk = -1;
    w.flows.clear();
    c.startUpdateClick();
    QCOMPARE(w.flows.first(), Flow::Nothing);
    QCOMPARE(c.flowState(), Flow::CheckingForUpdate);
    QVERIFY(w.flowReaches(Flow::TimeToUpdate));
    QVERIFY(!c.installedComponentVersions().fromGetInfo);
    QCOMPARE(c.installedComponentVersions().firmwareVersion, QStringLiteral("6.4.0"));
    c.startUpdateClick();
    QVERIFY(w.flowReaches(Flow::UpdateSuccess, 240000));
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.5.0"));
    QCOMPARE(w.saver.lockCount(), 0);
}

VAXON_ISOLATED_TEST_MAIN(TestBundleUpdate, QApplication, "VaxonTest")

#include "tst_bundleupdate.moc"
