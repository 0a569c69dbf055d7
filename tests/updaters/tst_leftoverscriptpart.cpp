// The secure-element script's partial download that a cut run left (killed
// after the last byte, before the file was taken, or a part the service can
// no longer continue), through the real update controller and the local
// release service: the staged update installs the secure-element stage or
// ends it on its failure, never as done with the stage left out.

#include "bundleworld.h"

#include <QCryptographicHash>

using namespace updatertest;

class TestLeftoverScriptPart : public QObject
{
    Q_OBJECT

private slots:
    void partLeftByACutRun_data();
    void partLeftByACutRun();
};

namespace {

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The partial files in the release client's folder.
QStringList partFiles(const QDir &folder)
{
    return folder.entryList({QStringLiteral("*.part")}, QDir::Files);
}

} // namespace

void TestLeftoverScriptPart::partLeftByACutRun_data()
{
    QTest::addColumn<bool>("whole"); // the part holds the script; otherwise one byte of it is wrong
    // After the stage's failure: "Try again" on the failure page, which runs
    // the stage again; otherwise a new run with a new check.
    QTest::addColumn<bool>("tryAgain");
    QTest::newRow("the whole script") << true << false;
    QTest::newRow("as long as the script, one byte wrong") << false << false;
    QTest::newRow("as long as the script, one byte wrong, then Try again") << false << true;
}

void TestLeftoverScriptPart::partLeftByACutRun()
{
    QFETCH(bool, whole);
    QFETCH(bool, tryAgain);
    // The ring already has the new bootloader: the session writes the firmware alone.
    BundleWorld w("bootloader-2.2.0.vxi");
    QVERIFY(w.startService());
    const QByteArray script = catalogueFile("se-2.9.4.jwt");
    QVERIFY(!script.isEmpty());
    const QString blobPath = QStringLiteral("/api/v2/binaryBlobs/") + md5Of(script);
    auto *client = qobject_cast<ReleaseRequestersImpl *>(ReleaseRequesters::instance());
    QVERIFY(client);
    QDir folder(client->cacheFolder());
    for (const QString &name : partFiles(folder))
        QVERIFY(folder.remove(name));
    const QString part = folder.filePath(QStringLiteral("blob-25-%1.part").arg(md5Of(script)));
    {
        QByteArray bytes = script;
        if (!whole)
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
        QFile file(part);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    w.makeController();
    BundleUpdateController &c = *w.controller;

    c.enterFirmwareUpdateCheck();
    QVERIFY2(w.flowReaches(Flow::TimeToUpdate), qPrintable(w.releases.log().join('\n')));
    QVERIFY(c.secureElementUpdatePending());

    // The firmware, then the secure-element stage as the update page starts
    // it after the firmware's success.
    c.startUpdateClick();
    QVERIFY(w.flowReaches(Flow::UpdateSuccess, 240000));
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.5.0"));
    QVERIFY(c.secureElementUpdatePending());
    c.startSecureElementUpdate(true);
    const auto stageEnded = [&] {
        const Flow s = c.secureElementFlowState();
        return s == Flow::UpdateSuccess || s == Flow::UpdateFailed || s == Flow::NetworkError
            || s == Flow::NoUpdateAvailable;
    };
    QVERIFY(QTest::qWaitFor(stageEnded, 120000));
    QVERIFY2(!w.secureElementFlows.contains(Flow::NoUpdateAvailable),
             "the secure-element stage ended as if nothing were to do");
    const auto scriptRequests = w.releases.requestsTo(blobPath);
    if (whole) {
        // Taken from the part, without a request.
        QCOMPARE(c.secureElementFlowState(), Flow::UpdateSuccess);
        QCOMPARE(w.secureElement->appletVersion().minor, 9);
        QCOMPARE(scriptRequests.size(), 0);
        QCOMPARE(partFiles(folder), QStringList());
        return;
    }
    // The service refused the range after the part's end; the part went.
    QCOMPARE(scriptRequests.size(), 1);
    QCOMPARE(scriptRequests.first().header("Range"), "bytes=" + QByteArray::number(script.size()) + '-');
    QCOMPARE(partFiles(folder), QStringList());
    // The script never came: the stage ends on its failure, the ring as it was.
    QCOMPARE(c.secureElementFlowState(), Flow::NetworkError);
    QCOMPARE(w.secureElement->appletVersion().minor, 8);
    QCOMPARE(w.setHeaders(), 0);

    if (tryAgain) {
        // The page runs the stage again: it asks for the same script, from its
        // first byte. A second press while that download runs starts no other.
        w.secureElementFlows.clear();
        c.startSecureElementUpdate(true);
        c.startSecureElementUpdate(true);
    } else {
        // A new run: a new check fetches the script from its first byte; the
        // firmware is up to date, and the secure-element stage runs.
        c.finishFirmwareUpdateCheck();
        w.secureElementFlows.clear();
        c.enterFirmwareUpdateCheck();
        QVERIFY(w.flowReaches(Flow::NoUpdateAvailable));
        QVERIFY(c.secureElementUpdatePending());
        c.startSecureElementUpdate(true);
    }
    QVERIFY(QTest::qWaitFor(stageEnded, 120000));
    QCOMPARE(c.secureElementFlowState(), Flow::UpdateSuccess);
    QVERIFY(!w.secureElementFlows.contains(Flow::NoUpdateAvailable));
    QCOMPARE(w.secureElement->appletVersion().minor, 9);
    const auto again = w.releases.requestsTo(blobPath);
    QCOMPARE(again.size(), 2);
    QCOMPARE(again.last().header("Range"), QByteArray());
    QCOMPARE(partFiles(folder), QStringList());
}

VAXON_ISOLATED_TEST_MAIN(TestLeftoverScriptPart, QApplication, "VaxonTest")

#include "tst_leftoverscriptpart.moc"
