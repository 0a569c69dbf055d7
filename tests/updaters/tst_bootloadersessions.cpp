// Update sessions of the bootloader uploader against the virtual ring: the
// ring restarts into its update bootloader, takes the image on a second link
// and comes back running it.

#include "updaterworld.h"

#include "isolatedtestmain.h"

using namespace updatertest;
using State = FirmwareUpdaterInterface::UpdateState;
using Confirmations = vaxon::sim::VirtualUpdateBootloader::Confirmations;
using AckStyle = vaxon::sim::VirtualUpdateBootloader::AckStyle;

class TestBootloaderSessions : public QObject
{
    Q_OBJECT

private slots:
    void sessions_data();
    void sessions();
    void plainWritesAreAimedAtTheirOwnDeadline();
    void bootloaderThenFirmware();
    void ringThatDoesNotRunTheNewFirmwareFails_data();
    void ringThatDoesNotRunTheNewFirmwareFails();
    void twoDigitMinorVersionIsConfirmed();
    void newerRestartReplacesThePendingOne();
};

void TestBootloaderSessions::sessions_data()
{
    QTest::addColumn<QByteArray>("bootloaderImage");
    QTest::addColumn<int>("confirmations");
    QTest::addColumn<int>("ackStyle");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<int>("nackAtChunk");
    QTest::addColumn<int>("crcErrorAtChunk");
    QTest::addColumn<bool>("acknowledged");

    const int both = int(Confirmations::Both);
    const int chunk = int(AckStyle::PerChunk);
    // 2.1.9: plain, nothing switched on; 300 KB paced at 10 ms.
    QTest::newRow("plain 2.1.9, 300 KB") << bootloader(2, 1, 9) << both << chunk << 300 * 1024 << -1 << -1 << false;
    QTest::newRow("acknowledged 2.2.0, 300 KB, NACK and CRC error")
        << bootloader(2, 2, 0) << int(Confirmations::Notify) << chunk << 300 * 1024 << 7 << 45 << true;
    QTest::newRow("acknowledged 2.2.0, one confirmation per window")
        << bootloader(2, 2, 0) << int(Confirmations::Notify) << int(AckStyle::PerWindow) << 60000 << -1 << -1 << true;
    // Older bootloaders confirm by indications and take plain chunks.
    QTest::newRow("indications 2.1.5") << bootloader(2, 1, 5) << int(Confirmations::Indicate) << chunk << 8000 << -1 << -1 << false;
    QTest::newRow("debug bootloader") << bootloader(0, 0, 1) << both << chunk << 20000 << -1 << -1 << true;
}

void TestBootloaderSessions::sessions()
{
    QFETCH(QByteArray, bootloaderImage);
    QFETCH(int, confirmations);
    QFETCH(int, ackStyle);
    QFETCH(int, imageSize);
    QFETCH(int, nackAtChunk);
    QFETCH(int, crcErrorAtChunk);
    QFETCH(bool, acknowledged);

    World w(bootloaderImage);
    w.bootloader->confirmations = Confirmations(confirmations);
    w.bootloader->ackStyle = AckStyle(ackStyle);
    w.bootloader->faults().nackAtChunk = nackAtChunk;
    w.bootloader->faults().crcErrorAtChunk = crcErrorAtChunk;
    const QByteArray newFirmware = firmware(6, 5, 0, imageSize);

    w.start(newFirmware, "6.5.0");
    QVERIFY(w.finished(120000));
    QCOMPARE(w.firstError(), QString());
    QCOMPARE(w.updater->updateState(), State::Success);
    QCOMPARE(w.updater->statusString(), QStringLiteral("Successfully Updated Firmware"));
    QCOMPARE(w.states, (QList<State>{State::Connecting, State::Uploading, State::Confirming, State::Success}));

    // Byte for byte in the application region, and running it.
    QCOMPARE(w.bootloader->flash().application.size(), newFirmware.size());
    QVERIFY(w.bootloader->flash().application == newFirmware);
    QVERIFY(!w.bootloader->inUpdateMode());
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.5.0"));
    QCOMPARE(w.ring->firmwareVersion().minor, 5);

    // One restart request, one erase, base address then final command.
    QCOMPARE(w.responder.requestCount(commonDataTypes_PackageId_UPDATE), 1);
    QCOMPARE(w.bootloader->erases(), 1);
    const QByteArray baseAddress = QByteArray::fromHex(acknowledged ? "03009001" : "02009001");
    QCOMPARE(w.bootloader->controlWrites(), (QList<QByteArray>{baseAddress, QByteArray::fromHex("07")}));

    // Our own disconnect after the restart request started no retry.
    QCOMPARE(w.updater->retryCount(), 0);
    QVERIFY(!w.updater->findChild<QTimer *>(QStringLiteral("RetryTimer"))->isActive());

    // Progress never passes 1 and ends there.
    QVERIFY(!w.progress.isEmpty());
    QVERIFY(*std::max_element(w.progress.cbegin(), w.progress.cend()) <= 1.0f);
    QCOMPARE(w.updater->updateProgress(), 1.0f);

    const auto writes = w.bootloader->dataWrites();
    if (!acknowledged) {
        // Plain chunks of 182 bytes, never closer than 10 ms: none lost.
        QCOMPARE(w.bootloader->lostPlainWrites(), 0);
        QCOMPARE(writes.size(), (newFirmware.size() + 181) / 182);
        qint64 closest = std::numeric_limits<qint64>::max();
        for (int i = 1; i < writes.size(); ++i)
            closest = std::min(closest, writes.at(i).atNs - writes.at(i - 1).atNs);
        QVERIFY2(closest >= 10'000'000, qPrintable(QStringLiteral("closest gap %1 ns").arg(closest)));
        QCOMPARE(writes.first().value.size(), 182);
    } else {
        QCOMPARE(writes.first().value.size(), 245);
        const int chunks = (newFirmware.size() + 241) / 242;
        const int resent = (nackAtChunk >= 0 ? 1 : 0) + (crcErrorAtChunk >= 0 ? 1 : 0);
        if (resent == 0)
            QCOMPARE(writes.size(), chunks);
        else
            QVERIFY(writes.size() > chunks); // the refused chunks and their window went again
        int negatives = 0;
        for (const QByteArray &confirmation : w.bootloader->confirmationsSent())
            negatives += confirmation.at(0) == 2 ? 1 : 0;
        QCOMPARE(negatives > 0, resent > 0);
    }
}

void TestBootloaderSessions::plainWritesAreAimedAtTheirOwnDeadline()
{
    // Each progress report after a plain write takes 4 ms (a loaded machine).
    // Aimed at the next write's deadline, 10 ms after this write's start, the
    // pacing timer is set for the remaining 6 ms at most; restarted after the
    // write it would be set for the full 10 ms and every write would come late.
    World w(bootloader(2, 1, 9));
    auto *pacing = w.updater->findChild<QTimer *>(QStringLiteral("ChunkPacingTimer"));
    QVERIFY(pacing);
    QList<int> intervals;
    QObject::connect(w.updater.get(), &FirmwareUpdaterInterface::updateProgressChanged, w.updater.get(), [&] {
        if (w.updater->updateState() != State::Uploading || w.updater->updateProgress() <= 0
            || w.updater->updateProgress() >= 1)
            return;
        QThread::msleep(4);
        // Read once the report is over and the uploader has set its timer.
        QMetaObject::invokeMethod(w.updater.get(), [&, pacing] {
            if (pacing->isActive())
                intervals << pacing->interval();
        }, Qt::QueuedConnection);
    });
    const QByteArray newFirmware = firmware(6, 5, 0, 182 * 20);
    w.start(newFirmware, "6.5.0");
    QVERIFY(w.finished(60000));
    QCOMPARE(w.updater->updateState(), State::Success);
    QVERIFY(w.bootloader->flash().application == newFirmware);
    QVERIFY2(intervals.size() >= 10, qPrintable(QString::number(intervals.size())));
    QVERIFY2(*std::max_element(intervals.cbegin(), intervals.cend()) <= 6,
        qPrintable(QStringLiteral("timer set for %1 ms").arg(QDebug::toString(intervals))));
    // The ring's spacing still holds: no write came sooner than 10 ms.
    QCOMPARE(w.bootloader->lostPlainWrites(), 0);
}

void TestBootloaderSessions::bootloaderThenFirmware()
{
    World w(bootloader(2, 1, 9));
    const QByteArray newBootloader = bootloader(2, 2, 0);
    const QByteArray newFirmware = firmware(6, 5, 0, 30000);
    w.updater->setFirmwareImage(FirmwareImage(newFirmware), meta("6.5.0"));
    w.updater->setBootloaderUpdate(true);
    w.updater->setContinueWithFirmwareAfterBootloader(true);
    w.updater->startUpdate(w.ringAddress(), FirmwareImage(newBootloader), meta("2.2.0"));

    QVERIFY(w.finished(120000));
    QCOMPARE(w.firstError(), QString());
    QCOMPARE(w.updater->updateState(), State::Success);
    // The bootloader stage goes back to Connecting for the firmware.
    QCOMPARE(w.states, (QList<State>{State::Connecting, State::Uploading, State::Confirming, State::Connecting,
                            State::Uploading, State::Confirming, State::Success}));
    // 2.1.9 took plain chunks; the new 2.2.0 takes acknowledged ones.
    QCOMPARE(w.bootloader->controlWrites(),
        (QList<QByteArray>{QByteArray::fromHex("02009001"), QByteArray::fromHex("07"), QByteArray::fromHex("03009001"),
            QByteArray::fromHex("07")}));
    QVERIFY(w.bootloader->flash().bootloader == newBootloader);
    QVERIFY(w.bootloader->flash().application == newFirmware);
    QCOMPARE(w.responder.requestCount(commonDataTypes_PackageId_UPDATE), 1);

    // The ring's own device information tells both versions.
    auto getInfo = std::make_shared<StateQueryConnector>(w.app, *w.model);
    getInfo->baseConstruct();
    bool connected = false;
    QObject::connect(getInfo.get(), &RingConnector::deviceConnected, getInfo.get(), [&] { connected = true; });
    getInfo->requestStateQuery(w.ringAddress());
    QTRY_VERIFY_WITH_TIMEOUT(connected, 20000);
    const int before = w.responder.requestCount(commonDataTypes_PackageId_DEVICE_INFO);
    QVERIFY(!getInfo->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(w.responder.requestCount(commonDataTypes_PackageId_DEVICE_INFO), before + 1);
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.5.0"));
    QCOMPARE(w.responder.state().bootloaderVersion, QStringLiteral("2.2.0"));
    QCOMPARE(w.ring->bootloaderVersion(), 220);
    getInfo->disconnectFromDevice();
}

void TestBootloaderSessions::ringThatDoesNotRunTheNewFirmwareFails_data()
{
    QTest::addColumn<bool>("refuseImage");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("runningFirmware");
    // Back in update mode: never erased and written again.
    QTest::newRow("refused image") << true << QStringLiteral("Found OTA service while awaiting firmware reboot")
                                   << QString();
    // The second bank started: the ring runs its old firmware.
    QTest::newRow("old firmware") << false << QStringLiteral("Ring did not report the new firmware version")
                                  << QStringLiteral("6.4.0");
}

void TestBootloaderSessions::ringThatDoesNotRunTheNewFirmwareFails()
{
    QFETCH(bool, refuseImage);
    QFETCH(QString, error);
    QFETCH(QString, runningFirmware);

    World w;
    w.bootloader->faults().refuseImage = refuseImage;
    w.bootloader->faults().rebootIntoOldFirmware = !refuseImage;
    w.start(firmware(6, 5, 0), "6.5.0");
    QVERIFY(w.finished());
    QCOMPARE(w.updater->updateState(), State::Failure);
    QCOMPARE(w.errors.size(), 1);
    QCOMPARE(w.firstError(), error);
    QCOMPARE(w.bootloader->erases(), 1);
    QCOMPARE(w.bootloader->controlWrites().size(), 2);
    if (runningFirmware.isEmpty()) {
        QVERIFY(w.bootloader->inUpdateMode());
        QVERIFY(!w.bootloader->flash().verifiedApplication());
    } else {
        QVERIFY(!w.bootloader->inUpdateMode());
        QCOMPARE(w.responder.state().firmwareRevision, runningFirmware);
    }
    // Nothing more happens after the failure.
    QTest::qWait(500);
    QCOMPARE(w.bootloader->erases(), 1);
}

// The advertisement carries each version part in four bits: a good write of
// 6.16.0 (which reads back as 6.0.0 there) is no failure.
void TestBootloaderSessions::twoDigitMinorVersionIsConfirmed()
{
    World w;
    const QByteArray newFirmware = firmware(6, 16, 0);
    w.start(newFirmware, "6.16.0");
    QVERIFY(w.finished());
    QCOMPARE(w.firstError(), QString());
    QCOMPARE(w.updater->updateState(), State::Success);
    QVERIFY(w.bootloader->flash().application == newFirmware);
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.16.0"));
}

// A ring restarted again while it is still silent boots once, as the newer
// restart says: a boot left over from the first restart would drop the link
// of the session that follows and start the wrong half.
void TestBootloaderSessions::newerRestartReplacesThePendingOne()
{
    World w;
    QSignalSpy booted(w.bootloader, &vaxon::sim::VirtualUpdateBootloader::booted);
    w.bootloader->restart(false);
    w.bootloader->restart(true);
    QVERIFY(booted.wait());
    // Both restarts asked for the same instant: a second boot would land in
    // the same turn of the event loop or just after it.
    QTest::qWait(3 * w.bootloader->restartMs);
    QCOMPARE(booted.count(), 1);
    QCOMPARE(booted.first().first().toBool(), true);
    QVERIFY(w.bootloader->inUpdateMode());
}

VAXON_ISOLATED_TEST_MAIN(TestBootloaderSessions, QApplication, "VaxonTest")
#include "tst_bootloadersessions.moc"
