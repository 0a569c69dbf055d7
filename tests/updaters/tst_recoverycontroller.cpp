// The recovery-mode controller end to end: a ring left in its recovery loader
// by a power loss during a bootloader swap, the local release service with
// the fixture catalogue, and the controller's own bootloader uploader.

#include "updaterworld.h"

#include "../firmware/releaseworld.h"
#include "brain.h"
#include "controller.h"
#include "controllers/xj3recoverycontroller.h"
#include "status.h"
#include "watchdog.h"
#include "host/recordingnotificationmanager.h"

#include "components/firmwarecache.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace updatertest;
using R = XJ3RecoveryController::UpdateState;

namespace {

// Waits until the scanner has logged the recovery advertisement of the
// device at the address: the search has met it (and must pass it over).
bool scannerSaw(LogCapture &capture, quint64 address)
{
    const std::string seen = "Name: xj3-recovery, Address: " + QBluetoothAddress(address).toString().toStdString();
    return QTest::qWaitFor([&] {
        for (const std::string &text : capture.texts())
            if (text.find(seen) != std::string::npos)
                return true;
        return false;
    }, 60000);
}

// A ring whose bootloader broke while a new one was swapped in.
struct RecoveryWorld : World
{
    ReleaseWorld releases;
    RecordingNotificationManager notifications;
    std::unique_ptr<XJ3RecoveryController> controller;
    QList<R> states;
    QStringList statusTexts;

    RecoveryWorld()
        : World(updatertest::bootloader(2, 1, 0), firmware(6, 2, 0))
    {
        // Every case downloads afresh: no image from the cache of an earlier case.
        if (QSqlDatabase::contains(QString::fromLatin1(FirmwareCache::ConnectionName)))
            QSqlQuery(QSqlDatabase::database(QString::fromLatin1(FirmwareCache::ConnectionName)))
                .exec(QStringLiteral("DELETE FROM firmware_images"));
        bootloader->flash().staging = updatertest::bootloader(2, 2, 0);
        bootloader->faults().powerLossDuringSwap = true;
        bootloader->restart(true);
    }

    ~RecoveryWorld()
    {
        // The controller's uploader goes by a deferred delete: before the radio does.
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool inRecovery()
    {
        return QTest::qWaitFor([this] { return bootloader->inRecovery() && ring->isAdvertising(); }, 10000);
    }

    // The page makes its controller with no target of its own (`asThePageDoes`):
    // the controller finds the user's ring itself.
    void makeController(bool asThePageDoes = false)
    {
        controller = std::make_unique<XJ3RecoveryController>();
        auto *uploader = qobject_cast<FirmwareUpdaterSTM32 *>(controller->updater());
        uploader->setDelays(shortDelays());
        if (!asThePageDoes)
            uploader->setTargetRing(model.get());
        QObject::connect(controller.get(), &XJ3RecoveryController::updateStateChanged, controller.get(), [this] {
            states << controller->updateState();
            statusTexts << controller->statusString();
        });
    }

    bool ended(int ms = 120000)
    {
        return QTest::qWaitFor([this] {
            const R s = controller->updateState();
            return s == R::Success || s == R::Failure || s == R::DownloadFailed;
        }, ms);
    }
};

} // namespace

class TestRecoveryController : public QObject
{
    Q_OBJECT

private slots:
    void ringReturnsFromRecovery();
    void downloadFailures_data();
    void downloadFailures();
    void retryAfterFailureCompletes();
    void failureAfterConfirmingDoesNotClosePage();
    void strangerInRecoveryIsNotThePairedRingsTarget();
    void theAppsRecoveryTakesOnlyTheUsersRing_data();
    void theAppsRecoveryTakesOnlyTheUsersRing();
};

void TestRecoveryController::ringReturnsFromRecovery()
{
    RecoveryWorld w;
    QVERIFY(w.inRecovery());
    // The recovery loader: the recovery name, no company data, FE20 beside the recovery service.
    QCOMPARE(w.ring->name(), QStringLiteral("xj3-recovery"));
    QVERIFY(w.ring->manufacturerData().isEmpty());
    QVERIFY(w.ring->advertisedServices().contains(vaxon::sim::VirtualGattServer::updateServiceUuid()));
    QVERIFY(w.ring->advertisedServices().contains(vaxon::sim::VirtualGattServer::recoveryServiceUuid()));

    QVERIFY(w.releases.start());
    w.makeController();
    QCOMPARE(w.controller->statusString(), QStringLiteral("Starting Update"));
    QSignalSpy toMenu(w.controller.get(), &XJ3RecoveryController::recoveryCompletedReturnToMenu);
    QStringList bootloaderTexts;
    QObject::connect(w.controller.get(), &XJ3RecoveryController::updateStateChanged, w.controller.get(), [&] {
        if (w.controller->updateState() == R::Uploading)
            bootloaderTexts << w.controller->statusString();
    });
    w.controller->start();
    QCOMPARE(w.controller->updateState(), R::DownloadingFirmware);
    QCOMPARE(w.controller->statusString(), QStringLiteral("Downloading Update"));
    QVERIFY(w.ended());
    QCOMPARE(w.controller->updateState(), R::Success);

    // Both loads and both downloads, then the bootloader and the firmware.
    const QStringList log = w.releases.log();
    QVERIFY2(log.contains(QStringLiteral("/api/v2/channels/Stable+3/release")), qPrintable(log.join('\n')));
    QVERIFY2(log.contains(QStringLiteral("/api/v2/channels/Stable+2/firmware?fileType=17")), qPrintable(log.join('\n')));
    QVERIFY(log.contains(QStringLiteral("/api/v2/binaryBlobs/search/getByFirmwareAndDataType?firmware=319&dataType=23")));
    QVERIFY(log.contains(QStringLiteral("/api/v2/binaryBlobs/search/getByFirmwareAndDataType?firmware=264&dataType=17")));
    QCOMPARE(w.states.first(), R::DownloadingFirmware);
    QCOMPARE(w.states.at(1), R::BootloaderUpdateInProgress);
    QCOMPARE(w.statusTexts.at(1), QStringLiteral("Updating Bootloader"));
    QVERIFY(w.states.contains(R::Confirming));
    QCOMPARE(w.states.last(), R::Success);
    QCOMPARE(bootloaderTexts.first(), QStringLiteral("Updating Bootloader"));
    QCOMPARE(bootloaderTexts.last(), QStringLiteral("Updating Firmware"));
    QCOMPARE(w.controller->flashingVersion(), QStringLiteral("2.1.9 (Bootloader) + 6.4.0 (Firmware)"));
    QCOMPARE(w.controller->firmwareVersion(), QStringLiteral("6.4.0"));
    QCOMPARE(w.controller->progress(), 1.0f);

    // The ring runs its firmware again, with the ring service and both versions.
    QTRY_VERIFY(!w.bootloader->inRecovery());
    QCOMPARE(w.ring->name(), QStringLiteral("XJ3-0001"));
    QVERIFY(w.ring->advertisedServices().contains(vaxon::sim::VirtualGattServer::ringServiceUuid()));
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.4.0"));
    QCOMPARE(w.responder.state().bootloaderVersion, QStringLiteral("2.1.9"));

    // The success notification; none for progress on the desktop; the page closes in 5 s.
    const auto open = w.notifications.openNotifications();
    QVERIFY(open.contains(QStringLiteral("Xj3RecoverySuccess")));
    QCOMPARE(open.value(QStringLiteral("Xj3RecoverySuccess")).title, QStringLiteral("Ring update succeeded"));
    for (const auto &event : w.notifications.events())
        QVERIFY(event.id != QLatin1String("Xj3RecoveryProgress"));
    QVERIFY(w.controller->returnTimer()->isActive());
    QCOMPARE(w.controller->returnTimer()->interval(), 5000);
    QCOMPARE(toMenu.size(), 0);
    w.controller.reset();
    QVERIFY(w.notifications.openNotifications().isEmpty());
}

void TestRecoveryController::downloadFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("404 metadata") << 0 << QStringList{};
    QTest::newRow("empty image") << 1 << QStringList{QStringLiteral("Could not download bootloader image")};
    QTest::newRow("truncated") << 2
                               << QStringList{QStringLiteral("Could not download bootloader image"),
                                      QStringLiteral("Could not download firmware image")};
}

void TestRecoveryController::downloadFailures()
{
    QFETCH(int, kind);
    QFETCH(QStringList, texts);

    RecoveryWorld w;
    QVERIFY(w.inRecovery());
    QVERIFY(w.releases.start());
    if (kind == 0)
        w.releases.server->injectFault(failingOnce(QStringLiteral("/api/v2/channels/Stable+3/release"), 404));
    else if (kind == 1)
        w.releases.service->addReleaseImage(319, 23, QByteArray());
    else
        w.releases.service->injectFault(QString::fromLatin1(vaxon::sim::ReleaseService::FirmwareImagePath),
            vaxon::sim::ReleaseService::Fault::Truncated);
    w.makeController();
    w.controller->start();
    QVERIFY(w.ended(60000));
    QCOMPARE(w.controller->updateState(), R::DownloadFailed);
    QCOMPARE(w.controller->statusString(), QStringLiteral("Update Download Failed"));
    QCOMPARE(w.controller->progress(), 0.0f);
    QVERIFY(!w.controller->errorReason().isEmpty());
    if (!texts.isEmpty()) {
        QVERIFY2(texts.contains(w.controller->errorReason()), qPrintable(w.controller->errorReason()));
        QCOMPARE(w.controller->errorDetail(), VaxonErrorCodes::VaxonError::NetworkError);
    }
    // Nothing reached the ring.
    QCOMPARE(w.bootloader->erases(), 0);
    QVERIFY(w.bootloader->inRecovery());
}

void TestRecoveryController::retryAfterFailureCompletes()
{
    RecoveryWorld w;
    QVERIFY(w.inRecovery());
    QVERIFY(w.releases.start());
    // The erase never drops the link: the uploader's bound ends the bootloader stage.
    w.bootloader->faults().noDropAfterBaseAddress = true;
    w.makeController();
    w.controller->start();
    QVERIFY(w.ended());
    QCOMPARE(w.controller->updateState(), R::Failure);
    QVERIFY(!w.controller->returnTimer()->isActive());
    QVERIFY(w.notifications.openNotifications().contains(QStringLiteral("Xj3RecoveryError")));
    const int requests = w.releases.log().size();

    // The retry runs from the images it holds: no new downloads.
    w.bootloader->faults().noDropAfterBaseAddress = false;
    w.controller->start();
    QVERIFY(w.controller->updateState() != R::Failure);
    QVERIFY(QTest::qWaitFor([&] { return w.controller->updateState() == R::Success
                                      || w.controller->updateState() == R::Failure; }, 120000));
    QCOMPARE(w.controller->updateState(), R::Success);
    QCOMPARE(w.releases.log().size(), requests);
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.4.0"));
    QVERIFY(w.notifications.openNotifications().contains(QStringLiteral("Xj3RecoverySuccess")));
    QVERIFY(!w.notifications.openNotifications().contains(QStringLiteral("Xj3RecoveryError")));
}

void TestRecoveryController::failureAfterConfirmingDoesNotClosePage()
{
    RecoveryWorld w;
    QVERIFY(w.inRecovery());
    QVERIFY(w.releases.start());
    // The install boots the second bank: the ring comes back with its old firmware.
    w.bootloader->faults().rebootIntoOldFirmware = true;
    w.makeController();
    QSignalSpy toMenu(w.controller.get(), &XJ3RecoveryController::recoveryCompletedReturnToMenu);
    bool timerRanAtConfirming = false;
    QObject::connect(w.controller->updater(), &FirmwareUpdaterInterface::updateStateChanged, w.controller.get(), [&] {
        if (w.controller->updater()->updateState() == FirmwareUpdaterInterface::Confirming)
            timerRanAtConfirming = timerRanAtConfirming || w.controller->returnTimer()->isActive();
    });
    w.controller->start();
    QVERIFY(w.ended());
    QCOMPARE(w.controller->updateState(), R::Failure);
    QCOMPARE(w.controller->errorReason(), QStringLiteral("Ring did not report the new firmware version"));
    QVERIFY(timerRanAtConfirming);
    QVERIFY(!w.controller->returnTimer()->isActive());
    QCOMPARE(toMenu.size(), 0);
}

// Every ring in recovery has the same name. With the paired ring's address
// known, a stranger's ring in recovery nearby is never taken for it: the
// update waits for the paired ring and never connects to the stranger.
void TestRecoveryController::strangerInRecoveryIsNotThePairedRingsTarget()
{
    RecoveryWorld w;
    w.model->savePairedState();
    QVERIFY(w.inRecovery());
    auto capture = std::make_shared<LogCapture>();
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("recovery", capture));
    const auto restore = qScopeGuard([previous] { spdlog::set_default_logger(previous); });

    constexpr quint64 strangerAddress = 0xC0FE00000777ull;
    auto *stranger = w.radio.addDevice<vaxon::sim::VirtualRecoveryRing>(strangerAddress);
    auto *strangerServer = vaxon::sim::VirtualGattServer::attachTo(stranger);
    w.ring->setAdvertising(false); // the paired ring is out of reach at first
    QVERIFY(w.releases.start());
    w.makeController();
    w.controller->start();
    QVERIFY(scannerSaw(*capture, strangerAddress));

    w.ring->setAdvertising(true);
    QVERIFY(w.ended());
    QCOMPARE(w.controller->updateState(), R::Success);
    QCOMPARE(strangerServer->connectionCount(), 0);
    QTRY_VERIFY(!w.bootloader->inRecovery());
}

void TestRecoveryController::theAppsRecoveryTakesOnlyTheUsersRing_data()
{
    // The registry's devices in slot order: "ring" is the user's ring in its
    // recovery loader, "stick" the user's stick and "ring2" a second ring of
    // the user's that runs its firmware; all nearby. "active" is the active
    // slot. A stranger's ring waits in its recovery loader, heard first; the
    // user's ring comes into reach after it, or never.
    QTest::addColumn<QStringList>("paired");
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("stranger");
    QTest::addColumn<bool>("ringInReach");
    QTest::addColumn<QString>("failure");
    const QString none;
    const QString nothingInReach = QStringLiteral("Device scan failed");
    QTest::newRow("ring paired, a stranger's loader beside it") << QStringList{"ring"} << 0 << true << true << none;
    QTest::newRow("no paired ring") << QStringList{} << -1 << false << true << none;
    QTest::newRow("ring and stick, the stick active, a stranger's loader beside the ring")
        << QStringList{"ring", "stick"} << 1 << true << true << none;
    QTest::newRow("stick paired first and active, ring second") << QStringList{"stick", "ring"} << 0 << true << true
                                                                << none;
    QTest::newRow("two rings, the second active, the first in its loader beside a stranger's")
        << QStringList{"ring", "ring2"} << 1 << true << true << none;
    QTest::newRow("stick only: the ring in recovery is taken as before") << QStringList{"stick"} << 0 << false << true
                                                                         << none;
    QTest::newRow("ring and stick, the stick active, nothing in reach")
        << QStringList{"ring", "stick"} << 1 << false << false << nothingInReach;
    QTest::newRow("ring and stick, the stick active, only a stranger's loader in reach")
        << QStringList{"ring", "stick"} << 1 << true << false << nothingInReach;
}

// The application's own wiring: Brain with its blank primary ring, the
// registry holding the user's paired devices, and the controller made as the
// recovery page makes it. Recovery considers only paired rings: the loader of
// a paired ring is taken, whichever device is active, and a stranger's,
// heard first, gets nothing; only a stranger's in reach ends as nothing in
// reach does. Without a paired ring the ring in recovery is taken as before.
// A device passed over is logged once, not at every advertisement.
void TestRecoveryController::theAppsRecoveryTakesOnlyTheUsersRing()
{
    QFETCH(QStringList, paired);
    QFETCH(int, active);
    QFETCH(bool, stranger);
    QFETCH(bool, ringInReach);
    QFETCH(QString, failure);

    // Declared before the world: the stranger's bootloader uses it until its
    // ring leaves the radio with the world.
    vaxon::sim::RingProtocolResponder strangerResponder;
    RecoveryWorld w;
    Status status;
    vaxon::Watchdog watchdog;
    vaxon::Ring primary(w.app, *w.scanner, *w.channel, 0);
    Brain brain{status, primary, w.app, watchdog};
    // The controller's uploader holds a connector of the ring it targets: it
    // goes before Brain and the primary ring do.
    const auto controllerFirst = qScopeGuard([&w] {
        w.controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    constexpr quint64 stickAddress = 0xC0FE00000002ull;
    constexpr quint64 secondRingAddress = 0xC0FE00000003ull;
    for (const QString &kind : paired) {
        vaxon::Ring *device = w.devices->addDevice();
        QVERIFY(device);
        vaxon::Address address;
        if (kind == QLatin1String("ring")) {
            address = vaxon::Address(QStringLiteral("XJ3-0001"), w.server->deviceInfo());
        } else {
            const bool stick = kind == QLatin1String("stick");
            const QString name = stick ? QStringLiteral("QLN-0001") : QStringLiteral("XJ3-0002");
            const quint64 at = stick ? stickAddress : secondRingAddress;
            if (stick)
                w.radio.addDevice<vaxon::sim::VirtualStick>(name, at)->setBonded(true);
            else
                w.radio.addDevice<vaxon::sim::VirtualRing>(name, at)->setBonded(true);
            address = vaxon::Address(name, QBluetoothDeviceInfo(QBluetoothAddress(at), name, 0));
            device->setXjVersion(stick ? 4 : 3);
        }
        QVERIFY(!Controller::Pair(w.app, *device, address));
    }
    if (paired.isEmpty())
        w.app.setPairState(App::Unpaired);
    else
        w.devices->setActiveDeviceIndex(active);
    QVERIFY(!primary.isPaired());
    QVERIFY(w.inRecovery());

    // A stranger's ring, also left in its recovery loader by a broken swap.
    constexpr quint64 strangerAddress = 0xC0FE00000777ull;
    vaxon::sim::VirtualUpdateBootloader *strangerLoader = nullptr;
    vaxon::sim::VirtualGattServer *strangerServer = nullptr;
    auto capture = std::make_shared<LogCapture>();
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("recovery", capture));
    const auto restore = qScopeGuard([previous] { spdlog::set_default_logger(previous); });
    if (stranger) {
        auto *device = w.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0777"), strangerAddress);
        device->setBonded(true);
        strangerServer = vaxon::sim::attachRingProtocol(*device, strangerResponder);
        vaxon::sim::VirtualFlash flash;
        flash.bootloader = updatertest::bootloader(2, 1, 0);
        flash.application = firmware(6, 2, 0);
        strangerLoader = vaxon::sim::VirtualUpdateBootloader::attachTo(*device, strangerResponder, flash);
        strangerLoader->restartMs = 100;
        strangerLoader->flash().staging = updatertest::bootloader(2, 2, 0);
        strangerLoader->faults().powerLossDuringSwap = true;
        strangerLoader->restart(true);
        QVERIFY(QTest::qWaitFor([&] { return strangerLoader->inRecovery() && device->isAdvertising(); }, 10000));
        QCOMPARE(device->name(), QStringLiteral("xj3-recovery"));
        w.ring->setAdvertising(false); // the user's ring is out of reach at first
    } else if (!ringInReach) {
        w.ring->setAdvertising(false);
    }

    QVERIFY(w.releases.start());
    w.makeController(true);
    w.controller->start();
    if (stranger) {
        QVERIFY(scannerSaw(*capture, strangerAddress));
        w.ring->setAdvertising(ringInReach);
    }
    QVERIFY(w.ended());
    if (stranger) {
        QCOMPARE(strangerServer->connectionCount(), 0);
        QCOMPARE(strangerLoader->erases(), 0);
        QVERIFY(strangerLoader->dataWrites().isEmpty());
        QVERIFY(strangerLoader->inRecovery());
    }
    // Each device passed over is told once at info level.
    QStringList passedOver;
    for (const LogCapture::Line &line : capture->lines()) {
        if (line.level < spdlog::level::info || line.text.find("gnoring") == std::string::npos)
            continue;
        const QString text = QString::fromStdString(line.text);
        QVERIFY2(!passedOver.contains(text), qPrintable(text));
        passedOver << text;
    }
    if (!failure.isEmpty()) {
        QCOMPARE(w.controller->updateState(), R::Failure);
        QCOMPARE(w.controller->errorReason(), failure);
        QVERIFY(w.bootloader->inRecovery());
        return;
    }
    QCOMPARE(w.controller->updateState(), R::Success);
    QTRY_VERIFY(!w.bootloader->inRecovery());
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.4.0"));
}

VAXON_ISOLATED_TEST_MAIN(TestRecoveryController, QApplication, "VaxonTest")

#include "tst_recoverycontroller.moc"
