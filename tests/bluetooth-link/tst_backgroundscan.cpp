// The background scan against the virtual radio: advertisements of the named
// device only, passive listening, the 30-second expiry and stopping. Events
// arrive on the radio's air thread.

#include "bluetooth/backgroundbluetoothscan.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/virtualradio.h"
#include "logcapture.h"

#include <QTest>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <atomic>
#include <memory>
#include <thread>

using vaxon::sim::VirtualRing;

namespace {

// A watcher whose events come from a plain thread of its own, in a tight loop
// and without any other synchronisation with the GUI thread, so that
// ThreadSanitizer sees every access the scan shares between the two. The
// Stopped event of a burst follows once the GUI thread has said it is done
// changing the filter (m_guiDone), so no start races with it.
class ThreadedWatcher : public vaxon::platform::AdvertisementWatcher
{
public:
    ~ThreadedWatcher() override { stop(); }
    void setSignalStrengthFilter(const vaxon::platform::SignalStrengthFilter &) override { }
    void setScanningMode(vaxon::platform::ScanningMode) override { }
    void start() override
    {
        // The scan may restart a watcher that stopped by itself: wait for the
        // finished run first, as a system watcher would (a run waits for
        // m_guiDone only before its Stopped event, and the scan starts the
        // watcher only when it is not scanning, that is after that event).
        if (m_thread.joinable())
            m_thread.join();
        m_stopRequested = false;
        m_done = false;
        m_thread = std::thread([this] {
            vaxon::platform::ReceivedAdvertisement other;
            other.localName = QStringLiteral("XJ3-0002");
            other.manufacturerData = { { 0x083D, QByteArray::fromHex("00005512300123") } };
            for (int i = 0; i < 20000 && !m_stopRequested; ++i)
                raiseReceived(other);
            while (!m_guiDone && !m_stopRequested)
                std::this_thread::yield();
            raiseStopped();
            m_done = true;
        });
    }
    void stop() override
    {
        m_stopRequested = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> m_guiDone { false };
    std::atomic<bool> m_done { false };

private:
    std::thread m_thread;
    std::atomic<bool> m_stopRequested { false };
};

class ThreadedPlatform : public vaxon::sim::SimulatedBluetoothPlatform
{
public:
    using SimulatedBluetoothPlatform::SimulatedBluetoothPlatform;
    std::unique_ptr<vaxon::platform::AdvertisementWatcher> createAdvertisementWatcher() override
    {
        auto watcher = std::make_unique<ThreadedWatcher>();
        last = watcher.get();
        return watcher;
    }
    ThreadedWatcher *last = nullptr;
};

// A watcher whose events the test raises itself, on its own thread.
class ScriptedWatcher : public vaxon::platform::AdvertisementWatcher
{
public:
    void setSignalStrengthFilter(const vaxon::platform::SignalStrengthFilter &) override { }
    void setScanningMode(vaxon::platform::ScanningMode) override { }
    void start() override { }
    void stop() override { }
    void send(const vaxon::platform::ReceivedAdvertisement &advertisement) { raiseReceived(advertisement); }
};

class ScriptedPlatform : public vaxon::sim::SimulatedBluetoothPlatform
{
public:
    using SimulatedBluetoothPlatform::SimulatedBluetoothPlatform;
    std::unique_ptr<vaxon::platform::AdvertisementWatcher> createAdvertisementWatcher() override
    {
        auto watcher = std::make_unique<ScriptedWatcher>();
        last = watcher.get();
        return watcher;
    }
    ScriptedWatcher *last = nullptr;
};

} // namespace

class TestBackgroundScan : public QObject
{
    Q_OBJECT

    std::unique_ptr<vaxon::sim::VirtualRadio> radio;
    std::unique_ptr<vaxon::sim::SimulatedBluetoothPlatform> platform;
    std::unique_ptr<QObject> owner;
    BackgroundBluetoothScan *scan = nullptr;
    QList<Advertisement> found; // filled on the test's (GUI) thread

    const QBluetoothUuid ringService { QStringLiteral("ad34b93b-4a63-4179-b109-af48bf101001") };

    QStringList foundNames() const
    {
        QStringList names;
        for (const Advertisement &advertisement : found)
            names << advertisement.getAddress().name();
        names.removeDuplicates();
        names.sort();
        return names;
    }

    // Puts every device on the air once, waits until the air thread has
    // delivered the round, then lets the queued reports arrive.
    void airRound()
    {
        radio->advertiseOnce();
        radio->flushAir();
        QTest::qWait(20);
    }

    std::shared_ptr<LogCapture> capture;

    // How often `text` was logged at `level` since the test began.
    int logged(spdlog::level::level_enum level, const std::string &text)
    {
        int count = 0;
        for (const auto &line : capture->lines())
            count += line.level == level && line.text == text ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        // Set once, before any thread of the virtual radio logs.
        capture = std::make_shared<LogCapture>();
        auto logger = std::make_shared<spdlog::logger>("test", capture);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }

    void init()
    {
        radio = std::make_unique<vaxon::sim::VirtualRadio>();
        radio->setAdvertisingInterval(0);
        platform = std::make_unique<vaxon::sim::SimulatedBluetoothPlatform>(*radio);
        vaxon::platform::BluetoothPlatform::install(platform.get());
        radio->addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
        radio->addDevice<VirtualRing>(QStringLiteral("XJ3-0002"), 0xC0FE00000002ull);
        owner = std::make_unique<QObject>();
        scan = BackgroundBluetoothScan::create(owner.get());
        found.clear();
        // The receiver lives on this thread: the signal from the air thread is queued.
        connect(scan, &BackgroundBluetoothScan::advertisementFound, this,
            [this](const Advertisement &advertisement) { found << advertisement; });
    }

    void cleanup()
    {
        // Nothing on the air while the scan and the radio go away.
        radio->setAdvertisingInterval(0);
        QTest::qWait(10);
        owner.reset();
        vaxon::platform::BluetoothPlatform::install(nullptr);
        platform.reset();
        radio.reset();
    }

    void reportsTheNamedDeviceOnly()
    {
        scan->startScan(QStringLiteral("XJ3-0001"), ringService);
        QVERIFY(scan->isScanActive());
        airRound();
        QCOMPARE(foundNames(), QStringList { "XJ3-0001" });
        const Advertisement &advertisement = found.first();
        QCOMPARE(advertisement.type(), Advertisement::Type(0));
        // The advertiser's address comes along, so a receiver can connect.
        QCOMPARE(advertisement.getAddress().deviceInfo().address(), QBluetoothAddress(0xC0FE00000001ull));
        QCOMPARE(advertisement.batteryLevel(), 85);
        QCOMPARE(advertisement.discoveredServices(), QList<QBluetoothUuid> { ringService });
    }

    void repeatedAdvertisementLogsAtDebugLevel()
    {
        // A paired ring near advertises the same thing again and again: its
        // line is news once, and again when the advertisement changes. Every
        // advertisement still reaches the receiver. The events come from a
        // scripted watcher on this thread, past any signal-strength sampling.
        owner.reset();
        ScriptedPlatform scripted(*radio);
        vaxon::platform::BluetoothPlatform::install(&scripted);
        {
            QObject scanOwner;
            BackgroundBluetoothScan *scriptedScan = BackgroundBluetoothScan::create(&scanOwner);
            QList<int> batteries;
            connect(scriptedScan, &BackgroundBluetoothScan::advertisementFound, this,
                [&](const Advertisement &advertisement) { batteries << advertisement.batteryLevel(); });
            scriptedScan->startScan(QStringLiteral("XJ3-0001"), ringService);
            QVERIFY(scripted.last);
            capture->clear();

            vaxon::platform::ReceivedAdvertisement ring;
            ring.localName = QStringLiteral("XJ3-0001");
            ring.bluetoothAddress = 0xC0FE00000001ull;
            ring.manufacturerData = { { 0x083D, QByteArray::fromHex("00005512300123") } };
            for (int i = 0; i < 3; ++i)
                scripted.last->send(ring);
            const std::string emitted = "BackgroundBluetoothScanWinRT: Emitting advertisement for device: XJ3-0001";
            QCOMPARE(logged(spdlog::level::info, emitted), 1);
            QCOMPARE(logged(spdlog::level::debug, emitted), 2);

            ring.manufacturerData = { { 0x083D, QByteArray::fromHex("00002812300123") } };
            scripted.last->send(ring);
            QCOMPARE(logged(spdlog::level::info, emitted), 2);
            QCOMPARE(batteries, (QList<int> { 85, 85, 85, 40 }));
        }
        vaxon::platform::BluetoothPlatform::install(platform.get());
    }

    void nameFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("any name") << QString() << QStringList { "XJ3-0001", "XJ3-0002" };
        QTest::newRow("letter case differs") << QStringLiteral("xj3-0001") << QStringList {};
        QTest::newRow("unknown device") << QStringLiteral("XJ3-9999") << QStringList {};
    }
    void nameFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        scan->startScan(filter, ringService);
        airRound();
        QCOMPARE(foundNames(), expected);
    }

    void ringServiceAloneIsEnough()
    {
        auto *other = radio->addDevice<VirtualRing>(QStringLiteral("OTHER-1"), 0xC0FE00000003ull);
        other->setCompanyId(0x004C);
        scan->startScan(QStringLiteral("OTHER-1"), ringService);
        airRound();
        // It still advertises the ring service, so it passes; without it, it does not.
        QCOMPARE(foundNames(), QStringList { "OTHER-1" });
        QCOMPARE(found.first().manufacturerData(), QByteArray());

        found.clear();
        other->setAdvertisedServicesOverride(QList<QBluetoothUuid> {});
        airRound();
        QVERIFY(found.isEmpty());
    }

    void oneByteOfCompanyDataIsEnough()
    {
        auto *ring = static_cast<VirtualRing *>(radio->deviceNamed(QStringLiteral("XJ3-0001")));
        ring->setManufacturerDataOverride(QByteArray(1, char(0x05)));
        scan->startScan(QStringLiteral("XJ3-0001"), ringService);
        airRound();
        QCOMPARE(foundNames(), QStringList { "XJ3-0001" });
        QCOMPARE(found.first().manufacturerData(), QByteArray(1, char(0x05)));
        QCOMPARE(found.first().type(), Advertisement::Type(0));
    }

    void expiryClearsActiveButReportsGoOn()
    {
        QTimer *expiry = scan->findChild<QTimer *>(QStringLiteral("BackgroundScanTimer"));
        QVERIFY(expiry);
        QCOMPARE(expiry->interval(), 30000);
        expiry->setInterval(50);
        bool completed = false;
        scan->startScan(QStringLiteral("XJ3-0001"), ringService);
        QTRY_VERIFY(!scan->isScanActive());
        airRound();
        QCOMPARE(foundNames(), QStringList { "XJ3-0001" });
        scan->stopScan([&] { completed = true; });
        QVERIFY(completed);
    }

    void stopWhenNotRunningCallsCompletionAtOnce()
    {
        int completions = 0;
        scan->stopScan([&] { ++completions; });
        QCOMPARE(completions, 1);
        scan->startScan(QString(), ringService);
        scan->stopScan([&] { ++completions; });
        scan->stopScan([&] { ++completions; });
        QCOMPARE(completions, 3);
        airRound();
        QVERIFY(found.isEmpty());
    }

    void systemStopsTheWatcher()
    {
        scan->startScan(QString(), ringService);
        radio->stopWatchersUnasked();
        QTRY_VERIFY(!scan->isScanActive());
    }

    void startFailureLeavesNoScan()
    {
        radio->setWatcherStartFailure(QStringLiteral("The device is not ready"));
        scan->startScan(QString(), ringService);
        airRound();
        QVERIFY(found.isEmpty());
        int completions = 0;
        scan->stopScan([&] { ++completions; });
        QCOMPARE(completions, 1);
    }

    // The name filter and the scan flags are shared between the GUI thread and
    // the thread that delivers the watcher's events; under ThreadSanitizer
    // this shows that every shared access is locked or atomic.
    void sharedStateBetweenThreads()
    {
        owner.reset(); // a scan on the threaded watcher instead
        ThreadedPlatform threaded(*radio);
        vaxon::platform::BluetoothPlatform::install(&threaded);
        {
            QObject scanOwner;
            BackgroundBluetoothScan *threadedScan = BackgroundBluetoothScan::create(&scanOwner);
            int reported = 0;
            connect(threadedScan, &BackgroundBluetoothScan::advertisementFound, this, [&] { ++reported; });
            threadedScan->startScan(QStringLiteral("XJ3-0001"), ringService);
            QVERIFY(threaded.last);
            for (int i = 0; i < 2000; ++i) {
                threadedScan->startScan(
                    i % 2 ? QStringLiteral("XJ3-0001") : QStringLiteral("XJ3-0003"), ringService);
                threadedScan->isScanActive();
            }
            threaded.last->m_guiDone = true;
            // Read while the watcher's thread clears the flags.
            QTRY_VERIFY(!threadedScan->isScanActive());
            QTRY_VERIFY(threaded.last->m_done);
            QTest::qWait(10);
            QCOMPARE(reported, 0);
        }
        vaxon::platform::BluetoothPlatform::install(platform.get());
    }

    // Many advertisements while the filter changes on the GUI thread: the
    // filter is shared with the air thread (ThreadSanitizer watches this).
    void filterChangesWhileAdvertisementsArrive()
    {
        radio->setAdvertisingInterval(1);
        scan->startScan(QStringLiteral("XJ3-0001"), ringService);
        for (int i = 0; i < 50; ++i) {
            scan->startScan(i % 2 ? QStringLiteral("XJ3-0001") : QStringLiteral("XJ3-0002"), ringService);
            QTest::qWait(2);
        }
        // The last filter stays until its device is heard, however late the
        // air thread runs on a busy machine.
        scan->startScan(QStringLiteral("XJ3-0001"), ringService);
        QTRY_VERIFY(!found.isEmpty());
        scan->stopScan({});
        radio->setAdvertisingInterval(0);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundScan)
#include "tst_backgroundscan.moc"
