// The battery and MAC address models: state computed from the last
// advertisement and its age, the decay and sync timers, version texts from
// advertised numbers, and the MAC forms; driven by hand-made advertisements
// and by the virtual ring on the simulated radio.

#include "devicestest.h"
#include "idlelinks.h"
#include "ringworld.h"

#include "deviceinfojson.h"
#include "ringbluetooth.h"

#include <QSignalSpy>

#include <nlohmann/json.hpp>

using namespace devicestest;
using vaxon::Battery;
using Type = Advertisement::Type;

// The app, screen saver, idle scanner and idle channel are members so that each case building a
// vaxon::Ring can share them. init empties the store before every case.
class TestBattery : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void freshBattery();
    void stateFromTypeAndAge_data();
    void stateFromTypeAndAge();
    void ignoredAdvertisements_data();
    void ignoredAdvertisements();
    void repeatsWithinThirtySecondsAskForOneSync();
    void syncStateSavesThePairedRing();
    void versionTextsFromAdvertisedNumbers_data();
    void versionTextsFromAdvertisedNumbers();
    void batteryWithoutRingTakesNoVersions();
    void decayTurnsTheStateUnknown();
    void connectionRefreshesTheTimeStamp();
    void virtualRingMovesLevelAndCharging();
    void macForms_data();
    void macForms();

private:
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    App m_app{m_screenSaver};
    IdleScanner m_scanner;
    IdleChannel m_channel;
};

namespace {

// An advertisement with the given numbers, as the ring record stores one.
Advertisement advertisement(Type type, int ageSeconds, int level = 50, int firmware = -1, int bootloader = -1,
                            int fido = -1, QByteArray mfg = QByteArray::fromHex("033f32010203"))
{
    // Starts from a default Advertisement's JSON form, so fields not set here keep their defaults.
    // The type goes through setType instead, and the time stamp is set to now minus ageSeconds: an
    // age of 4 gives four seconds ago, and -1 gives one second in the future.
    Advertisement result;
    nlohmann::json stored = result;
    stored["m_type"] = nullptr;
    stored["m_batteryLevel"] = level;
    stored["m_firmwareVersion"] = firmware;
    stored["m_bootloaderVersion"] = bootloader;
    stored["m_fidoVersion"] = fido;
    stored["m_mfgData"] = mfg;
    stored.get_to(result);
    result.setType(type);
    result.setTimestamp(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
    return result;
}

QTimer *decayTimer(Battery &battery)
{
    // Looks the decay timer up by its object name among the battery's children.
    return battery.findChild<QTimer *>(Battery::LastChargingUpdateTimerName);
}

} // namespace

void TestBattery::init()
{
    clearStore();
}

void TestBattery::freshBattery()
{
    // Readings taken before and after construction are both accepted, so a minute or day changing
    // in between does not fail the case.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Battery battery;
    QCOMPARE(battery.level(), -1);
    QVERIFY(!battery.connected());
    QCOMPARE(battery._p_currentState(), QStringLiteral("INVALID"));
    const QLocale c = QLocale::c();
    const QDateTime local = before.toLocalTime();
    // Construction time, time first; allow for a minute boundary in between.
    const QString expected = QStringLiteral("%1, %2").arg(c.toString(local.time(), QStringLiteral("h:mm AP")),
                                                           c.toString(local.date(), QStringLiteral("MMM d, yyyy")));
    const QDateTime after = QDateTime::currentDateTimeUtc().toLocalTime();
    const QString expectedAfter = QStringLiteral("%1, %2").arg(c.toString(after.time(), QStringLiteral("h:mm AP")),
                                                                c.toString(after.date(), QStringLiteral("MMM d, yyyy")));
    QVERIFY2(battery.lastSync() == expected || battery.lastSync() == expectedAfter, qPrintable(battery.lastSync()));
}

void TestBattery::stateFromTypeAndAge_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<QString>("state");

    // The rows pin the windows. A shore advertisement is connected at 4 s but not at 6 s, and a
    // battery one at 29 s but not at 31 s. A future time stamp and one 1800 s old are expired and
    // INVALID. An active link makes the battery connected even for type None, but expiry still
    // forces INVALID.
    QTest::newRow("on charger 4 s ago") << Type::RegisteredShore << 4 << false << true << false << "CONNECTED";
    QTest::newRow("on charger 6 s ago") << Type::RegisteredShore << 6 << false << false << false << "DISCONNECTED";
    QTest::newRow("on battery 29 s ago") << Type::RegisteredBattery << 29 << false << true << false << "CONNECTED";
    QTest::newRow("on battery 31 s ago") << Type::RegisteredBattery << 31 << false << false << false << "DISCONNECTED";
    QTest::newRow("one second in the future") << Type::RegisteredBattery << -1 << false << false << true << "INVALID";
    QTest::newRow("half an hour old") << Type::RegisteredBattery << 1800 << false << false << true << "INVALID";
    QTest::newRow("none, no link") << Type::None << 0 << false << false << false << "INVALID";
    QTest::newRow("none, linked") << Type::None << 0 << true << true << false << "CONNECTED";
    QTest::newRow("linked but expired") << Type::RegisteredBattery << 1800 << true << true << true << "INVALID";
}

void TestBattery::stateFromTypeAndAge()
{
    QFETCH(Type, type);
    QFETCH(int, age);
    QFETCH(bool, active);
    QFETCH(bool, connected);
    QFETCH(bool, expired);
    QFETCH(QString, state);
    Battery battery;
    battery.setConnectionActive(active);
    // forceUpdate is used because advertisementReceived rejects None-type and not-newer
    // advertisements, as ignoredAdvertisements shows.
    battery.forceUpdate(advertisement(type, age));
    QCOMPARE(battery.connected(), connected);
    QCOMPARE(battery.expired(), expired);
    QCOMPARE(battery._p_currentState(), state);
}

void TestBattery::ignoredAdvertisements_data()
{
    QTest::addColumn<Type>("type");
    QTest::addColumn<int>("ageAfterHeld");
    // Each row is an incoming advertisement the battery must reject: recovery mode or None one
    // second newer than the held one, or a battery advertisement with an equal or
    // five-second-older time stamp.
    QTest::newRow("recovery mode") << Type::RecoveryMode << 1;
    QTest::newRow("synthetic") << Type::None << 1;
    QTest::newRow("same time stamp") << Type::RegisteredBattery << 0;
    QTest::newRow("older") << Type::RegisteredBattery << -5;
}

void TestBattery::ignoredAdvertisements()
{
    QFETCH(Type, type);
    QFETCH(int, ageAfterHeld);
    Battery battery;
    Advertisement held = advertisement(Type::RegisteredShore, 10, 40);
    battery.forceUpdate(held);
    Advertisement incoming = advertisement(type, 0, 90);
    incoming.setTimestamp(held.timestamp().addSecs(ageAfterHeld));
    QSignalSpy sync(&battery, &Battery::syncState);
    battery.advertisementReceived(incoming);
    // The held level 40 and shore type stay, and the idle sync timer shows that no sync was
    // scheduled.
    QCOMPARE(battery.level(), 40);
    QCOMPARE(battery.lastAdvertisement().type(), Type::RegisteredShore);
    QVERIFY(!battery.findChild<QTimer *>(Battery::BatterySyncTimerName)->isActive());
}

void TestBattery::repeatsWithinThirtySecondsAskForOneSync()
{
    Battery battery;
    auto *syncTimer = battery.findChild<QTimer *>(Battery::BatterySyncTimerName);
    // The sync timer starts at one second. A zero interval lets a requested sync fire on the next
    // event-loop turn.
    QCOMPARE(syncTimer->interval(), 1000);
    syncTimer->setInterval(0);
    QSignalSpy sync(&battery, &Battery::syncState);

    // Newer than the empty advertisement the battery starts with, even when
    // both were made within the same millisecond.
    Advertisement first = advertisement(Type::RegisteredBattery, 0, 60);
    first.setTimestamp(battery.lastAdvertisement().timestamp().addMSecs(1));
    battery.advertisementReceived(first); // a new level: asks for a sync
    QTRY_COMPARE_WITH_TIMEOUT(sync.count(), 1, 30000);
    Advertisement repeat = advertisement(Type::RegisteredBattery, 0, 60);
    // The same level ten seconds after the last sync request falls within thirty seconds, so it
    // asks for nothing. The 10 ms wait would have let a zero-interval timer fire if it had been
    // started.
    repeat.setTimestamp(battery.lastSyncRequest().addSecs(10));
    battery.advertisementReceived(repeat);
    QTest::qWait(10);
    QCOMPARE(sync.count(), 1);
    Advertisement lower = advertisement(Type::RegisteredBattery, 0, 55);
    // A lower level one second later still asks for a sync: the count reaches 2 although it is
    // within thirty seconds of the first request.
    lower.setTimestamp(repeat.timestamp().addSecs(1));
    battery.advertisementReceived(lower);
    QCOMPARE(battery.level(), 55);
    QTRY_COMPARE_WITH_TIMEOUT(sync.count(), 2, 30000);
}

void TestBattery::syncStateSavesThePairedRing()
{
    vaxon::Ring ring(m_app, m_scanner, m_channel);
    ring.savePairedState();
    // Emptied after the paired state is saved, so the only ring key found afterwards is the one
    // the sync writes.
    clearStore();
    auto *syncTimer = ring.battery()->findChild<QTimer *>(Battery::BatterySyncTimerName);
    syncTimer->setInterval(0);
    Advertisement level70 = advertisement(Type::RegisteredBattery, 0, 70);
    level70.setTimestamp(ring.battery()->lastAdvertisement().timestamp().addMSecs(1));
    ring.battery()->advertisementReceived(level70);
    QTRY_COMPARE_WITH_TIMEOUT(storedKeys(), QStringList{"ring.state.cbor"}, 30000);
    vaxon::Ring loaded(m_app, m_scanner, m_channel);
    // A second ring loaded from the stored record gets the level 70 that the sync saved.
    QVERIFY(store()->loadCBor(QStringLiteral("ring.state.cbor"), loaded));
    QCOMPARE(loaded.battery()->level(), 70);
}

void TestBattery::versionTextsFromAdvertisedNumbers_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("bootloader");
    QTest::addColumn<int>("fido");
    QTest::addColumn<QString>("texts");
    // Digits are grouped from the right: firmware 10203 and 123 both give "1.2.3", and 120304
    // gives "12.3.4". Bootloader 7 gives "0.0.7" and 456 gives "4.5.6". Fido 29 gives "2.9" and 10
    // gives "1.0".
    QTest::newRow("long firmware number") << 10203 << 7 << 29 << "1.2.3|0.0.7|2.9";
    QTest::newRow("short firmware number") << 123 << 456 << 10 << "1.2.3|4.5.6|1.0";
    QTest::newRow("six digits") << 120304 << -1 << -1 << "12.3.4|-|-";
}

void TestBattery::versionTextsFromAdvertisedNumbers()
{
    QFETCH(int, firmware);
    QFETCH(int, bootloader);
    QFETCH(int, fido);
    QFETCH(QString, texts);
    vaxon::Ring ring(m_app, m_scanner, m_channel);
    // Presetting "-" lets the -1 rows show that a missing number leaves the text untouched.
    ring.setBootloaderVersion(QStringLiteral("-"));
    ring.setFidoVersion(QStringLiteral("-"));
    ring.battery()->forceUpdate(advertisement(Type::RegisteredBattery, 0, 50, firmware, bootloader, fido));
    QCOMPARE(QStringList({ring.firmwareVersion(), ring.bootloaderVersion(), ring.fidoVersion()}).join('|'), texts);

    // Two bytes of data (early firmware) leave the texts alone.
    ring.battery()->forceUpdate(advertisement(Type::RegisteredBattery, 0, 50, 999, 999, 99, QByteArray("\x03\x03", 2)));
    QCOMPARE(QStringList({ring.firmwareVersion(), ring.bootloaderVersion(), ring.fidoVersion()}).join('|'), texts);
}

void TestBattery::batteryWithoutRingTakesNoVersions()
{
    QObject owner;
    // A battery owned by a plain QObject instead of a ring still takes the level, even though no
    // ring receives the firmware number 123.
    Battery battery(&owner);
    battery.forceUpdate(advertisement(Type::RegisteredBattery, 0, 33, 123));
    QCOMPARE(battery.level(), 33);
}

void TestBattery::decayTurnsTheStateUnknown()
{
    Battery battery;
    QTimer *timer = decayTimer(battery);
    // Single-shot and coarse: each check either re-arms the timer itself or lets it stop.
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->timerType(), Qt::CoarseTimer);

    // A young advertisement: the timer re-arms with the same interval.
    battery.forceUpdate(advertisement(Type::RegisteredShore, 0, 80));
    // A shore advertisement sets 5000 ms. Firing the timer while the advertisement is young
    // re-arms it with the same interval and keeps the type.
    QCOMPARE(timer->interval(), 5000);
    timer->start(0);
    QTRY_COMPARE_WITH_TIMEOUT(timer->interval(), 5000, 30000);
    QVERIFY(timer->isActive());
    QCOMPARE(battery.lastAdvertisement().type(), Type::RegisteredShore);

    // Stale: the type drops to None, the state to unknown, the timer stops.
    Advertisement stale = battery.lastAdvertisement();
    // Moving the time stamp six seconds back puts it outside the shore window, so the next check
    // decays.
    stale.setTimestamp(stale.timestamp().addSecs(-6));
    battery.setLastAdvertisement(stale);
    QProperty<QString> state;
    // Reading through a binding checks that the change reaches property observers, not only a
    // direct getter.
    state.setBinding(battery.bindableCurrentState().makeBinding());
    timer->start(0);
    QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 30000);
    QCOMPARE(battery.lastAdvertisement().type(), Type::None);
    QCOMPARE(state.value(), QStringLiteral("INVALID"));
    // Decay clears the type and state but keeps the last known level.
    QCOMPARE(battery.level(), 80);

    // Decay-check intervals in milliseconds for the other advertisement types.
    const QList<QPair<Type, int>> intervals{{Type::FirstTimeSetup, 20000}, {Type::Pairing, 20000},
                                            {Type::UnregisteredShore, 5000}, {Type::Error, 10000},
                                            {Type::SecureElementUpdate, 10000}};
    for (const auto &[type, interval] : intervals) {
        battery.forceUpdate(advertisement(type, 0));
        QCOMPARE(timer->interval(), interval);
    }
}

void TestBattery::connectionRefreshesTheTimeStamp()
{
    Battery battery;
    battery.forceUpdate(advertisement(Type::RegisteredBattery, 600));
    QSignalSpy active(&battery, &Battery::connectionActiveChanged);
    // Setting the flag twice emits a single change. Activation also moves the 600-second-old time
    // stamp to the present.
    battery.setConnectionActive(true);
    battery.setConnectionActive(true);
    QCOMPARE(active.count(), 1);
    QVERIFY(battery.lastAdvertisement().timestamp().secsTo(QDateTime::currentDateTimeUtc()) < 5);
    QCOMPARE(decayTimer(battery)->interval(), 5000);
    battery.setConnectionActive(false);
    // An active link checks every 5000 ms; once it drops, a battery advertisement is checked after
    // 15000 ms.
    QCOMPARE(decayTimer(battery)->interval(), 15000);
}

void TestBattery::virtualRingMovesLevelAndCharging()
{
    RingWorld world;
    // Set up, at level 42 and on the charger, the ring advertises as RegisteredShore.
    world.virtualRing->setSetUp(true);
    world.virtualRing->setBatteryLevel(42);
    world.virtualRing->setOnCharger(true);
    QVERIFY(world.nextAdvertisement());
    Battery &battery = *world.ring->battery();
    QTRY_COMPARE_WITH_TIMEOUT(battery.level(), 42, 30000);
    QCOMPARE(battery.lastAdvertisement().type(), Type::RegisteredShore);
    QCOMPARE(battery._p_currentState(), QStringLiteral("CONNECTED"));
    QCOMPARE(decayTimer(battery)->interval(), 5000);
    // The firmware text comes from the version numbers in the ring's advertisement.
    QVERIFY(!world.ring->firmwareVersion().isEmpty());

    world.virtualRing->setOnCharger(false);
    world.virtualRing->setBatteryLevel(41);
    // Off the charger the type becomes RegisteredBattery, which moves the decay interval to 10000
    // ms.
    QTRY_COMPARE_WITH_TIMEOUT(battery.lastAdvertisement().type(), Type::RegisteredBattery, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(battery.level(), 41, 30000);
    QCOMPARE(decayTimer(battery)->interval(), 10000);

    // The ring falls silent: once its last word is older than the window,
    // the next decay check turns the state unknown.
    world.ring->powerOff();
    world.virtualRing->setAdvertising(false);
    Advertisement last = battery.lastAdvertisement();
    // Back-dating by 31 s passes the 30 s battery window. Powering off and stopping advertising
    // keep a fresh advertisement from refreshing it.
    last.setTimestamp(last.timestamp().addSecs(-31));
    battery.setLastAdvertisement(last);
    decayTimer(battery)->start(0);
    QTRY_COMPARE_WITH_TIMEOUT(battery.lastAdvertisement().type(), Type::None, 30000);
    QCOMPARE(battery._p_currentState(), QStringLiteral("INVALID"));
    QVERIFY(!decayTimer(battery)->isActive());
}

void TestBattery::macForms_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("valid");
    // The normal form is twelve lower-case characters without separators, and the display form is
    // upper case with colons. Dashes, empty input and short input clear the normal form and
    // display N/A. Letters beyond f are normalized and pass the validity check, yet still display
    // N/A.
    QTest::newRow("colons") << "C0:FE:00:00:00:01" << "c0fe00000001" << "C0:FE:00:00:00:01" << true;
    QTest::newRow("upper case, no separators") << "AABBCCDDEEFF" << "aabbccddeeff" << "AA:BB:CC:DD:EE:FF" << true;
    QTest::newRow("dashes") << "C0-FE-00-00-00-01" << "" << "N/A" << false;
    QTest::newRow("empty") << "" << "" << "N/A" << false;
    QTest::newRow("letters beyond f") << "GGHHIIJJKKLL" << "gghhiijjkkll" << "N/A" << true;
    QTest::newRow("too short") << "C0FE" << "" << "N/A" << false;
}

void TestBattery::macForms()
{
    QFETCH(QString, input);
    QFETCH(QString, normal);
    QFETCH(QString, display);
    QFETCH(bool, valid);
    vaxon::Bluetooth bluetooth;
    // A valid address is set first, so rejected input visibly clears it to empty instead of
    // leaving the old value.
    bluetooth.setMacAddress(QStringLiteral("000000000001"));
    bluetooth.setMacAddress(input);
    QCOMPARE(bluetooth.macAddress(), normal);
    QCOMPARE(bluetooth.formattedMacAddress(), display);
    // Validity is checked on the normalized string, so every rejected row tests the empty string.
    QCOMPARE(vaxon::Bluetooth::isMacAddressValid(normal), valid);
}

VAXON_DEVICES_TEST_MAIN(TestBattery)
#include "tst_battery.moc"
