/*
 * Tests the simulated Bluetooth layer: virtual rings whose advertised type and payload follow
 * their state, a virtual radio that puts its devices on the air, the advertisement watcher, the
 * signal-strength gate, the OS pairing service and the local adapter. Each test builds a
 * VirtualRadio, adds devices with addDevice, then attaches a SimulatedAdvertisementWatcher,
 * SimulatedOsPairing or SimulatedBluetoothPlatform to that radio. Watcher handlers run off the GUI
 * thread, so anything they share with the test is atomic or behind a mutex. Tests call flushAir
 * before reading the counters, and several run under ThreadSanitizer to show races between the air
 * thread, pairing threads and the GUI thread.
 */
#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/localadapter.h"
#include "bluetooth/platform/platformerror.h"
#include "devices/simulatedadvertisementwatcher.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulatedospairing.h"
#include "devices/virtualradio.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <atomic>
#include <future>
#include <thread>

using namespace vaxon;
using sim::VirtualDevice;
using sim::VirtualRing;

namespace {

using Type = Advertisement::Type;

// What a watcher hands back to a test. Handlers run off the GUI thread, so the counters are
// atomics and the list is only appended under the mutex; the tests read the list only after a
// counter shows the delivery they wait for.
struct Events
{
    std::atomic<int> received{0};
    std::atomic<int> stopped{0};
    std::mutex mutex;
    QList<platform::ReceivedAdvertisement> list;
};

// Hooks both handlers to one Events, captured by reference, so the Events must outlive every
// delivery; in radioChangedAndDestroyedWhileOnTheAir it is declared outside the scope that holds
// the radio and the watcher.
void listen(platform::AdvertisementWatcher &watcher, Events &events)
{
    watcher.addReceivedHandler([&events](const platform::ReceivedAdvertisement &event) {
        std::lock_guard lock(events.mutex);
        events.list.append(event);
        ++events.received;
    });
    watcher.addStoppedHandler([&events] { ++events.stopped; });
}

} // namespace

class TestVirtualDevices : public QObject
{
    Q_OBJECT

private slots:
    void typeFollowsState_data();
    void typeFollowsState();
    void advertisementDecodesAsTheDevice_data();
    void advertisementDecodesAsTheDevice();
    void watcherDeliversOffTheGuiThread();
    void watcherStartAndStop();
    void signalStrengthHysteresis();
    void handlerRemovalIsFinal();
    void radioChangedAndDestroyedWhileOnTheAir();
    void osPairingSide();
    void heldPairingIsReleased();
    void worldGoesDuringAPairing_data();
    void worldGoesDuringAPairing();
    void adapterFollowsTheRadio();
};

// Each row is a list of steps applied in order to a fresh ring, then the type it must advertise.
// Order matters: "finger, tap, charger" ends as RegisteredShore, and "error, doubletap" shows the
// error state taking precedence over pairing mode.
void TestVirtualDevices::typeFollowsState_data()
{
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<int>("type");
    QTest::newRow("set up, on battery") << QStringList{} << int(Type::RegisteredBattery);
    QTest::newRow("set up, on charger") << QStringList{"charger"} << int(Type::RegisteredShore);
    QTest::newRow("tap with finger authenticates") << QStringList{"finger", "tap"} << int(Type::RegisteredAndAuthenticated);
    QTest::newRow("on charger, a finger check leaves it on the charger") << QStringList{"charger", "finger", "tap"}
                                                                          << int(Type::RegisteredShore);
    QTest::newRow("authenticated, then put on the charger") << QStringList{"finger", "tap", "charger"}
                                                             << int(Type::RegisteredShore);
    QTest::newRow("tap without finger does not") << QStringList{"tap"} << int(Type::RegisteredBattery);
    QTest::newRow("double tap: pairing mode") << QStringList{"doubletap"} << int(Type::Pairing);
    QTest::newRow("not set up") << QStringList{"fresh"} << int(Type::UnregisteredBattery);
    QTest::newRow("not set up, on charger") << QStringList{"fresh", "charger"} << int(Type::UnregisteredShore);
    QTest::newRow("not set up, tap: set-up mode, not authenticated") << QStringList{"fresh", "finger", "tap"}
                                                                     << int(Type::FirstTimeSetup);
    QTest::newRow("not set up, double tap on battery: nothing") << QStringList{"fresh", "doubletap"}
                                                                << int(Type::UnregisteredBattery);
    QTest::newRow("not set up, double tap on charger: set-up mode") << QStringList{"fresh", "charger", "doubletap"}
                                                                    << int(Type::FirstTimeSetup);
    QTest::newRow("not set up, tap on charger: nothing") << QStringList{"fresh", "charger", "tap"}
                                                         << int(Type::UnregisteredShore);
    QTest::newRow("set-up mode ends with the set-up") << QStringList{"fresh", "tap", "setup"}
                                                      << int(Type::RegisteredBattery);
    QTest::newRow("error wins") << QStringList{"error", "doubletap"} << int(Type::Error);
    QTest::newRow("secure element update") << QStringList{"se"} << int(Type::SecureElementUpdate);
    QTest::newRow("recovery") << QStringList{"recovery", "error"} << int(Type::RecoveryMode);
}

void TestVirtualDevices::typeFollowsState()
{
    QFETCH(QStringList, state);
    // Any step name not matched below is silently ignored, so a typo in a data row changes the
    // test without failing it.
    VirtualRing ring(QStringLiteral("XJ3-0001"), 1);
    QSignalSpy actions(&ring, &VirtualDevice::userAction);
    for (const QString &step : state) {
        if (step == "charger") ring.setOnCharger(true);
        else if (step == "finger") ring.setFingerOnSensor(true);
        else if (step == "tap") ring.tap();
        else if (step == "doubletap") ring.doubleTap();
        else if (step == "fresh") ring.setSetUp(false);
        else if (step == "setup") ring.setSetUp(true);
        else if (step == "error") ring.setErrorState(true);
        else if (step == "se") ring.setSecureElementUpdate(true);
        else if (step == "recovery") ring.setRecoveryMode(true);
    }
    QTEST(int(ring.advertisedType()), "type");
    // Every tap and double tap raises userAction once, whatever the state; for example {"error",
    // "doubletap"} still counts 1 although the type stays Error, and {"fresh", "charger", "tap"}
    // counts 1 with no change of type.
    QCOMPARE(actions.size(), int(state.count("tap") + state.count("doubletap")));
    // The ring also records each of those actions under "user", one entry per userAction.
    QCOMPARE(ring.received(QStringLiteral("user")).size(), actions.size());
}

// The old layout keeps the battery in 31 steps, so 85 comes back as 83, while the ends 0 and 100
// survive exactly; the current layout keeps every value.
void TestVirtualDevices::advertisementDecodesAsTheDevice_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("decodedBattery");
    QTest::newRow("current, 85") << int(VirtualDevice::Layout::Current) << 85 << 85;
    QTest::newRow("current, 0") << int(VirtualDevice::Layout::Current) << 0 << 0;
    QTest::newRow("current, 100") << int(VirtualDevice::Layout::Current) << 100 << 100;
    QTest::newRow("old, 85 in 31 steps") << int(VirtualDevice::Layout::Old) << 85 << 83;
    QTest::newRow("old, 100") << int(VirtualDevice::Layout::Old) << 100 << 100;
    QTest::newRow("old, 0") << int(VirtualDevice::Layout::Old) << 0 << 0;
}

void TestVirtualDevices::advertisementDecodesAsTheDevice()
{
    QFETCH(int, layout);
    QFETCH(int, battery);
    // On the charger, a set-up ring advertises RegisteredShore, which is checked after decoding as
    // well.
    VirtualRing ring(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    ring.setLayout(static_cast<VirtualDevice::Layout>(layout));
    ring.setBatteryLevel(battery);
    ring.setFirmwareVersion({2, 5, 7});
    ring.setBootloaderVersion(405);
    ring.setSeAppletVersion(0x31);
    ring.setOnCharger(true);
    const auto air = ring.airAdvertisement();
    QVERIFY(air);
    QCOMPARE(air->manufacturerData.size(), 1);
    QCOMPARE(air->manufacturerData.first().companyId, quint16(0x083D));
    const QByteArray data = air->manufacturerData.first().data;
    // The bytes are decoded with the app's own Advertisement class, not the simulator's, so this
    // checks that the virtual ring speaks the app's format.
    const Advertisement ad(Advertisement::decodeType(data), vaxon::Address(air->localName, QBluetoothDeviceInfo()), data);
    QCOMPARE(ad.type(), Type::RegisteredShore);
    QTEST(ad.batteryLevel(), "decodedBattery");
    if (layout == int(VirtualDevice::Layout::Current)) {
        // Firmware {2, 5, 7} is expected to decode as 257, and applet version 0x31 as fidoVersion
        // 31.
        QCOMPARE(ad.firmwareVersion(), 257);
        QCOMPARE(ad.bootloaderVersion(), 405);
        QCOMPARE(ad.fidoVersion(), 31);
    } else {
        // The old layout carries only two bytes, so there are no version fields to compare.
        QCOMPARE(data.size(), 2);
    }
}

void TestVirtualDevices::watcherDeliversOffTheGuiThread()
{
    sim::VirtualRadio radio;
    radio.setAdvertisingInterval(0);
    radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 1);
    sim::SimulatedAdvertisementWatcher watcher(radio);
    std::atomic<bool> offGuiThread{true};
    Events events;
    listen(watcher, events);
    // A second handler beside those of listen(); both get every advertisement, and this one clears
    // the flag if any delivery lands on the GUI thread.
    watcher.addReceivedHandler([&](const platform::ReceivedAdvertisement &) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            offGuiThread = false;
    });
    // Advertising before start() must reach no handler, as the count of 0 below shows.
    radio.advertiseOnce();
    radio.flushAir();
    QCOMPARE(events.received.load(), 0); // not started
    watcher.start();
    radio.advertiseOnce();
    radio.flushAir();
    QCOMPARE(events.received.load(), 1);
    QVERIFY(offGuiThread);
    QCOMPARE(events.list.first().localName, QStringLiteral("XJ3-0001"));
}

void TestVirtualDevices::watcherStartAndStop()
{
    sim::VirtualRadio radio;
    radio.setAdvertisingInterval(0);
    sim::SimulatedAdvertisementWatcher watcher(radio);
    Events events;
    listen(watcher, events);

    // The failure is set once and only the next start throws: the start right after succeeds
    // without clearing it.
    radio.setWatcherStartFailure(QStringLiteral("refused"));
    QVERIFY_THROWS_EXCEPTION(platform::PlatformError, watcher.start());
    watcher.start();
    watcher.stop();
    radio.flushAir();
    QCOMPARE(events.stopped.load(), 1);
    // A stop on a watcher that is not running throws nothing and raises no second Stopped.
    watcher.stop(); // not running: no second Stopped
    radio.flushAir();
    QCOMPARE(events.stopped.load(), 1);

    watcher.start();
    radio.setWatcherStopFailure(QStringLiteral("Element not found."));
    // After a stop that throws, the watcher still counts as started, so the later power-off is
    // what ends it.
    QVERIFY_THROWS_EXCEPTION(platform::PlatformError, watcher.stop());
    QVERIFY(watcher.isStarted());
    // Powering the radio off ends a started watcher from the system side and raises Stopped,
    // making the count 2.
    radio.setHostMode(QBluetoothLocalDevice::HostPoweredOff); // the system ends it
    radio.flushAir();
    QCOMPARE(events.stopped.load(), 2);
    QVERIFY_THROWS_EXCEPTION(platform::PlatformError, watcher.start()); // radio off
}

// Hysteresis with entry at -70 dBm, exit below -75 dBm held for 2 s, tracked per device id. Device
// 1: -72 is refused since it never reached -70; -70 admits; -73 lies between the thresholds and
// stays admitted; -80 at 2 s starts the weak period; -80 at 4 s has been weak for 2 s, so it drops
// out; -72 then needs -70 again.
void TestVirtualDevices::signalStrengthHysteresis()
{
    platform::SignalStrengthGate gate;
    platform::SignalStrengthFilter filter;
    filter.inRangeThresholdInDBm = -70;
    filter.outOfRangeThresholdInDBm = -75;
    filter.outOfRangeTimeout = std::chrono::seconds(2);
    gate.setFilter(filter);
    using namespace std::chrono_literals;
    const auto t0 = std::chrono::steady_clock::time_point{};
    QVERIFY(!gate.admit(1, -72, t0));      // not yet in range
    QVERIFY(gate.admit(1, -70, t0));       // in range
    QVERIFY(gate.admit(1, -73, t0 + 1s));  // between the thresholds: stays
    QVERIFY(gate.admit(1, -80, t0 + 2s));  // weak, but not for 2 s yet
    QVERIFY(!gate.admit(1, -80, t0 + 4s)); // weak for 2 s: out of range
    QVERIFY(!gate.admit(1, -72, t0 + 5s));
    QVERIFY(gate.admit(2, -60, t0));       // per device
}

void TestVirtualDevices::handlerRemovalIsFinal()
{
    sim::VirtualRadio radio;
    // Five devices on a short interval and a handler that sleeps 200 µs keep deliveries
    // overlapping the removal below.
    radio.setAdvertisingInterval(1);
    for (int i = 0; i < 5; ++i)
        radio.addDevice<VirtualRing>(QStringLiteral("XJ3-%1").arg(i), quint64(i + 1));
    sim::SimulatedAdvertisementWatcher watcher(radio);
    std::atomic<bool> removed{false};
    std::atomic<int> lateCalls{0};
    const auto token = watcher.addReceivedHandler([&](const platform::ReceivedAdvertisement &) {
        // removed is set only after removeHandler returns, so any call that sees it must have
        // begun after the removal had finished.
        if (removed)
            ++lateCalls;
        QThread::usleep(200);
    });
    watcher.start();
    QTest::qWait(30);
    watcher.removeHandler(token);
    removed = true;
    QTest::qWait(30);
    QCOMPARE(lateCalls.load(), 0);
}

// The air thread puts devices on the air while the GUI thread adopts new
// ones, changes what they advertise and finally destroys the radio in the
// middle of a round. Run under ThreadSanitizer this shows races between the
// two threads (device list, device state, devices destroyed while on the air).
void TestVirtualDevices::radioChangedAndDestroyedWhileOnTheAir()
{
    Events events;
    {
        sim::VirtualRadio radio;
        radio.setAdvertisingInterval(1);
        sim::SimulatedAdvertisementWatcher watcher(radio);
        listen(watcher, events);
        watcher.start();
        // Added after start, so the air thread is already running while the device list grows.
        auto *first = radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0000"), 1);
        // At least one round has been delivered before the mutations start, so they overlap live
        // rounds.
        QTRY_VERIFY(events.received.load() > 0);
        for (int i = 1; i <= 20; ++i) {
            radio.addDevice<VirtualRing>(QStringLiteral("XJ3-%1").arg(i, 4, 10, QLatin1Char('0')), quint64(i + 1));
            QThread::usleep(300);
        }
        // Everything the air thread reads from a device, changed while it
        // does (one device, so that no other device's lock orders the two).
        for (int pass = 0; pass < 40; ++pass) {
            // Each pass changes every field the air thread reads from a device, with a pause so
            // rounds fall between the changes.
            first->setRssi(-40 - pass % 10);
            first->setName(QStringLiteral("XJ3-R%1").arg(pass));
            first->setManufacturerDataOverride(QByteArray(pass % 7 + 1, char(pass)));
            first->setExtraManufacturerEntries({{0x1234, QByteArray(1, char(pass))}});
            first->setPairingMode(pass % 2 == 0);
            QThread::usleep(500);
        }
        // The first device plus twenty more.
        QTRY_VERIFY(radio.devices().size() == 21);
        radio.flushAir();
        const int before = events.received.load();
        // Waits for at least 21 more deliveries after the flush, a full round of every device.
        QTRY_VERIFY(events.received.load() >= before + 21); // a full round of all devices
        // Stopped, the watcher still hears the rounds, which keep reading the
        // devices but hand nothing back through our own counters.
        watcher.stop();
        QTest::qWait(20);
        // Leaving the scope destroys the watcher (it must not outlive the
        // radio), then the radio and its devices while the timer still runs;
        // rounds that read the devices must be over before they are deleted.
    }
    // The count includes the full round checked above, so it must exceed 21 after the radio is
    // gone.
    QVERIFY(events.received.load() > 21);
}

void TestVirtualDevices::osPairingSide()
{
    sim::VirtualRadio radio;
    auto *ring = radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    sim::SimulatedOsPairing pairing(radio);
    // The PIN is six characters that parse as a non-negative number.
    QCOMPARE(ring->pin().size(), 6);
    QVERIFY(ring->pin().toInt() >= 0);

    const auto info = pairing.deviceFromBluetoothAddress(0xC0FE00000001ull);
    QVERIFY(info);
    QCOMPARE(info->name, QStringLiteral("XJ3-0001"));
    QVERIFY(!info->isPaired);
    // An address with no device on the radio gives no device information.
    QVERIFY(!pairing.deviceFromBluetoothAddress(0x1));

    // A handler that answers nothing, and one that accepts without the PIN.
    using K = platform::DevicePairingKinds;
    using S = platform::DevicePairingResultStatus;
    // Each pairing on a worker thread of its own, joined before the answer is
    // read (a plain thread: its start and join are visible to ThreadSanitizer).
    const auto run = [&](const platform::PairingRequestedHandler &handler) {
        // Written by the worker and read only after join(), which orders the two accesses.
        S status{};
        std::thread worker([&] {
            status = pairing.pairCustom(info->id, K::ProvidePin,
                                        platform::DevicePairingProtectionLevel::EncryptionAndAuthentication, handler);
        });
        worker.join();
        return status;
    };
    // A handler that neither accepts nor rejects cancels the pairing; one that accepts without the
    // PIN fails authentication; no handler at all is its own status.
    QCOMPARE(run([](platform::PairingRequest &) {}), S::PairingCanceled);
    QCOMPARE(run([](platform::PairingRequest &request) { request.accept(); }), S::AuthenticationFailure);
    QCOMPARE(run({}), S::RequiredHandlerNotRegistered);
    // With Refuse, even the right PIN is rejected at the connection.
    ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Refuse);
    QCOMPARE(run([&](platform::PairingRequest &request) { request.acceptWithPin(ring->pin()); }), S::ConnectionRejected);
    ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Normal);
    QSignalSpy bonds(ring, &VirtualDevice::bondChanged);
    QCOMPARE(run([&](platform::PairingRequest &request) { request.acceptWithPin(ring->pin()); }), S::Paired);
    QVERIFY(ring->isBonded());
    // bondChanged may arrive after pairCustom returns, hence the waiting compare.
    QTRY_COMPARE(bonds.size(), 1);
    QCOMPARE(pairing.unpair(info->id), platform::DeviceUnpairingResultStatus::Unpaired);
    // A second unpair of the same device reports AlreadyUnpaired rather than failing.
    QCOMPARE(pairing.unpair(info->id), platform::DeviceUnpairingResultStatus::AlreadyUnpaired);
    // Five pairCustom calls above, and every one counts as an attempt, including the one with no
    // handler and the refused one.
    QCOMPARE(ring->pairingAttempts(), 5);
}

void TestVirtualDevices::heldPairingIsReleased()
{
    sim::VirtualRadio radio;
    auto *ring = radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    // With Hang the ring holds the pairing call until the radio releases it.
    ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Hang);
    sim::SimulatedOsPairing pairing(radio);
    const QString id = pairing.deviceFromBluetoothAddress(ring->address())->id;
    QFuture<platform::DevicePairingResultStatus> held = QtConcurrent::run(
        [&] { return pairing.pair(id, platform::DevicePairingProtectionLevel::EncryptionAndAuthentication); });
    // Released only once the pairing thread is held: a release before it
    // gets there would leave it waiting for good.
    QTRY_COMPARE(radio.heldPairings(), 1);
    QVERIFY(!held.isFinished());
    radio.releaseHeldPairings();
    // A released pairing ends as AuthenticationTimeout and leaves no bond.
    QCOMPARE(held.result(), platform::DevicePairingResultStatus::AuthenticationTimeout);
    QVERIFY(!ring->isBonded());
}

// The world (the pairing service, the radio and its devices) is torn down
// while a pairing thread is inside a pairing: the service ends that call
// before the devices go, and a call that comes back from the user's PIN
// hand-off afterwards ends with Failed without touching the world.
void TestVirtualDevices::worldGoesDuringAPairing_data()
{
    // true: the ring holds the call (Hang); false: the call waits in the PIN handler until the
    // user types.
    QTest::addColumn<bool>("held"); // the device holds the pairing, or the user types the PIN
    QTest::newRow("in the PIN hand-off") << false;
    QTest::newRow("held by the device") << true;
}

void TestVirtualDevices::worldGoesDuringAPairing()
{
    QFETCH(bool, held);
    auto radio = std::make_unique<sim::VirtualRadio>();
    auto *ring = radio->addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    if (held)
        ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Hang);
    auto pairing = std::make_unique<sim::SimulatedOsPairing>(*radio);
    const QString id = pairing->deviceFromBluetoothAddress(ring->address())->id;
    const QString pin = ring->pin();

    std::promise<void> asked;
    std::promise<void> typed;
    // Shared so the handler on the worker thread can wait on it while the main thread keeps the
    // promise.
    std::shared_future<void> typedLater = typed.get_future().share();
    using S = platform::DevicePairingResultStatus;
    S status{};
    // The service pointer is copied before pairing.reset(), so the worker keeps calling into an
    // object the main thread then destroys; that ordering is what the test covers.
    std::thread worker([&, service = pairing.get()] {
        status = service->pairCustom(id, platform::DevicePairingKinds::ProvidePin,
                                     platform::DevicePairingProtectionLevel::EncryptionAndAuthentication,
                                     [&](platform::PairingRequest &request) {
                                         // Tells the main thread the call has reached the PIN
                                         // hand-off, then blocks until the PIN is typed.
                                         asked.set_value();
                                         typedLater.wait();
                                         request.acceptWithPin(pin);
                                     });
    });
    // Tears the world down only once the call is inside it: held by the radio, or waiting in the
    // handler.
    if (held)
        QTRY_COMPARE(radio->heldPairings(), 1);
    else
        asked.get_future().wait();

    pairing.reset();
    // A held call was ended by the service before it went.
    QCOMPARE(radio->heldPairings(), 0);
    radio.reset();
    // Set in both cases, so a handler still waiting on it is released.
    typed.set_value(); // the user types the PIN when nothing is left
    worker.join();
    // A held call was ended by the service as a timeout; a call that returns from the hand-off
    // after teardown ends as Failed.
    QCOMPARE(status, held ? S::AuthenticationTimeout : S::Failed);
}

void TestVirtualDevices::adapterFollowsTheRadio()
{
    sim::VirtualRadio radio;
    sim::SimulatedBluetoothPlatform simulated(radio);
    // The adapter is owned here and must be gone before the platform and radio, which the reverse
    // order of declaration ensures.
    std::unique_ptr<platform::LocalAdapter> adapter(simulated.createLocalAdapter(nullptr));
    QSignalSpy modes(adapter.get(), &platform::LocalAdapter::hostModeStateChanged);
    QCOMPARE(adapter->hostMode(), QBluetoothLocalDevice::HostConnectable);
    radio.setHostMode(QBluetoothLocalDevice::HostPoweredOff);
    QCOMPARE(adapter->hostMode(), QBluetoothLocalDevice::HostPoweredOff);
    radio.setPowerOnRefused(true);
    // A refused power-on leaves the mode off and raises no signal.
    adapter->powerOn();
    QCOMPARE(adapter->hostMode(), QBluetoothLocalDevice::HostPoweredOff);
    radio.setPowerOnRefused(false);
    adapter->powerOn();
    QCOMPARE(adapter->hostMode(), QBluetoothLocalDevice::HostConnectable);
    // Two changes: powered off, then connectable again; the refused power-on added none.
    QCOMPARE(modes.size(), 2);
    radio.setAdapterPresent(false);
    // Removing the radio's adapter makes the existing adapter object invalid.
    QVERIFY(!adapter->isValid());
}

QTEST_MAIN(TestVirtualDevices)
#include "tst_virtualdevices.moc"
