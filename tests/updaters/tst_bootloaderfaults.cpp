// The bootloader uploader when the ring or the link misbehaves: cut
// transfers, rings that never restart, never drop or never confirm, retries,
// failed scans, and strangers on the air.

#include "updaterworld.h"

#include "isolatedtestmain.h"

#include <QRandomGenerator>

using namespace updatertest;
using State = FirmwareUpdaterInterface::UpdateState;
using VaxonError = VaxonErrorCodes::VaxonError;

class TestBootloaderFaults : public QObject
{
    Q_OBJECT

private slots:
    void cutUpdateIsCompletedByANewSession_data();
    void cutUpdateIsCompletedByANewSession();
    void waitsAreBounded_data();
    void waitsAreBounded();
    void connectionErrorsRetryThreeTimes();
    void refusedRestartRequestIsRetried();
    void scanFailures_data();
    void scanFailures();
    void strangerDataDoesNotChooseTheMode();
    void firmwareSessionKeepsTheBootloaderSessionsRing();
};

void TestBootloaderFaults::cutUpdateIsCompletedByANewSession_data()
{
    QTest::addColumn<bool>("powerLoss");
    QTest::newRow("link drop") << false;
    QTest::newRow("power loss") << true;
}

void TestBootloaderFaults::cutUpdateIsCompletedByANewSession()
{
    QFETCH(bool, powerLoss);
    World w;
    const QByteArray newFirmware = firmware(6, 5, 0, 60000);
    const int chunks = (newFirmware.size() + 241) / 242;
    QRandomGenerator random(35 + (powerLoss ? 1 : 0));
    const int cutAt = random.bounded(1, chunks - 1);
    qInfo("cut after chunk %d of %d", cutAt, chunks);
    (powerLoss ? w.bootloader->faults().powerLossAtChunk : w.bootloader->faults().dropAtChunk) = cutAt;

    w.start(newFirmware, "6.5.0");
    QVERIFY(w.finished());
    QCOMPARE(w.updater->updateState(), State::Failure);
    // The platform reports the remote close as a controller error first.
    QCOMPARE(w.firstError(), QStringLiteral("Device discovery error: %1").arg(int(QLowEnergyController::RemoteHostClosedError)));
    QCOMPARE(w.errors.first().errorCode(), VaxonError::BluetoothConnectionError);
    // The ring is left in its update bootloader with nothing to start.
    QTRY_VERIFY(w.ring->isPoweredOn() && w.ring->isAdvertising() && w.bootloader->inUpdateMode());
    QVERIFY(!w.bootloader->flash().verifiedApplication());
    QVERIFY(w.ring->advertisedServices().contains(FirmwareUpdaterSTM32::UpdateServiceUuid));

    w.errors.clear();
    w.start(newFirmware, "6.5.0");
    QVERIFY(w.finished());
    QCOMPARE(w.firstError(), QString());
    QCOMPARE(w.updater->updateState(), State::Success);
    QVERIFY(w.bootloader->flash().application == newFirmware);
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.5.0"));
    // The second session found the ring in update mode: no restart request.
    QCOMPARE(w.responder.requestCount(commonDataTypes_PackageId_UPDATE), 1);
}

void TestBootloaderFaults::waitsAreBounded_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("no restart") << QStringLiteral("noRestart") << QStringLiteral("Ring not found");
    QTest::newRow("no drop after the base address") << QStringLiteral("noDrop")
                                                    << QStringLiteral("Ring did not restart after erasing");
    QTest::newRow("silent confirmations") << QStringLiteral("silentConfirmations")
                                          << QStringLiteral("Ring did not confirm the upload");
}

void TestBootloaderFaults::waitsAreBounded()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    World w;
    auto delays = shortDelays();
    delays.ringSearchBoundMs = 3000;
    delays.eraseDropBoundMs = 1500;
    delays.confirmationBoundMs = 1500;
    w.updater->setDelays(delays);
    // Each scan outlasts the bound, as a long platform scan does.
    w.discovery.scanTimeMs = 10000;
    auto &faults = w.bootloader->faults();
    faults.noRestart = fault == QLatin1String("noRestart");
    faults.noDropAfterBaseAddress = fault == QLatin1String("noDrop");
    faults.silentConfirmations = fault == QLatin1String("silentConfirmations");

    w.start(firmware(6, 5, 0, 30000), "6.5.0");
    // Ended by the bound, not held back as an expected disconnect.
    QVERIFY(w.finished(20000));
    QCOMPARE(w.updater->updateState(), State::Failure);
    QCOMPARE(w.errors.size(), 1);
    QCOMPARE(w.firstError(), error);
    QVERIFY(!w.updater->isUpdating());
}

// Connection errors while the ring is asked to restart: retries 5 s apart,
// at most three restarts, then the next disconnect ends the update.
void TestBootloaderFaults::connectionErrorsRetryThreeTimes()
{
    World w;
    w.updater->setDelays(FirmwareUpdaterSTM32::Delays{});
    w.discovery.scanTimeMs = 600000;
    w.ring->setFault(QStringLiteral("silent"));
    auto *retryTimer = w.updater->findChild<QTimer *>(QStringLiteral("RetryTimer"));
    QVERIFY(retryTimer);
    const auto raise = [&](const char *slot, const Error *error) {
        if (error)
            QVERIFY(QMetaObject::invokeMethod(w.updater.get(), slot, Q_ARG(Error, *error)));
        else
            QVERIFY(QMetaObject::invokeMethod(w.updater.get(), slot));
    };
    const Error linkError(VaxonError::BluetoothConnectionError, QStringLiteral("Link lost"), QString());

    w.start(firmware(6, 5, 0), "6.5.0");
    QVERIFY(w.updater->isUpdating());
    for (int restart = 1; restart <= 3; ++restart) {
        if (restart == 3)
            raise("_p_ringDisconnected", nullptr); // keeps the interval the error set
        else
            raise("_p_ringError", &linkError);
        QVERIFY(retryTimer->isActive());
        QCOMPARE(retryTimer->interval(), 5000);
        QVERIFY(QMetaObject::invokeMethod(w.updater.get(), "_p_retryTimeout"));
        QCOMPARE(w.updater->retryCount(), restart);
        QVERIFY(!retryTimer->isActive()); // the restarted session stopped it
        QCOMPARE(w.updater->updateState(), State::Connecting);
    }
    raise("_p_ringDisconnected", nullptr);
    QCOMPARE(w.updater->updateState(), State::Failure);
    QCOMPARE(w.firstError(), QStringLiteral("Ring disconnected"));
    QCOMPARE(w.errors.first().errorCode(), VaxonError::BluetoothConnectionError);
    QVERIFY(!retryTimer->isActive());
}

// The restart request that cannot go out (no link to send it on) is an
// error of the restart step: retried like one, never waited for.
void TestBootloaderFaults::refusedRestartRequestIsRetried()
{
    World w;
    w.updater->setDelays(FirmwareUpdaterSTM32::Delays{});
    w.discovery.scanTimeMs = 600000;
    w.ring->setFault(QStringLiteral("silent"));
    auto *retryTimer = w.updater->findChild<QTimer *>(QStringLiteral("RetryTimer"));
    QVERIFY(retryTimer);
    w.start(firmware(6, 5, 0), "6.5.0");
    QVERIFY(w.updater->isUpdating());
    RingConnector *connector = w.updater->stateQueryConnector();
    QVERIFY(connector);
    QVERIFY(connector->connectorState() < RingConnector::Connected);
    const int requests = w.responder.requests().size();

    emit connector->deviceConnected(Advertisement()); // a link the connector does not hold
    QCOMPARE(w.responder.requests().size(), requests);
    QVERIFY(retryTimer->isActive());
    QCOMPARE(retryTimer->interval(), 5000);
    QCOMPARE(w.updater->updateState(), State::Connecting);
}

void TestBootloaderFaults::scanFailures_data()
{
    QTest::addColumn<bool>("agentError");
    QTest::addColumn<QString>("error");
    QTest::newRow("scan ends before any link") << false << QStringLiteral("Device scan failed");
    QTest::newRow("scan refused") << true << QStringLiteral("Device discovery error: 2");
}

void TestBootloaderFaults::scanFailures()
{
    QFETCH(bool, agentError);
    QFETCH(QString, error);
    World w;
    w.discovery.scanTimeMs = 200;
    w.ring->setFault(QStringLiteral("silent"));
    if (agentError)
        w.discovery.failNextStart = QBluetoothDeviceDiscoveryAgent::PoweredOffError;
    w.start(firmware(6, 5, 0), "6.5.0");
    QVERIFY(w.finished(10000));
    QCOMPARE(w.firstError(), error);
    QCOMPARE(w.errors.first().errorCode(), VaxonError::BluetoothConnectionError);
    QCOMPARE(w.updater->statusString(), QStringLiteral("Update terminated with error!"));
}

// Another ring in update mode nearby advertises a newer bootloader: only
// the target's company data decides the transfer mode.
void TestBootloaderFaults::strangerDataDoesNotChooseTheMode()
{
    World w(bootloader(2, 1, 9));
    auto *stranger = w.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0002"), 0xC0FE00000002ull);
    stranger->setAdvertisedServicesOverride(QList<QBluetoothUuid>{FirmwareUpdaterSTM32::UpdateServiceUuid});
    stranger->setManufacturerDataOverride(QByteArray::fromHex("2200"));

    w.start(firmware(6, 5, 0, 20000), "6.5.0");
    QVERIFY(w.finished());
    QCOMPARE(w.firstError(), QString());
    QCOMPARE(w.bootloader->controlWrites().first(), QByteArray::fromHex("02009001"));
    QCOMPARE(w.bootloader->lostPlainWrites(), 0);
}

// After the bootloader the firmware goes to the same ring, even when a ring
// in recovery is heard first.
void TestBootloaderFaults::firmwareSessionKeepsTheBootloaderSessionsRing()
{
    World w(bootloader(2, 1, 9));
    const QByteArray newFirmware = firmware(6, 5, 0, 20000);
    w.updater->setFirmwareImage(FirmwareImage(newFirmware), meta("6.5.0"));
    w.updater->setBootloaderUpdate(true);
    w.updater->setContinueWithFirmwareAfterBootloader(true);
    w.bootloader->restartMs = 400; // the target is silent while it installs
    vaxon::sim::VirtualGattServer *strangerServer = nullptr;
    QObject::connect(w.updater.get(), &FirmwareUpdaterInterface::updateStateChanged, w.updater.get(), [&] {
        if (w.updater->updateState() != State::Confirming || strangerServer)
            return;
        auto *stranger = w.radio.addDevice<vaxon::sim::VirtualRecoveryRing>(0xC0FE00000003ull);
        strangerServer = vaxon::sim::VirtualGattServer::attachTo(stranger);
    });
    w.updater->startUpdate(w.ringAddress(), FirmwareImage(bootloader(2, 2, 0)), meta("2.2.0"));

    QVERIFY(w.finished());
    QCOMPARE(w.firstError(), QString());
    QCOMPARE(w.updater->updateState(), State::Success);
    QVERIFY(strangerServer);
    QCOMPARE(strangerServer->connectionCount(), 0);
    QVERIFY(w.bootloader->flash().application == newFirmware);
}

VAXON_ISOLATED_TEST_MAIN(TestBootloaderFaults, QApplication, "VaxonTest")
#include "tst_bootloaderfaults.moc"
