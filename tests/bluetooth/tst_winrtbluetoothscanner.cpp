/*
 * Tests the WinRT back end, reached through the BluetoothScanner facade, against a simulated
 * radio. It covers watcher configuration, the signal-strength sampling gate, decoding of
 * advertisements for the observer, which devices are dropped, log levels for repeated
 * advertisements, the life-cycle of a scan, ensure, address texts and default pairing.
 * initTestCase routes all spdlog output into one LogCapture for the whole run. init clears that
 * capture and builds a fresh world, facade and observer, so log counts and reports belong to the
 * current test only. A scan runs as ensure then discover, and the observer collects advertisements
 * by name, ensure answers and scan ends.
 */
#include "logcapture.h"
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/winrtbluetoothscanner.h"
#include "devices/simulatedadvertisementwatcher.h"
#include "scannertestobserver.h"

#include <QtTest>

#include <spdlog/spdlog.h>

#include <memory>

using vaxon::sim::VirtualDevice;
using vaxon::sim::VirtualRing;
using vaxon::sim::VirtualStick;
using vaxon::sim::VirtualRecoveryRing;

namespace {

// The services the ring's advertisement is expected to list, in this order.
const QBluetoothUuid kDravik(QStringLiteral("ad34b93b-4a63-4179-b109-af48bf101001"));
const QBluetoothUuid kFido(QStringLiteral("0000fffd-0000-1000-8000-00805f9b34fb"));

// Owner for the back end that defaultPairing creates directly; its platform hooks do nothing.
class PlainScanner : public Scanner
{
public:
    bool isBluetoothAuthorized() override { return true; }
    void ensure() override {}
    void discover(std::optional<vaxon::Address>) override {}
    void discoverCancel() override {}
};

// The simulated platform, keeping a look at the watcher it made last.
class RecordingPlatform : public vaxon::sim::SimulatedBluetoothPlatform
{
public:
    using SimulatedBluetoothPlatform::SimulatedBluetoothPlatform;
    // Passes the watcher on unchanged and keeps a non-owning pointer to it, which dangles once
    // whoever holds the unique_ptr destroys it. The dynamic_cast leaves the pointer null if the
    // base platform made some other kind of watcher.
    std::unique_ptr<vaxon::platform::AdvertisementWatcher> createAdvertisementWatcher() override
    {
        auto watcher = SimulatedBluetoothPlatform::createAdvertisementWatcher();
        created = dynamic_cast<vaxon::sim::SimulatedAdvertisementWatcher *>(watcher.get());
        return watcher;
    }
    vaxon::sim::SimulatedAdvertisementWatcher *created = nullptr;
};

} // namespace

class TestWinRtBluetoothScanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void watcherSetUp();
    void signalStrengthSampling_data();
    void signalStrengthSampling();
    void ringReachesObserverDecoded();
    void devicesOnTheAir_data();
    void devicesOnTheAir();
    void repeatedAdvertisementLogsAtDebugLevel();
    void emptyCompanyEntryWithRingService_data();
    void emptyCompanyEntryWithRingService();
    void scanEndsAfterTimeout();
    void scanEndsWhenWatcherStopsByItself();
    void discoverTwiceKeepsOneScan();
    void cancelWhileIdleSaysNothing();
    void watcherFailures();
    void ensureAnswersOnce_data();
    void ensureAnswersOnce();
    void addressTexts_data();
    void addressTexts();
    void defaultPairing_data();
    void defaultPairing();

private:
    // How often "<level> <text>" was logged since the test began.
    int logged(const QString &line);

    // A shared_ptr because the spdlog logger holds its sinks that way; the logger and the test
    // share the capture for the whole run.
    std::shared_ptr<LogCapture> m_capture;
    std::unique_ptr<SimulatedWorld> m_world;
    std::unique_ptr<BluetoothScanner> m_facade;
    std::unique_ptr<ScannerTestObserver> m_observer;
};

void TestWinRtBluetoothScanner::initTestCase()
{
    // Set once, before any thread of the simulated radio logs.
    m_capture = std::make_shared<LogCapture>();
    // Trace level keeps debug lines alongside info and warning. Installing it as the default
    // logger sends anything logged through spdlog's default functions into the capture.
    auto logger = std::make_shared<spdlog::logger>("test", m_capture);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

// Rebuilds each captured entry as spdlog's level name, a space and the text, and counts exact
// matches. For example, an info entry "YES Dravik ADDED" becomes "info YES Dravik ADDED", and
// warnings appear under the name warning.
int TestWinRtBluetoothScanner::logged(const QString &line)
{
    int count = 0;
    for (const auto &entry : m_capture->lines()) {
        const auto level = spdlog::level::to_string_view(entry.level);
        count += QString::fromStdString(std::string(level.data(), level.size()) + ' ' + entry.text) == line ? 1 : 0;
    }
    return count;
}

// Clearing the capture starts counts at zero for each test. A 20 ms advertising interval makes
// several rounds from each device arrive within a QTRY wait.
void TestWinRtBluetoothScanner::init()
{
    m_capture->clear();
    m_world = std::make_unique<SimulatedWorld>();
    m_world->radio.setAdvertisingInterval(20);
    m_facade = std::make_unique<BluetoothScanner>();
    m_observer = std::make_unique<ScannerTestObserver>();
    m_facade->setScannerObserver(m_observer.get());
}

// The facade goes first, since it holds the observer pointer and watches the world's radio; the
// world goes last.
void TestWinRtBluetoothScanner::cleanup()
{
    m_facade.reset();
    m_observer.reset();
    m_world.reset();
}

// The inner scope destroys the facade, and its watcher, before the local platform. Reinstalling
// the world's platform right after ensure keeps later code from using the local one once it is
// gone. The expected filter is: in range from -70 dBm, out of range below -75 dBm for 2000 ms,
// sampled every 200 ms.
void TestWinRtBluetoothScanner::watcherSetUp()
{
    RecordingPlatform platform(m_world->radio);
    vaxon::platform::BluetoothPlatform::install(&platform);
    {
        BluetoothScanner facade;
        facade.ensure();
        vaxon::platform::BluetoothPlatform::install(&m_world->platform);
        QVERIFY(platform.created);
        // Active scanning, so that scan responses with the names arrive.
        QCOMPARE(platform.created->scanningMode(), vaxon::platform::ScanningMode::Active);
        const auto filter = platform.created->signalStrengthFilter();
        QCOMPARE(filter.inRangeThresholdInDBm, std::optional<qint16>(-70));
        QCOMPARE(filter.outOfRangeThresholdInDBm, std::optional<qint16>(-75));
        QCOMPARE(filter.outOfRangeTimeout, std::chrono::milliseconds(2000));
        QCOMPARE(filter.samplingInterval, std::chrono::milliseconds(200));
    }
}

// With a 200 ms interval, an event passes only if 200 ms have gone by since the last admitted one.
// So 0 passes, 100 and 199 fail, 200 passes, 300 is only 100 after it and fails, and 450 is 250
// after it and passes. An interval of 0 admits every event.
void TestWinRtBluetoothScanner::signalStrengthSampling_data()
{
    // Events of one device in range, at these milliseconds, and whether each
    // is reported.
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<bool>>("reported");
    QTest::newRow("sampled every 200 ms") << 200 << QList<int>{0, 100, 199, 200, 300, 450}
                                          << QList<bool>{true, false, false, true, false, true};
    QTest::newRow("no interval: every event") << 0 << QList<int>{0, 100, 199, 200}
                                              << QList<bool>{true, true, true, true};
}

// The -80 dBm event is below both thresholds, so it is refused and opens no sample window; that is
// why the first in-range event at 0 ms still passes. Devices are sampled separately, so device 2
// passes at the last time even though device 1 was just admitted.
void TestWinRtBluetoothScanner::signalStrengthSampling()
{
    QFETCH(int, interval);
    QFETCH(QList<int>, times);
    QFETCH(QList<bool>, reported);
    vaxon::platform::SignalStrengthGate gate;
    vaxon::platform::SignalStrengthFilter filter;
    filter.inRangeThresholdInDBm = -70;
    filter.outOfRangeThresholdInDBm = -75;
    filter.outOfRangeTimeout = std::chrono::seconds(2);
    filter.samplingInterval = std::chrono::milliseconds(interval);
    gate.setFilter(filter);
    const auto t0 = std::chrono::steady_clock::time_point{};
    QVERIFY(!gate.admit(1, -80, t0 - std::chrono::milliseconds(50))); // too weak: takes no sample
    for (qsizetype i = 0; i < times.size(); ++i) {
        const auto at = t0 + std::chrono::milliseconds(times[i]);
        QVERIFY2(gate.admit(1, -60, at) == reported[i], qPrintable(QString::number(times[i])));
    }
    // Each device is sampled on its own.
    QVERIFY(gate.admit(2, -60, t0 + std::chrono::milliseconds(times.last())));
}

// A finger on the sensor plus a tap brings the ring to type 0. The report must carry every field
// decoded from the 7 bytes of company data, the raw bytes themselves, the colon-separated address
// and both ring services. Its address must also keep a device info with the Low Energy
// configuration and the same company data.
void TestWinRtBluetoothScanner::ringReachesObserverDecoded()
{
    auto *ring = m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00AB0001ull);
    ring->setFingerOnSensor(true);
    ring->tap(); // set up and authenticated: type 0
    QCOMPARE(ring->advertisedType(), Advertisement::Type::RegisteredAndAuthenticated);
    QCOMPARE(ring->batteryLevel(), 85);

    m_facade->ensure();
    m_facade->discover(std::nullopt);
    QTRY_VERIFY(!m_observer->found(QStringLiteral("XJ3-0001")).isEmpty());

    const Advertisement ad = m_observer->found(QStringLiteral("XJ3-0001")).first();
    QCOMPARE(ad.type(), Advertisement::Type::RegisteredAndAuthenticated);
    QCOMPARE(ad.batteryLevel(), 85);
    QCOMPARE(ad.xjVersion(), 3);
    QCOMPARE(ad.firmwareVersion(), 123);
    QCOMPARE(ad.bootloaderVersion(), 123);
    QCOMPARE(ad.fidoVersion(), 29);
    QCOMPARE(ad.manufacturerData(), ring->manufacturerData());
    QCOMPARE(ad.manufacturerData().size(), 7);
    QCOMPARE(ad.address(), QStringLiteral("C0:FE:00:AB:00:01"));
    QCOMPARE(ad.getAddress().displayName(), QStringLiteral("0001"));
    QCOMPARE(ad.discoveredServices(), (QList<QBluetoothUuid>{kDravik, kFido}));
    QCOMPARE(ad.getAddress().deviceInfo().coreConfigurations(), QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    QCOMPARE(ad.getAddress().deviceInfo().manufacturerData(Advertisement::kCompanyId), ring->manufacturerData());
}

// type -1 means never reported. battery is -1 where only the ring service decides the type and no
// level is decoded. logLine, when set, must appear in the log.
void TestWinRtBluetoothScanner::devicesOnTheAir_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type"); // -1: never reported
    QTest::addColumn<int>("battery");
    QTest::addColumn<QString>("logLine"); // a line the scanner logs for this device, if any
    QTest::newRow("stick on the charger") << "stick" << "QLN-0001" << 4 << 85 << QString();
    QTest::newRow("ring in recovery mode, no company data") << "recovery" << "xj3-recovery" << -1 << 0 << QString();
    QTest::newRow("ring in recovery mode with its mark") << "recoverydata" << "xj3-recovery" << 254 << 83 << QString();
    QTest::newRow("ring with the old layout") << "old" << "XJ3-0002" << 3 << 83 << QString();
    QTest::newRow("ring not set up") << "fresh" << "XJ3-0003" << 5 << 85 << QString();
    QTest::newRow("another company") << "foreign" << "XJ3-0004" << -1 << 0 << QString();
    QTest::newRow("another company, but the ring service") << "foreignservice" << "XJ3-0009" << 0 << -1 << QString();
    QTest::newRow("too weak to be in range") << "weak" << "XJ3-0005" << -1 << 0 << QString();
    QTest::newRow("cached entry, RSSI 0") << "cached" << "XJ3-0006" << -1 << 0 << "info WinRT: Ignoring empty device name and/or cached device (RSSI 0): XJ3-0006";
    QTest::newRow("no name") << "nameless" << "" << -1 << 0 << "info WinRT: Ignoring empty device name and/or cached device (RSSI 0): <empty>";
    QTest::newRow("oversized data decoded from its first 7 bytes") << "oversized" << "XJ3-0007" << 0 << 85 << QString();
    QTest::newRow("one byte of data and the ring service") << "onebyte" << "XJ3-0008" << 0 << -1 << "info WinRT: Emitting advertisement for XJ3-0008 (MSD bytes: 1, hasDravikService: true)";
}

// Each row adds one device plus a beacon ring that is always reported. Waiting for three beacon
// reports means several advertising rounds went by, and flushAir with processEvents then delivers
// anything still in flight. A device missing from the reports was therefore dropped, not just
// unheard.
void TestWinRtBluetoothScanner::devicesOnTheAir()
{
    QFETCH(QString, setup);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(int, battery);
    QFETCH(QString, logLine);
    auto &radio = m_world->radio;
    VirtualDevice *device = nullptr;
    if (setup == QLatin1String("stick")) {
        device = radio.addDevice<VirtualStick>(name, 0xC0FE00000001ull);
        device->setOnCharger(true);
    } else if (setup.startsWith(QLatin1String("recovery"))) {
        // Both recovery rows use this device; only recoverydata makes it advertise company data.
        device = radio.addDevice<VirtualRecoveryRing>(0xC0FE00000002ull);
        device->setRecoveryAdvertisesData(setup == QLatin1String("recoverydata"));
    } else {
        device = radio.addDevice<VirtualRing>(name, 0xC0FE00000003ull);
        if (setup == QLatin1String("old")) {
            device->setLayout(VirtualDevice::Layout::Old);
        } else if (setup == QLatin1String("fresh")) {
            device->setSetUp(false);
        } else if (setup == QLatin1String("foreign")) {
            device->setCompanyId(0x004C); // and none of our services
            device->setAdvertisedServicesOverride(QList<QBluetoothUuid>{QBluetoothUuid(quint16(0x180F))});
        } else if (setup == QLatin1String("foreignservice")) {
            device->setCompanyId(0x004C);
        } else if (setup == QLatin1String("weak")) {
            // -80 dBm is under the -70 dBm in-range threshold, so this ring never counts as in
            // range.
            device->setRssi(-80);
        } else if (setup == QLatin1String("cached")) {
            // An RSSI of 0 marks a cached entry, which is ignored with the log line the row
            // expects.
            device->setRssi(0);
        } else if (setup == QLatin1String("oversized")) {
            QByteArray data = QByteArray::fromHex("00005512312329");
            // Seven valid bytes followed by 200 filler bytes; only the first seven are decoded.
            data.append(200, '\xEE');
            device->setManufacturerDataOverride(data);
        } else if (setup == QLatin1String("onebyte")) {
            device->setManufacturerDataOverride(QByteArray(1, '\x55'));
        }
    }
    // A device that is always reported, so the scan is known to have run.
    radio.addDevice<VirtualRing>(QStringLiteral("XJ3-BEACON"), 0xC0FE0000FFFFull);

    m_facade->ensure();
    m_facade->discover(std::nullopt);
    // Comparing a bool lets the count grow past 3 and still end the wait.
    QTRY_COMPARE(m_observer->found(QStringLiteral("XJ3-BEACON")).size() >= 3, true);
    m_world->radio.flushAir();
    QCoreApplication::processEvents();

    // A boot loader that advertises only the recovery service, without company
    // data or the ring service, is not reported by this back end.
    if (!logLine.isEmpty())
        QVERIFY2(logged(logLine) > 0, qPrintable(logLine));
    const auto found = m_observer->found(name);
    if (type < 0) {
        QVERIFY(found.isEmpty());
        return;
    }
    QVERIFY(!found.isEmpty());
    QCOMPARE(int(found.first().type()), type);
    QCOMPARE(found.first().batteryLevel(), battery);
    QCOMPARE(found.first().xjVersion(), 3);
}

void TestWinRtBluetoothScanner::repeatedAdvertisementLogsAtDebugLevel()
{
    // A paired ring advertises the same thing again and again: its lines are
    // news once, and again only when the advertisement changes. Every
    // advertisement still reaches the observer.
    auto *ring = m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    // Each line is expected once at info level and then at debug level for repeats. The battery
    // change below alters the advertisement and brings a second info line.
    const QString emitted =
        QStringLiteral("WinRT: Emitting advertisement for XJ3-0001 (MSD bytes: 7, hasDravikService: true)");
    m_facade->ensure();
    m_facade->discover(std::nullopt);
    QTRY_VERIFY(m_observer->found(QStringLiteral("XJ3-0001")).size() >= 3);
    for (const QString &text : {emitted, QStringLiteral("YES Dravik ADDED")}) {
        QCOMPARE(logged(QStringLiteral("info ") + text), 1);
        QVERIFY(logged(QStringLiteral("debug ") + text) >= 2);
    }

    ring->setBatteryLevel(40);
    QTRY_COMPARE(m_observer->found(QStringLiteral("XJ3-0001")).last().batteryLevel(), 40);
    QCOMPARE(logged(QStringLiteral("info ") + emitted), 2);
}

void TestWinRtBluetoothScanner::emptyCompanyEntryWithRingService_data()
{
    QTest::addColumn<bool>("secondEntry");
    QTest::newRow("only an empty entry: type 0 from the ring service") << false;
    QTest::newRow("an empty entry, then one with data: the second is used") << true;
}

// The ring's own company entry is emptied. With only that empty entry, the type comes from the
// ring service, with no data and battery -1. When a second entry under the same company id carries
// data, that entry is decoded instead, giving the on-charger type and level 85.
void TestWinRtBluetoothScanner::emptyCompanyEntryWithRingService()
{
    QFETCH(bool, secondEntry);
    auto *ring = m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    ring->setOnCharger(true);
    const QByteArray data = ring->manufacturerData();
    ring->setManufacturerDataOverride(QByteArray());
    if (secondEntry)
        ring->setExtraManufacturerEntries({{Advertisement::kCompanyId, data}});
    m_facade->ensure();
    m_facade->discover(std::nullopt);
    QTRY_VERIFY(!m_observer->found(QStringLiteral("XJ3-0001")).isEmpty());
    const Advertisement ad = m_observer->found(QStringLiteral("XJ3-0001")).first();
    if (secondEntry) {
        QCOMPARE(ad.type(), Advertisement::Type::RegisteredShore);
        QCOMPARE(ad.manufacturerData(), data);
        QCOMPARE(ad.batteryLevel(), 85);
    } else {
        QCOMPARE(ad.type(), Advertisement::Type::RegisteredAndAuthenticated);
        QVERIFY(ad.manufacturerData().isEmpty());
        QCOMPARE(ad.batteryLevel(), -1);
    }
}

// The back end's scanTimer, found through the facade, starts at 30000 ms on discover. Shortened to
// 150 ms, it ends the scan and stops itself, and the end reaches the observer as a last report of
// type None with an empty address.
void TestWinRtBluetoothScanner::scanEndsAfterTimeout()
{
    m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    m_facade->ensure();
    auto *impl = m_facade->findChild<WinRtBluetoothScanner *>();
    QVERIFY(impl);
    auto *scanTimer = impl->findChild<QTimer *>(QStringLiteral("scanTimer"));
    QVERIFY(scanTimer);
    QCOMPARE(scanTimer->interval(), 30000);
    scanTimer->setInterval(150);
    m_facade->discover(std::nullopt);
    QVERIFY(scanTimer->isActive());
    QTRY_COMPARE(m_observer->scanEnds(), 1);
    QVERIFY(!scanTimer->isActive());
    QCOMPARE(m_observer->discovered.last().type(), Advertisement::Type::None);
    QVERIFY(m_observer->discovered.last().getAddress().isEmpty());
    // Nothing more arrives after the end, and no second end.
    const auto count = m_observer->discovered.size();
    QTest::qWait(150);
    QCOMPARE(m_observer->discovered.size(), count);
}

// When the watcher stops unasked, the end is reported once, the time-out stops, and the scanner
// returns to idle, so the next discover starts a new scan. Clearing discovered also resets
// scanEnds, so the end after power-off is again counted as 1.
void TestWinRtBluetoothScanner::scanEndsWhenWatcherStopsByItself()
{
    m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    m_facade->ensure();
    m_facade->discover(std::nullopt);
    QTRY_VERIFY(!m_observer->found(QStringLiteral("XJ3-0001")).isEmpty());
    auto *scanTimer = m_facade->findChild<QTimer *>(QStringLiteral("scanTimer"));
    QVERIFY(scanTimer && scanTimer->isActive());
    m_world->radio.stopWatchersUnasked();
    QTRY_COMPARE(m_observer->scanEnds(), 1);
    // The scan is over: its time-out no longer runs.
    QVERIFY(!scanTimer->isActive());
    // The scanner knows it is no longer scanning: a new discover starts again.
    m_observer->discovered.clear();
    m_facade->discover(std::nullopt);
    QTRY_VERIFY(!m_observer->found(QStringLiteral("XJ3-0001")).isEmpty());
    // Switching the adapter off ends a scan as well.
    m_world->radio.setHostMode(QBluetoothLocalDevice::HostPoweredOff);
    QTRY_COMPARE(m_observer->scanEnds(), 1);
    QVERIFY(!scanTimer->isActive());
}

// A second discover while scanning only logs a warning. After 500 ms of a 2000 ms time-out about
// 1500 ms remain, and the 1800 ms bound fails if the timer had been restarted.
void TestWinRtBluetoothScanner::discoverTwiceKeepsOneScan()
{
    m_facade->ensure();
    auto *scanTimer = m_facade->findChild<QTimer *>(QStringLiteral("scanTimer"));
    QVERIFY(scanTimer);
    scanTimer->setInterval(2000);
    m_facade->discover(std::nullopt);
    QTest::qWait(500);
    m_facade->discover(std::nullopt); // does not restart the time-out
    QCOMPARE(logged(QStringLiteral("warning WinRtBluetoothScanner: Scan already running")), 1);
    QVERIFY(scanTimer->isActive());
    QVERIFY2(scanTimer->remainingTime() <= 1800, qPrintable(QString::number(scanTimer->remainingTime())));
    m_facade->discoverCancel();
    QTRY_COMPARE(m_observer->scanEnds(), 1);
}

// Cancelling with no scan running logs a warning and reports no scan end.
void TestWinRtBluetoothScanner::cancelWhileIdleSaysNothing()
{
    m_facade->ensure();
    m_facade->discoverCancel();
    QCOMPARE(logged(QStringLiteral("warning WinRtBluetoothScanner: Scan not running")), 1);
    QTest::qWait(50);
    QCOMPARE(m_observer->scanEnds(), 0);
}

// A failed start leaves the time-out off, and the next discover starts normally. A failed stop
// keeps the scan and its time-out running with no end reported; restarting the timer at 50 ms lets
// the time-out stop the watcher again, and that end is reported once.
void TestWinRtBluetoothScanner::watcherFailures()
{
    m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    m_facade->ensure();
    auto *scanTimer = m_facade->findChild<QTimer *>(QStringLiteral("scanTimer"));

    // A refused start leaves the scanner idle; the next discover works.
    m_world->radio.setWatcherStartFailure(QStringLiteral("The device is not ready for use."));
    m_facade->discover(std::nullopt);
    QVERIFY(!scanTimer->isActive());
    m_facade->discover(std::nullopt);
    QVERIFY(scanTimer->isActive());

    // A refused stop keeps scanning and the time-out; the time-out retries.
    m_world->radio.setWatcherStopFailure(QStringLiteral("Element not found."));
    m_facade->discoverCancel();
    QVERIFY(scanTimer->isActive());
    QTest::qWait(50);
    QCOMPARE(m_observer->scanEnds(), 0);
    scanTimer->setInterval(50);
    scanTimer->start();
    QTRY_COMPARE(m_observer->scanEnds(), 1);
}

void TestWinRtBluetoothScanner::ensureAnswersOnce_data()
{
    QTest::addColumn<bool>("powered");
    QTest::newRow("radio on") << true;
    QTest::newRow("radio off") << false;
}

// Two ensure calls create one back end, log the warning once, and give exactly one answer equal to
// the radio's power state. The 150 ms wait shows no late second answer, and the radio is left as
// it was.
void TestWinRtBluetoothScanner::ensureAnswersOnce()
{
    QFETCH(bool, powered);
    if (!powered)
        m_world->radio.setHostMode(QBluetoothLocalDevice::HostPoweredOff);
    m_facade->ensure();
    m_facade->ensure();
    QCOMPARE(logged(QStringLiteral("warning     WinRtBluetoothScanner = true, will not attempt to turn on the radio")), 1);
    QTRY_COMPARE(m_observer->ensured.size(), 1);
    QCOMPARE(m_observer->ensured.first(), powered);
    QTest::qWait(150);
    QCOMPARE(m_observer->ensured.size(), 1);
    QCOMPARE(m_facade->findChildren<WinRtBluetoothScanner *>().size(), 1);
    // The scanner never switches the radio on by itself.
    QCOMPARE(m_world->radio.isPoweredOn(), powered);
}

// text is the address as upper-case hex pairs joined by colons, with leading zeros kept. id is the
// prefix followed by the twelve hex digits, a hyphen and the same twelve digits again.
void TestWinRtBluetoothScanner::addressTexts_data()
{
    QTest::addColumn<quint64>("address");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    QTest::newRow("zeros kept") << quint64(0xC0FE00AB0001ull) << "C0:FE:00:AB:00:01"
                                << "BluetoothLE#BluetoothLE:C0FE00AB0001-C0FE00AB0001";
    QTest::newRow("letters upper case") << quint64(0xC0FE12345678ull) << "C0:FE:12:34:56:78"
                                        << "BluetoothLE#BluetoothLE:C0FE12345678-C0FE12345678";
}

// A null QBluetoothAddress converts to an empty id.
void TestWinRtBluetoothScanner::addressTexts()
{
    QFETCH(quint64, address);
    QFETCH(QString, text);
    auto *ring = m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), address);
    ring->setFingerOnSensor(true);
    m_facade->ensure();
    m_facade->discover(std::nullopt);
    QTRY_VERIFY(!m_observer->found(QStringLiteral("XJ3-0001")).isEmpty());
    QCOMPARE(m_observer->found(QStringLiteral("XJ3-0001")).first().address(), text);
    QTEST(QString::fromStdWString(WinRtBluetoothScanner::convertAddressToWinRtId(QBluetoothAddress(address))), "id");
    QVERIFY(WinRtBluetoothScanner::convertAddressToWinRtId(QBluetoothAddress()).empty());
}

void TestWinRtBluetoothScanner::defaultPairing_data()
{
    QTest::addColumn<bool>("bonded");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("new device pairs") << false << true;
    // The system reports AlreadyPaired, which this path counts as a failure;
    // the existing bond is left alone.
    QTest::newRow("already paired") << true << false;
}

// On the WinRT path, a new ring pairs and done gets no error. A ring that is already bonded gets
// PairingError but keeps its bond, so the ring is bonded after either row. Unpairing then clears
// the bond and calls done once.
void TestWinRtBluetoothScanner::defaultPairing()
{
    QFETCH(bool, bonded);
    QFETCH(bool, succeeds);
    auto *ring = m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    ring->setBonded(bonded);
    PlainScanner owner;
    WinRtBluetoothScanner scanner(&owner);
    QVERIFY(WinRtBluetoothScanner::shouldUseWinRtPairing());
    int calls = 0;
    std::optional<Error> result;
    scanner.requestBluetoothPairing(ring->bluetoothAddress(), [&](const std::optional<Error> &error) {
        ++calls;
        result = error;
    });
    QTRY_COMPARE(calls, 1);
    QCOMPARE(!result.has_value(), succeeds);
    if (result)
        QCOMPARE(result->errorCode(), VaxonError::PairingError);
    QVERIFY(ring->isBonded());

    // Unpairing goes through the adapter.
    int unpaired = 0;
    scanner.removeBluetoothPairing(ring->bluetoothAddress(), [&] { ++unpaired; });
    QTRY_COMPARE(unpaired, 1);
    QVERIFY(!ring->isBonded());
}

QTEST_MAIN(TestWinRtBluetoothScanner)
#include "tst_winrtbluetoothscanner.moc"
