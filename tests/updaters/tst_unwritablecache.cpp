// A firmware download that the computer cannot keep, through the real update
// controller: the check ends in the update's failure with a storage error
// (the page names storage, not the network), nothing reaches the ring, and
// once the cache folder takes files again "Try again" gets the image.

#include "bundleworld.h"

#include <QCryptographicHash>

using namespace updatertest;

class TestUnwritableCache : public QObject
{
    Q_OBJECT

private slots:
    void refusedImageFileFailsOnStorage();
};

void TestUnwritableCache::refusedImageFileFailsOnStorage()
{
    // The ring already has the new bootloader: only the firmware is fetched.
    BundleWorld w("bootloader-2.2.0.vxi");
    QVERIFY(w.startService());
    auto *client = static_cast<ReleaseRequestersImpl *>(ReleaseRequesters::instance());
    QVERIFY(client);
    // A folder where the firmware's partial file must go: the file cannot be
    // made, whoever runs the test.
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(catalogueFile("firmware-6.5.0.vxi"), QCryptographicHash::Md5).toHex());
    QStringList blocking;
    for (int type : {15, 17, 18}) {
        blocking << QDir(client->cacheFolder()).filePath(QStringLiteral("blob-%1-%2.part").arg(type).arg(md5));
        QVERIFY(QDir().mkpath(blocking.last() + QStringLiteral("/inside")));
    }
    w.makeController();
    BundleUpdateController &c = *w.controller;

    c.enterFirmwareUpdateCheck();
    QVERIFY(w.checkEnds());
    QCOMPARE(c.flowState(), Flow::UpdateFailed);
    QCOMPARE(c.lastError().errorCode(), VaxonErrorCodes::VaxonError::StorageError);
    QVERIFY(!w.flows.contains(Flow::NetworkError));
    QCOMPARE(w.bootloader->dataWrites().size(), 0);

    for (const QString &path : blocking)
        QVERIFY(QDir(path).removeRecursively());
    c.startUpdateClick();
    QVERIFY(w.flowReaches(Flow::TimeToUpdate));
}

VAXON_ISOLATED_TEST_MAIN(TestUnwritableCache, QApplication, "VaxonTest")

#include "tst_unwritablecache.moc"
