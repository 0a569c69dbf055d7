// The updater interface's rules, the uploader's readers of company data, and
// its bytes judged by independent tools (crcmod, protoc).

#include "updaterworld.h"

#include "isolatedtestmain.h"
#include "../protocol/protocoltestutil.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryFile>

using namespace updatertest;
using State = FirmwareUpdaterInterface::UpdateState;

class TestUpdaterBasics : public QObject
{
    Q_OBJECT

private slots:
    void freshUpdaterAndChangeSignals();
    void bootloaderVersions_data();
    void bootloaderVersions();
    void bootloaderVersionTextsComparePartByPart();
    void transferModeByBootloaderVersion_data();
    void transferModeByBootloaderVersion();
    void firmwareVersionFromCompanyData();
    void bytesJudgedByIndependentTools();
};

// A fresh updater starts with empty values; change signals fire only on a real change; and an
// empty image fails at once.
void TestUpdaterBasics::freshUpdaterAndChangeSignals()
{
    auto updater = std::make_shared<FirmwareUpdaterSTM32>();
    updater->construct(); // no application: no connector, logged
    QCOMPARE(updater->updateState(), State::Nothing);
    QCOMPARE(updater->updateProgress(), 0.0f);
    QVERIFY(updater->connectedAddress().isEmpty());
    QCOMPARE(updater->statusString(), QString());
    QCOMPARE(updater->userHint(), QString());
    QCOMPARE(updater->hwVersion(), QString());
    QCOMPARE(updater->connector(), nullptr);
    QVERIFY(!updater->stateQueryConnector());

    QSignalSpy progress(updater.get(), &FirmwareUpdaterInterface::updateProgressChanged);
    QSignalSpy state(updater.get(), &FirmwareUpdaterInterface::updateStateChanged);
    // Setting the progress it already has, or resetting while in Nothing, emits nothing. Likewise
    // the repeated 0.25 adds no second signal.
    updater->setUpdateProgress(0.0f);
    updater->resetUpdate(); // Nothing again
    QCOMPARE(progress.count(), 0);
    QCOMPARE(state.count(), 0);
    updater->setUpdateProgress(0.25f);
    updater->setUpdateProgress(0.25f);
    QCOMPARE(progress.count(), 1);

    // A session with no bytes fails at once and says so.
    QSignalSpy address(updater.get(), &FirmwareUpdaterInterface::connectedAddressChanged);
    QSignalSpy errors(updater.get(), &FirmwareUpdaterInterface::errorOccured);
    const vaxon::Address ring(QStringLiteral("XJ3-0001"), QBluetoothDeviceInfo());
    // An empty image changes the address once, goes straight to Failure, and emits exactly one
    // error.
    updater->startUpdate(ring, FirmwareImage(), meta("6.5.0"));
    QCOMPARE(address.count(), 1);
    QCOMPARE(updater->updateState(), State::Failure);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().value<Error>().text(), QStringLiteral("Failed to load firmware image"));
    // Starting again with the same address emits no second connectedAddressChanged.
    updater->startUpdate(ring, FirmwareImage(), meta("6.5.0"));
    QCOMPARE(address.count(), 1);
}

void TestUpdaterBasics::bootloaderVersions_data()
{
    QTest::addColumn<QByteArray>("companyData");
    QTest::addColumn<QString>("version");
    // Rows map company data bytes to a version text. An empty string stands for "no version", so
    // "none" and "zero" pass only when nothing is parsed.
    QTest::newRow("2.2.0") << QByteArray::fromHex("2200") << QStringLiteral("2.2.0");
    QTest::newRow("2.1.9") << QByteArray::fromHex("2190") << QStringLiteral("2.1.9");
    QTest::newRow("2.1.5") << QByteArray::fromHex("2150") << QStringLiteral("2.1.5");
    QTest::newRow("debug") << QByteArray::fromHex("0010") << QStringLiteral("0.0.1");
    // A letter among the first three digits: the advertisement's own field
    // (digits 9 to 11 of the normal layout) decides.
    QTest::newRow("letter, full layout") << QByteArray::fromHex("0a03556102346629") << QStringLiteral("2.3.4");
    QTest::newRow("none") << QByteArray() << QString();
    QTest::newRow("zero") << QByteArray::fromHex("0000") << QString();
}

void TestUpdaterBasics::bootloaderVersions()
{
    QFETCH(QByteArray, companyData);
    QFETCH(QString, version);
    const auto parsed = bootloaderupdate::bootloaderVersionFromCompanyData(companyData);
    QCOMPARE(parsed ? parsed->toString() : QString(), version);
}

void TestUpdaterBasics::bootloaderVersionTextsComparePartByPart()
{
    // "2.1.10" parses with a two-digit patch and orders above 2.1.9 and below 2.2.0. A text with
    // two parts, or with a non-digit part, gives no version.
    const auto v = BootloaderVersion::fromText(QStringLiteral("2.1.10"));
    QVERIFY(v);
    QVERIFY(*v >= (BootloaderVersion{2, 1, 9}));
    QVERIFY(*v < (BootloaderVersion{2, 2, 0}));
    QVERIFY(!BootloaderVersion::fromText(QStringLiteral("2.1")));
    QVERIFY(!BootloaderVersion::fromText(QStringLiteral("2.x.0")));
    // fromDigits(1) yields the debug version, which the "debug" row shows as 0.0.1.
    QVERIFY(BootloaderVersion::fromDigits(1)->isDebug());
}

void TestUpdaterBasics::transferModeByBootloaderVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("skipsIndications");
    QTest::addColumn<bool>("acknowledged");
    // 2.1.5 uses neither behaviour, 2.1.9 only skips indications, and from 2.1.10 on both apply,
    // the debug version included.
    QTest::newRow("2.1.5") << "2.1.5" << false << false;
    QTest::newRow("2.1.9") << "2.1.9" << true << false;
    // Each part one decimal place: 2.1.10 counts as 220.
    QTest::newRow("2.1.10") << "2.1.10" << true << true;
    QTest::newRow("2.2.0") << "2.2.0" << true << true;
    QTest::newRow("debug 0.0.1") << "0.0.1" << true << true;
}

void TestUpdaterBasics::transferModeByBootloaderVersion()
{
    QFETCH(QString, version);
    const auto parsed = BootloaderVersion::fromText(version);
    QVERIFY(parsed);
    QTEST(bootloaderupdate::skipsIndications(*parsed), "skipsIndications");
    QTEST(bootloaderupdate::takesAcknowledgedChunks(*parsed), "acknowledged");
}

void TestUpdaterBasics::firmwareVersionFromCompanyData()
{
    // A full-length field yields 6.5.0, while the two-byte form the bootloader rows use yields
    // nothing.
    const auto version = bootloaderupdate::firmwareVersionFromCompanyData(QByteArray::fromHex("00035565022029"));
    QVERIFY(version);
    QCOMPARE(version->major, 6);
    QCOMPARE(version->minor, 5);
    QCOMPARE(version->revision, 0);
    QVERIFY(!bootloaderupdate::firmwareVersionFromCompanyData(QByteArray::fromHex("2200")));
}

// CRC-8 by crcmod (check values and every CRC an acknowledged session sent),
// the restart request by protoc, and a local test image that never goes out.
void TestUpdaterBasics::bytesJudgedByIndependentTools()
{
    QCOMPARE(bootloaderupdate::crc8("123456789"), quint8(0xF7));
    QCOMPARE(bootloaderupdate::crc8("abc"), quint8(0xE2));
    // An empty input returns the initial value 0xFF, the same start value the python CRC below
    // uses.
    QCOMPARE(bootloaderupdate::crc8(QByteArray()), quint8(0xFF));

    // A local test image in the download folder is read, and replaced by the session's.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QVERIFY(QDir().mkpath(downloads));
    const QByteArray local = firmware(9, 9, 9);
    {
        QFile file(downloads + QStringLiteral("/vorn.sfb"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(local);
    }
    World w;
    QVERIFY(w.updater->sessionBytes() == local);
    // 40000 bytes produce many data writes; the CRC check below needs more than 100 of them.
    const QByteArray newFirmware = firmware(6, 5, 0, 40000);
    w.start(newFirmware, "6.5.0");
    QVERIFY(w.finished());
    QCOMPARE(w.firstError(), QString());
    QVERIFY(w.bootloader->flash().application == newFirmware);
    QFile::remove(downloads + QStringLiteral("/vorn.sfb"));

    QTemporaryFile captured;
    QVERIFY(captured.open());
    // The three known check lines come first, so python also confirms its CRC settings; the " ff"
    // line has empty data.
    captured.write("313233343536373839 f7\n616263 e2\n ff\n");
    int checked = 0;
    for (const auto &write : w.bootloader->dataWrites()) {
        // Each write's first byte is its CRC, and the bytes from offset 3 on are the data it
        // covers. Bytes 1 and 2 are not part of the check.
        captured.write(write.value.mid(3).toHex() + ' ' + write.value.left(1).toHex() + '\n');
        ++checked;
    }
    captured.flush();
    QVERIFY(checked > 100);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(
        "import sys, crcmod\n"
        "crc = crcmod.mkCrcFun(0x131, initCrc=0xFF, rev=False, xorOut=0)\n"
        "n = 0\n"
        "for line in open(sys.argv[1]):\n"
        "    data, value = line.rstrip('\\n').split(' ')\n"
        "    assert crc(bytes.fromhex(data)) == int(value, 16), line\n"
        "    n += 1\n"
        "print(n)\n"), captured.fileName()});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    // python prints the number of lines it checked, which must equal the writes plus the three
    // check lines.
    QCOMPARE(python.readAllStandardOutput().trimmed().toInt(), checked + 3);

    // The restart request as the ring received it.
    QByteArray request;
    // Keeps the last recorded UPDATE package; a trailing zero byte is dropped before the raw
    // decode.
    for (const auto &recorded : w.responder.requests()) {
        if (recorded.decoded && recorded.decoded->packageId == commonDataTypes_PackageId_UPDATE)
            request = recorded.encoded;
    }
    QVERIFY(!request.isEmpty());
    if (request.endsWith('\0'))
        request.chop(1);
    QString error;
    const QString decoded = protocoltest::decodeRaw(request, &error);
    QCOMPARE(error, QString());
    // Package 25, the time stamp, and the update member with nothing in it.
    QCOMPARE(decoded, QStringLiteral("1: 25\n2: TS\n26: \"\"\n"));
}

VAXON_ISOLATED_TEST_MAIN(TestUpdaterBasics, QApplication, "VaxonTest")
#include "tst_updaterbasics.moc"
