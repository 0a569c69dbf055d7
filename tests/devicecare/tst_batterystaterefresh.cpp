// The battery refresh end to end: the background scan on the virtual radio,
// the ring model's battery, the shared notification and the background task.

#include "connectorworld.h"
#include "../devices/devicestest.h"

#include "battery.h"
#include "controllers/batterystaterefresh.h"
#include "sysnotify/notificationmanager.h"
#include "sysnotify/notificationobject.h"
#include "task/bgtask.h"
#include "task/bgtaskmanagergeneric.h"
#include "task/platformbatterymanager.h"

using connectortest::World;

namespace {

// The virtual ring paired with the application, a refresh bound to its model
// and the window in the foreground.
struct RefreshWorld
{
    // Owns the virtual radio, ring and application model that the refresh is bound to.
    World world;
    std::unique_ptr<BatteryStateRefresh> refresh;

    RefreshWorld()
    {
        // The battery manager exists before the refresh is built and is destroyed only after the
        // refresh is gone.
        PlatformBatteryManager::init();
        world.pairWithTheRing();
        refresh = std::make_unique<BatteryStateRefresh>();
        refresh->setRingDevice(world.model.get());
        // Puts the window in the foreground, so a later home-screen entry can start the scan
        // without a background task.
        emit world.app.applicationStateChanged(Qt::ApplicationActive);
    }

    ~RefreshWorld()
    {
        // The destructor body runs before members are destroyed. Without this reset the refresh
        // would outlive PlatformBatteryManager::destroy().
        refresh.reset();
        PlatformBatteryManager::destroy();
    }

    // The 10 s timer that stops the scan after the window went away.
    QTimer *deferredStopTimer() const
    {
        // Only an unnamed, active timer with exactly kDeferredStopMs counts. Named timers and a
        // stopped deferred timer are skipped, so the result is nullptr once the stop has fired or
        // been called off.
        for (QTimer *timer : refresh->findChildren<QTimer *>())
            if (timer->objectName().isEmpty() && timer->isActive()
                && timer->interval() == BatteryStateRefresh::kDeferredStopMs)
                return timer;
        return nullptr;
    }

    bool scanStarted()
    {
        // The scan is started only by entering the home screen. qWaitFor then polls for up to 5000
        // ms and returns false if scanning never began.
        emit world.app.homeScreenEntered();
        return QTest::qWaitFor([&] { return refresh->isScanning(); }, 5000);
    }
};

int deliveredNotifications()
{
    // The cast is unchecked. The tests read only the change in undeliveredCount around a step,
    // never its absolute value.
    auto *manager = static_cast<SysNotify::NotificationManagerWin32 *>(SysNotify::NotificationManager::instance());
    return manager->undeliveredCount();
}

} // namespace

class TestBatteryStateRefresh : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { devicestest::clearStore(); }
    void scanFollowsTheHomeScreen();
    void hiddenWindowStopsTheScanThroughItsDeferredTimer();
    void lowHostBatteryInTheBackgroundStopsTheScan();
    void unpairingCancelsTheBackgroundTask();
    void eventBitsBecomeOneNotification_data();
    void eventBitsBecomeOneNotification();
    void batteryFollowsTheAdvertisements();
};

void TestBatteryStateRefresh::scanFollowsTheHomeScreen()
{
    RefreshWorld w;
    // Lets queued events run first, so the check shows that pairing and an active window alone do
    // not start the scan.
    QTest::qWait(50);
    QVERIFY(!w.refresh->isScanning());
    QVERIFY(w.scanStarted());
    emit w.world.app.homeScreenExited();
    QVERIFY(!w.refresh->isScanning());
    QVERIFY(w.scanStarted());
}

void TestBatteryStateRefresh::hiddenWindowStopsTheScanThroughItsDeferredTimer()
{
    RefreshWorld w;
    QVERIFY(w.scanStarted());
    emit w.world.app.applicationStateChanged(Qt::ApplicationHidden);
    QTimer *deferred = w.deferredStopTimer();
    QVERIFY(deferred);
    QVERIFY(w.refresh->isScanning());
    // Back in front within the 10 s: the deferred stop is called off.
    emit w.world.app.applicationStateChanged(Qt::ApplicationActive);
    // Checked without waiting: the return to the foreground stops the timer synchronously.
    QVERIFY(!deferred->isActive());
    QVERIFY(w.refresh->isScanning());

    emit w.world.app.applicationStateChanged(Qt::ApplicationInactive);
    // Going inactive reuses the same timer object rather than creating a new one.
    QCOMPARE(w.deferredStopTimer(), deferred);
    deferred->setInterval(20); // restarts it; no waiting out the 10 s
    QTRY_VERIFY(!w.refresh->isScanning());
}

void TestBatteryStateRefresh::lowHostBatteryInTheBackgroundStopsTheScan()
{
    RefreshWorld w;
    QVERIFY(w.scanStarted());
    // The background task runs: a hidden window may still scan...
    BgTask *task = w.refresh->findChild<BgTask *>();
    QVERIFY(task);
    // Emitted by hand to mark the background task as running, which lets a hidden window keep
    // scanning.
    emit task->taskStarted();
    emit w.world.app.applicationStateChanged(Qt::ApplicationHidden);
    // An interval of 0 makes the deferred stop fire on the next event-loop turn. The 50 ms wait
    // then shows that the running task kept the scan alive.
    w.deferredStopTimer()->setInterval(0);
    QTest::qWait(50);
    QVERIFY(w.refresh->isScanning());
    // ...unless the host's battery is low.
    PlatformBatteryManager::instance()->bindableLowBattery().setValue(true);
    QTRY_VERIFY(!w.refresh->isScanning());
    // In front again, the user is there: the scan runs despite the battery.
    emit w.world.app.applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(w.refresh->isScanning());
}

void TestBatteryStateRefresh::unpairingCancelsTheBackgroundTask()
{
    RefreshWorld w;
    // The background task's schedule is registered under "ring-bgscan" with a 1000 ms period once
    // the ring is paired.
    const QTimer *schedule = BgTaskManagerGeneric::instance()->timerOf(QStringLiteral("ring-bgscan"));
    QVERIFY(schedule);
    QVERIFY(schedule->isActive());
    QCOMPARE(schedule->interval(), 1000);
    QVERIFY(w.scanStarted());
    // Both checks that follow run without waiting, so unpairing stops the schedule and the scan
    // synchronously.
    w.world.app.setPairState(App::Unpaired);
    QVERIFY(!schedule->isActive());
    QVERIFY(!w.refresh->isScanning());
}

void TestBatteryStateRefresh::eventBitsBecomeOneNotification_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Each bit combination yields one title and text. Bit 4 sets the charging title whenever
    // present. 3 = 1|2 keeps the low-battery title with shutdown text. 6 and 7 share a text, so
    // bit 1 adds nothing once 2 and 4 are set.
    QTest::newRow("1") << 1 << "Shutting down" << "Ring is being powered off";
    QTest::newRow("2") << 2 << "Low battery" << "Place ring on the charging stand";
    QTest::newRow("3") << 3 << "Low battery" << "Shutting down the ring because of low battery";
    QTest::newRow("4") << 4 << "Problem with charging" << "Make sure ring is placed correctly on the charger";
    QTest::newRow("5") << 5 << "Problem with charging"
                       << "Shutting down. Make sure ring is placed correctly on the charger";
    QTest::newRow("6") << 6 << "Problem with charging"
                       << "Battery is low. Make sure ring is placed correctly on the charger";
    QTest::newRow("7") << 7 << "Problem with charging"
                       << "Battery is low. Make sure ring is placed correctly on the charger";
}

void TestBatteryStateRefresh::eventBitsBecomeOneNotification()
{
    QFETCH(int, bits);
    QFETCH(QString, title);
    QFETCH(QString, text);

    RefreshWorld w;
    QVERIFY(w.scanStarted());
    SysNotify::NotificationObject *notification = BatteryStateRefresh::notification();
    QVERIFY(notification);
    QCOMPARE(notification->notificationId(), QStringLiteral("BatteryUpdate"));
    const int before = deliveredNotifications();
    w.world.ring->setEventBits(bits);
    // A handle is present while the notification is shown.
    QTRY_VERIFY(notification->handle().has_value());
    QCOMPARE(notification->title(), title);
    QCOMPARE(notification->description(), text);
    // Further advertisements with the same bits show nothing new.
    QTest::qWait(200);
    // Exactly one delivery for one bit change, even after 200 ms of repeated advertisements.
    QCOMPARE(deliveredNotifications(), before + 1);
    w.world.ring->setEventBits(0);
    QTRY_VERIFY(!notification->handle().has_value());
    // Clearing the bits removes the notification without counting a new delivery.
    QCOMPARE(deliveredNotifications(), before + 1);
}

void TestBatteryStateRefresh::batteryFollowsTheAdvertisements()
{
    RefreshWorld w;
    // Set before the scan, so the first advertisement seen already carries 42.
    w.world.ring->setBatteryLevel(42);
    QVERIFY(w.scanStarted());
    vaxon::Battery *battery = w.world.model->battery();
    QTRY_COMPARE(battery->level(), 42);
    // Within the same wait, the advertisement also marks the battery as connected.
    QTRY_COMPARE(battery->property("currentState").toString(), QStringLiteral("CONNECTED"));
    w.world.ring->setBatteryLevel(17);
    QTRY_COMPARE(battery->level(), 17);
}

VAXON_DEVICES_TEST_MAIN(TestBatteryStateRefresh)
#include "tst_batterystaterefresh.moc"
