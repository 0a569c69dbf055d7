/*
 * Builds, in one object, the simulated Bluetooth stack and the real app objects a pairing test
 * drives, then tears them down in reverse. The constructor installs the simulated platform,
 * permission and GATT central through static install calls, creates the singletons, and then
 * builds each core object from references to those made before it. It waits for the adapter to
 * report powered on and creates the controller last. addRing puts virtual rings on the radio,
 * wired to the shared protocol responder. chooseRing then walks the controller's pages until a
 * ring is chosen.
 */
#pragma once

// The pairing controller's world: the virtual radio with the simulated
// Bluetooth platform, the app core's real objects (App, scanner, channel,
// primary ring, optional device registry, Status, Brain), the Bluetooth
// state manager on the simulated adapter, and a notification manager whose
// permission answers a test sets.

#include "isolatedtestmain.h"
#include "advertisementcache.h"
#include "app.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/bluetoothstatemanager.h"
#include "bluetooth/platform/bluetoothpermission.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "brain.h"
#include "connectors/ringpairingconnector.h"
#include "controllers/ringdiscoverymodel.h"
#include "controllers/ringpaircontroller.h"
#include "devicemanager.h"
#include "devices/ringprotocollink.h"
#include "devices/ringprotocolresponder.h"
#include "devices/simulatedbluetoothpermission.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "battery.h"
#include "ring.h"
#include "settings.h"
#include "status.h"
#include "sysnotify/notificationmanager.h"
#include "watchdog.h"

#include <QtTest>

#include <memory>

namespace pairingtest {

constexpr quint64 kRingAddress = 0xC0FE00000001ull;
constexpr quint64 kStickAddress = 0xC0FE00000002ull;

// The permission answers of the host's notification service.
class FakeNotificationManager : public SysNotify::NotificationManager
{
public:
    // Reported by notificationsPermitted and false until a test sets it. The other overrides do
    // nothing, and show always returns 0.
    bool permitted = false;

    qint32 show(const SysNotify::Notification &) override { return 0; }
    void close(qint32) override {}
    bool notificationsPermitted() const override { return permitted; }
    void registerButtonGroup(const SysNotify::NotificationButtons &) override {}
    void requestNotificationPermission() override {}
};

struct PairingWorld
{
    vaxon::sim::VirtualRadio radio;
    // Receives the radio at construction, so radio must be declared above it, because members are
    // built in declaration order.
    vaxon::sim::SimulatedBluetoothPlatform platform{radio};
    vaxon::sim::SimulatedBluetoothPermission permission;
    vaxon::sim::RingProtocolResponder responder;
    vaxon::sim::VirtualRing *virtualRing = nullptr;
    // App is given this screen saver by reference in the constructor. The destructor therefore
    // resets app explicitly, before the member itself is destroyed.
    AppScreenSaver screenSaver{std::make_unique<RecordingKeepAwake>()};
    std::unique_ptr<App> app;
    std::unique_ptr<BluetoothScanner> scanner;
    std::unique_ptr<BluetoothChannel> channel;
    std::unique_ptr<DeviceManager> deviceManager;
    std::unique_ptr<Status> status;
    std::unique_ptr<vaxon::Ring> ring;
    std::unique_ptr<vaxon::Watchdog> watchdog;
    std::unique_ptr<Brain> brain;
    // Owned by the world and deleted in the destructor, after the controller, app and state
    // manager are gone.
    FakeNotificationManager *notifications = new FakeNotificationManager;
    std::shared_ptr<RingPairController> controller;

    // With the flag set, a DeviceManager is built, loaded from storage and handed to App. Without
    // it, deviceManager stays null and App is given none.
    explicit PairingWorld(bool withDeviceManager = false)
    {
        // Installed before any object that uses Bluetooth is created, and removed last in the
        // destructor.
        vaxon::platform::BluetoothPlatform::install(&platform);
        vaxon::platform::BluetoothPermission::install(&permission);
        vaxon::sim::SimulatedGattCentral::install();
        AdvertisementCache::createInstance();
        Settings::instance()->setKeepAliveInterval(0);
        radio.setAdvertisingInterval(20);
        radio.setHostMode(QBluetoothLocalDevice::HostConnectable);
        // Initialised after the radio is set connectable, so the state manager starts from a
        // powered adapter.
        BluetoothStateManager::init();
        app = std::make_unique<App>(screenSaver);
        scanner = std::make_unique<BluetoothScanner>();
        channel = std::make_unique<BluetoothChannel>();
        if (withDeviceManager) {
            deviceManager = std::make_unique<DeviceManager>(*app, *scanner, *channel);
            deviceManager->initializeFromStorage();
            app->setDeviceManager(deviceManager.get());
        }
        status = std::make_unique<Status>();
        ring = std::make_unique<vaxon::Ring>(*app, *scanner, *channel, 0);
        watchdog = std::make_unique<vaxon::Watchdog>();
        brain = std::make_unique<Brain>(*status, *ring, *app, *watchdog);
        (void)QTest::qWaitFor([] {
            return BluetoothStateManager::instance()->bluetoothState() == BluetoothStateManager::PoweredOn;
        });
        // Built last because it takes references to status, ring, app and brain, and a pointer to
        // the notification manager.
        controller = std::make_shared<RingPairController>(*status, *ring, *app, *brain, notifications);
    }

    ~PairingWorld()
    {
        // Destroys objects in the reverse order of construction, so no object outlives one it
        // holds a reference to.
        controller.reset();
        brain.reset();
        watchdog.reset();
        ring.reset();
        status.reset();
        // Detaches the manager from App before destroying it, so App never holds a dangling
        // pointer.
        if (deviceManager)
            app->setDeviceManager(nullptr);
        deviceManager.reset();
        // Runs pending deleteLater deletions from the objects already destroyed while channel,
        // scanner and app still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        channel.reset();
        scanner.reset();
        app.reset();
        BluetoothStateManager::finish();
        delete notifications;
        AdvertisementCache::destroyInstance();
        vaxon::platform::BluetoothPermission::install(nullptr);
        vaxon::platform::BluetoothPlatform::install(nullptr);
    }

    // Switches the simulated adapter and waits until the state manager has
    // seen it.
    bool setBluetooth(bool on)
    {
        radio.setHostMode(on ? QBluetoothLocalDevice::HostConnectable : QBluetoothLocalDevice::HostPoweredOff);
        const auto wanted = on ? BluetoothStateManager::PoweredOn : BluetoothStateManager::PoweredOff;
        // Returns false if the state manager has not seen the wanted state within qWaitFor's
        // default 5 s.
        return QTest::qWaitFor([&] { return BluetoothStateManager::instance()->bluetoothState() == wanted; });
    }

    vaxon::sim::VirtualRing *addRing(const QString &name = QStringLiteral("XJ3-0001"), quint64 address = kRingAddress)
    {
        auto *device = radio.addDevice<vaxon::sim::VirtualRing>(name, address);
        // Every ring added shares the one responder member.
        vaxon::sim::attachRingProtocol(*device, responder);
        return device;
    }
};

// The pages' order up to the device list, then the ring chosen there. The
// user wakes the ring: set-up mode for a new ring (a tap), pairing mode for
// one that is set up (a double tap).
inline bool chooseRing(RingPairController &flow, vaxon::sim::VirtualRing &ring, const QString &ringId, bool newRing)
{
    // The calls follow the pages' order, and the branch chooses the set-up path for a new ring or
    // the pairing path for a ring that is set up.
    flow.beginFlow();
    flow.setSelectedXj(3);
    flow.ringXjSelected();
    flow.pairNewRingIntroNext();
    if (newRing) {
        flow.newRingSetup();
        flow.findingYourPinNext();
        flow.placeRingOnChargerNext();
    } else {
        flow.existingRingSetup();
        flow.startRingPairingXJ3();
    }
    // The ring is woken only after connectForPairing. The model is then polled for up to 10 s, and
    // the function returns false without choosing if ringId never becomes selectable.
    flow.connectForPairing();
    if (newRing)
        ring.tap();
    else
        ring.doubleTap();
    RingDiscoveryModel *model = flow.pairingConnector()->discoveryModel();
    if (!QTest::qWaitFor([&] { return model->containsSelectableName(ringId); }, 10000))
        return false;
    flow.discoveryDialogItemChosen(ringId);
    return true;
}

} // namespace pairingtest

// Wraps the isolated test main with a QApplication and the given name. A pairing test file ends
// with this macro instead of a QtTest main.
#define VAXON_PAIRING_TEST_MAIN(TestClass) VAXON_ISOLATED_TEST_MAIN(TestClass, QApplication, "VaxonTest")
