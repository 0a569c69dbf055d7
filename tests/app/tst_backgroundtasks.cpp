/*
 * Exercises the generic background-task manager with host conditions pinned by a test double,
 * checking the schedule timer, the condition checks, the retry delay and the log lines each path
 * writes. Each test gets a fresh manager in init with a FixedConditions object handed to it.
 * fire() triggers a task's timer by hand instead of waiting, so scheduling is driven one step at a
 * time. Log output is read back through a LogCapture sink installed as the spdlog default logger.
 * The connectivity manager's reachability source is a ManualReachability, which lets the power
 * manager test switch online and metered states.
 */
#include "connectivitymanager.h"
#include "host/manualreachability.h"
#include "logcapture.h"
#include "logging.h"
#include "task/bgtask.h"
#include "task/bgtaskmanagergeneric.h"
#include "task/bgtaskmanagerplatformhelpers.h"
#include "task/bgtaskrequest.h"
#include "task/immediatebgtask.h"
#include "task/platformbatterymanager.h"
#include "task/powermanager.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// Host conditions as a test sets them.
class FixedConditions : public BgTaskManagerPlatformHelpers
{
public:
    // Each bindable points at the property below, so a test that assigns the property changes what
    // the manager sees through both the bindable and the plain getter.
    QBindable<bool> bindableExternalPower() override { return &externalPowerProperty; }
    bool externalPower() override { return externalPowerProperty.value(); }
    QBindable<bool> bindableUnmeteredNetwork() override { return &unmeteredProperty; }
    bool unmeteredNetwork() override { return unmeteredProperty.value(); }

    // Both conditions start as met, so a task runs on its first firing unless a test turns one of
    // them off.
    QProperty<bool> externalPowerProperty{true};
    QProperty<bool> unmeteredProperty{true};
};

// initialDelay and interval are in seconds; the timer checks multiply them by 1000, so a 1 s
// initial delay shows as a 1000 ms timer.
BgTaskRequest request(const QString &identifier, qint64 initialDelay, qint64 interval, bool power, bool network)
{
    BgTaskRequest result;
    result.setIdentifier(identifier);
    result.setInitialDelay(initialDelay);
    result.setInterval(interval);
    result.setRequiresExternalPower(power);
    result.setRequiresNetwork(network);
    return result;
}

// Fires a task's schedule timer now, as its time having come.
void fire(const QTimer *timer)
{
    // timerOf hands out a const pointer, so the const is cast away to stop and trigger the timer;
    // the QVERIFY records a failure when the timer meant to be fired was never started.
    auto *writable = const_cast<QTimer *>(timer);
    QVERIFY(writable->isActive());
    // Stopping first leaves the timer as a fired single-shot timer would be, so a later isActive()
    // check shows whether the manager restarted it.
    writable->stop();
    // DirectConnection emits timeout synchronously, so the manager's handler has finished by the
    // time fire returns.
    QMetaObject::invokeMethod(writable, "timeout", Qt::DirectConnection);
}

} // namespace

// init and cleanup wrap each test slot, so every test starts with a fresh manager and an empty
// log.
class TestBackgroundTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestIsSharedAndDetached();
    void registrationAloneSchedulesNothing();
    void runsAfterTheInitialDelayThenEveryInterval();
    void unmetConditionsRetryWithClampedDelay_data();
    void unmetConditionsRetryWithClampedDelay();
    void bothConditionsFailingLogBoth();
    void taskThatKeepsFailingKeepsItsInterval();
    void withoutPlatformHelpersEveryFiringRuns();
    void cancelDuringARunEndsIt();
    void completionWhileWaitingRestartsTheTimer();
    void secondSubmitIsRefused();
    void stopAllWorkStopsEverySubmittedTask();
    void unregisterForgetsTheTask();
    void immediateTaskReportsRunningChanges();

    void powerManagerFollowsBatteryAndNetwork();
    void batteryManagerIsOneSingleton();

private:
    // Matches a whole log message exactly, not a substring, so expected texts must be written out
    // in full.
    bool logged(const std::string &text) const
    {
        const auto texts = m_capture->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Counting lets a test show that a message was written exactly once per firing.
    int loggedCount(const std::string &text) const
    {
        const auto texts = m_capture->texts();
        return int(std::count(texts.begin(), texts.end(), text));
    }

    // Shared with the spdlog logger installed in initTestCase, which holds the other reference for
    // the whole run.
    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
    // Recreated in init and dropped in cleanup; dropping it also deletes the FixedConditions it
    // owns.
    std::unique_ptr<BgTaskManagerGeneric> m_manager;
    FixedConditions *m_conditions = nullptr; // owned by the manager
    ManualReachability *m_network = nullptr; // owned by the connectivity manager
};

void TestBackgroundTasks::initTestCase()
{
    // Routes all spdlog output from the code under test into the capture for the whole run.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("tasks", m_capture));
    m_network = new ManualReachability;
    // Set once for the run; the unique_ptr hands the source to the connectivity manager, and the
    // raw pointer is kept so the power test can switch online and metered.
    ConnectivityManager::instance()->setReachabilitySource(std::unique_ptr<ReachabilitySource>(m_network));
}

void TestBackgroundTasks::init()
{
    // Clearing first keeps messages from the previous test out of the logged() checks.
    m_capture->clear();
    m_manager = std::make_unique<BgTaskManagerGeneric>();
    m_conditions = new FixedConditions;
    // With helpers set, the manager checks power and network before each run;
    // withoutPlatformHelpersEveryFiringRuns shows that a manager without helpers runs on every
    // firing.
    m_manager->setPlatformHelpers(m_conditions);
}

void TestBackgroundTasks::cleanup()
{
    // This also deletes the FixedConditions, so m_conditions must not be used until init sets it
    // again.
    m_manager.reset();
}

void TestBackgroundTasks::requestIsSharedAndDetached()
{
    // Changing the copy's interval must leave the original at 3600, so the two requests are
    // independent after a write; the other fields carry over to the copy unchanged.
    const BgTaskRequest original = request(QStringLiteral("ota-refresh"), 1, 3600, false, true);
    BgTaskRequest copy = original;
    copy.setInterval(60);
    QCOMPARE(original.interval(), 3600);
    QCOMPARE(copy.interval(), 60);
    QCOMPARE(copy.identifier(), QStringLiteral("ota-refresh"));
    QVERIFY(copy.requiresNetwork());
    QVERIFY(!copy.requiresExternalPower());
}

void TestBackgroundTasks::registrationAloneSchedulesNothing()
{
    BgTask task;
    // Registering creates the task's timer and gives the task its identifier, but the timer stays
    // stopped until submit.
    m_manager->registerTask(request(QStringLiteral("ring-bgscan"), 1, 1800, false, false), &task);
    QCOMPARE(task.identifier(), QStringLiteral("ring-bgscan"));
    const QTimer *timer = m_manager->timerOf(task.identifier());
    QVERIFY(timer);
    // The timer is named, very coarse and single-shot, so the manager must restart it itself after
    // each run.
    QCOMPARE(timer->objectName(), QStringLiteral("TaskDescriptorTimer"));
    QCOMPARE(timer->timerType(), Qt::VeryCoarseTimer);
    QVERIFY(timer->isSingleShot());
    QVERIFY(!timer->isActive());
}

void TestBackgroundTasks::runsAfterTheInitialDelayThenEveryInterval()
{
    BgTask task;
    QSignalSpy started(&task, &BgTask::taskStarted);
    QSignalSpy managerStarted(m_manager.get(), &BgTaskManager::taskExecutionStarted);
    QSignalSpy finished(m_manager.get(), &BgTaskManager::taskExecutionFinished);
    bool activeInStartedSlot = false;
    // Records isActive() from inside the taskStarted slot, to show the task is already marked
    // active when listeners receive the signal.
    connect(&task, &BgTask::taskStarted, this, [&] { activeInStartedSlot = task.isActive(); });
    m_manager->registerTask(request(QStringLiteral("ring-bgscan"), 1, 1800, false, false), &task);
    m_manager->submit(&task);
    const QTimer *timer = m_manager->timerOf(task.identifier());
    // Submit arms the timer with the initial delay: 1 s becomes 1000 ms.
    QCOMPARE(timer->interval(), 1000);

    fire(timer);
    QCOMPARE(started.count(), 1);
    QCOMPARE(managerStarted.count(), 1);
    QVERIFY(activeInStartedSlot);
    QVERIFY(logged("Start execution of ring-bgscan"));
    // While the run is in progress no further firing is pending.
    QVERIFY(!timer->isActive());

    task.setTaskCompleted(true);
    QVERIFY(!task.isActive());
    QCOMPARE(finished.count(), 1);
    // The second signal argument carries the value passed to setTaskCompleted.
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QVERIFY(logged("Task ring-bgscan will be executed in the future again"));
    QVERIFY(timer->isActive());
    // After a completed run the timer restarts at the full interval: 1800 s gives 1800000 ms.
    QCOMPARE(timer->interval(), 1800 * 1000);
}

void TestBackgroundTasks::unmetConditionsRetryWithClampedDelay_data()
{
    // When a condition fails, the expected retry is the interval held between 900 and 3600
    // seconds: 3600 stays 3600, 60 rises to 900, 7200 falls to 3600 and 1800 stays 1800.
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<bool>("requiresPower");
    QTest::addColumn<qint64>("retrySeconds");
    QTest::newRow("ota-refresh, metered") << qint64(3600) << false << qint64(3600);
    QTest::newRow("60 s clamps up") << qint64(60) << false << qint64(900);
    QTest::newRow("7200 s clamps down") << qint64(7200) << false << qint64(3600);
    // This row requires power but not network, so only the external-power check can fail.
    QTest::newRow("power, 1800 s") << qint64(1800) << true << qint64(1800);
}

void TestBackgroundTasks::unmetConditionsRetryWithClampedDelay()
{
    QFETCH(qint64, interval);
    QFETCH(bool, requiresPower);
    QFETCH(qint64, retrySeconds);
    BgTask task;
    QSignalSpy started(&task, &BgTask::taskStarted);
    // Exactly one condition is required, so only the condition turned off below can stop the run.
    m_manager->registerTask(request(QStringLiteral("ota-refresh"), 1, interval, requiresPower, !requiresPower), &task);
    if (requiresPower)
        m_conditions->externalPowerProperty = false;
    else
        m_conditions->unmeteredProperty = false;
    m_manager->submit(&task);
    const QTimer *timer = m_manager->timerOf(task.identifier());

    fire(timer);
    // A failed check starts nothing and re-arms the timer with the clamped retry delay instead of
    // the interval.
    QCOMPARE(started.count(), 0);
    QVERIFY(logged(requiresPower ? "Task ota-refresh requires external power, but we're not charging"
                                 : "Task ota-refresh requires network, but we're not online"));
    // For the 60 s row this expects the text Retry after 900s.
    QVERIFY(logged(fmt::format("Retry after {}s", retrySeconds)));
    QCOMPARE(timer->interval(), retrySeconds * 1000);

    // The condition clears: the next firing runs, and the plain interval follows.
    m_conditions->externalPowerProperty = true;
    m_conditions->unmeteredProperty = true;
    fire(timer);
    QCOMPARE(started.count(), 1);
    task.setTaskCompleted(true);
    // Once a run completes, the timer goes back to the task's own interval, not the retry delay:
    // for the 60 s row, 60000 ms rather than 900000.
    QCOMPARE(timer->interval(), interval * 1000);
}

void TestBackgroundTasks::bothConditionsFailingLogBoth()
{
    BgTask task;
    // Both conditions are required and both are turned off below; the 60 s interval clamps to 900
    // s.
    m_manager->registerTask(request(QStringLiteral("both"), 1, 60, true, true), &task);
    m_conditions->externalPowerProperty = false;
    m_conditions->unmeteredProperty = false;
    m_manager->submit(&task);
    fire(m_manager->timerOf(QStringLiteral("both")));
    QCOMPARE(loggedCount("Task both requires external power, but we're not charging"), 1);
    QCOMPARE(loggedCount("Task both requires network, but we're not online"), 1);
    // Each unmet condition is logged once, alongside a single retry line for the single firing.
    QCOMPARE(loggedCount("Retry after 900s"), 1);
}

void TestBackgroundTasks::taskThatKeepsFailingKeepsItsInterval()
{
    // A failing run does not change the schedule: each completion, success or
    // not, waits one interval; conditions failing each time keep retrying.
    BgTask task;
    QSignalSpy finished(m_manager.get(), &BgTaskManager::taskExecutionFinished);
    m_manager->registerTask(request(QStringLiteral("flaky"), 1, 120, false, true), &task);
    m_manager->submit(&task);
    const QTimer *timer = m_manager->timerOf(QStringLiteral("flaky"));
    // Conditions hold during these three runs, so every firing starts the task, and
    // setTaskCompleted(false) still restarts the timer at 120 s.
    for (int run = 0; run < 3; ++run) {
        fire(timer);
        QVERIFY(task.isActive());
        task.setTaskCompleted(false);
        QCOMPARE(timer->interval(), 120 * 1000);
    }
    QCOMPARE(finished.count(), 3);
    // The last finished signal carries false, the value passed for the third run.
    QCOMPARE(finished.at(2).at(1).toBool(), false);
    // Network is required, so with unmetered off each firing is refused; 120 s clamps up to 900 s,
    // and one retry line is written per firing.
    m_conditions->unmeteredProperty = false;
    for (int retry = 0; retry < 3; ++retry) {
        fire(timer);
        QCOMPARE(timer->interval(), 900 * 1000);
    }
    QCOMPARE(loggedCount("Retry after 900s"), 3);
}

void TestBackgroundTasks::withoutPlatformHelpersEveryFiringRuns()
{
    // A manager given no platform helpers; the task requires both power and network, yet the test
    // expects its first firing to start it.
    BgTaskManagerGeneric bare;
    BgTask task;
    QSignalSpy started(&task, &BgTask::taskStarted);
    bare.registerTask(request(QStringLiteral("bare"), 1, 60, true, true), &task);
    bare.submit(&task);
    fire(bare.timerOf(QStringLiteral("bare")));
    QCOMPARE(started.count(), 1);
}

void TestBackgroundTasks::cancelDuringARunEndsIt()
{
    BgTask task;
    QSignalSpy finished(m_manager.get(), &BgTaskManager::taskExecutionFinished);
    m_manager->registerTask(request(QStringLiteral("ring-bgscan"), 1, 1800, false, false), &task);
    m_manager->submit(&task);
    const QTimer *timer = m_manager->timerOf(task.identifier());
    fire(timer);
    // Cancelling during the run and then completing ends the task: finished is still emitted once,
    // but the timer is not restarted.
    m_manager->cancelTask(task.identifier());
    task.setTaskCompleted(true);
    QCOMPARE(finished.count(), 1);
    QVERIFY(logged("Task ring-bgscan finished completely"));
    QVERIFY(!timer->isActive());

    // A second cancel on a task that is no longer submitted only logs.
    m_manager->cancelTask(task.identifier());
    QVERIFY(logged("cancelTask: Task ring-bgscan not started"));
    // Resubmitting after a cancel starts again from the initial delay, not the interval.
    m_manager->submit(&task);
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(timer->isActive());
}

void TestBackgroundTasks::completionWhileWaitingRestartsTheTimer()
{
    BgTask task;
    m_manager->registerTask(request(QStringLiteral("waiting"), 5, 60, false, false), &task);
    m_manager->submit(&task);
    // Initial delay 5 s, interval 60 s: a completion reported before the timer ever fired still
    // restarts it, at 60000 ms rather than 5000.
    task.setTaskCompleted(true);
    const QTimer *timer = m_manager->timerOf(QStringLiteral("waiting"));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 60 * 1000);
}

void TestBackgroundTasks::secondSubmitIsRefused()
{
    BgTask task;
    m_manager->registerTask(request(QStringLiteral("twice"), 7, 60, false, false), &task);
    m_manager->submit(&task);
    // The second submit is refused and logged, and the timer keeps the first submit's 7 s delay,
    // shown as 7000 ms.
    m_manager->submit(&task);
    QVERIFY(logged("submit: Task twice already submitted"));
    QCOMPARE(m_manager->timerOf(QStringLiteral("twice"))->interval(), 7000);
}

void TestBackgroundTasks::stopAllWorkStopsEverySubmittedTask()
{
    BgTask first;
    BgTask second;
    BgTask idle;
    // Registered as b-task then a-task; c-idle is registered but never submitted.
    m_manager->registerTask(request(QStringLiteral("b-task"), 1, 60, false, false), &first);
    m_manager->registerTask(request(QStringLiteral("a-task"), 1, 60, false, false), &second);
    m_manager->registerTask(request(QStringLiteral("c-idle"), 1, 60, false, false), &idle);
    m_manager->submit(&first);
    m_manager->submit(&second);
    // Clearing after the submits leaves only the cancellation lines, so the whole log can be
    // compared.
    m_capture->clear();
    m_manager->stopAllWork();
    // Only the two submitted tasks are cancelled, and the expected order, a-task then b-task,
    // differs from the order they were registered and submitted in.
    QCOMPARE(m_capture->texts(),
             std::vector<std::string>({"Cancelling remaining task a-task", "Cancelling remaining task b-task"}));
    QVERIFY(!m_manager->timerOf(QStringLiteral("a-task"))->isActive());
    QVERIFY(!m_manager->timerOf(QStringLiteral("b-task"))->isActive());
}

void TestBackgroundTasks::unregisterForgetsTheTask()
{
    BgTask task;
    QSignalSpy finished(m_manager.get(), &BgTaskManager::taskExecutionFinished);
    m_manager->registerTask(request(QStringLiteral("gone"), 1, 60, false, false), &task);
    m_manager->submit(&task);
    // Unregistering a submitted task removes its timer, so timerOf returns null.
    m_manager->unregisterTask(&task);
    QVERIFY(logged("Unregister task gone"));
    QVERIFY(!m_manager->timerOf(QStringLiteral("gone")));
    // A completion after unregistering emits no finished signal.
    task.setTaskCompleted(true);
    QCOMPARE(finished.count(), 0);
    // Nothing is checked after this cancel of an identifier the manager no longer holds; the test
    // only needs the call to return.
    m_manager->cancelTask(QStringLiteral("gone"));
}

void TestBackgroundTasks::immediateTaskReportsRunningChanges()
{
    ImmediateBgTask task;
    QSignalSpy running(&task, &ImmediateBgTask::runningChanged);
    // A second beginTask while already running emits nothing, so the count stays at 1.
    task.beginTask();
    task.beginTask();
    QCOMPARE(running.count(), 1);
    task.endTask();
    QCOMPARE(running.count(), 2);
    // setActive also drives running(); these two calls make the third and fourth changes.
    task.setActive(true);
    QVERIFY(task.running());
    task.setActive(false);
    QVERIFY(!task.running());
    QCOMPARE(running.count(), 4);
}

void TestBackgroundTasks::powerManagerFollowsBatteryAndNetwork()
{
    // Creates the process-wide battery manager that PowerManager reads external power from.
    PlatformBatteryManager::init();
    PowerManager power;
    // The generic battery manager counts the host as always charging.
    QVERIFY(power.externalPower());
    QVERIFY(power.bindableExternalPower().value());

    // The network checks read the reachability source installed in initTestCase; unmetered is true
    // only while the network is both online and not metered, as the toggles below show.
    m_network->setOnline(true);
    m_network->setMetered(false);
    QVERIFY(power.unmeteredNetwork());
    m_network->setMetered(true);
    QVERIFY(!power.unmeteredNetwork());
    m_network->setMetered(false);
    QVERIFY(power.unmeteredNetwork());
    m_network->setOnline(false);
    QVERIFY(!power.unmeteredNetwork());
    m_network->setOnline(true);
    QVERIFY(power.unmeteredNetwork());

    // Without a battery manager: no external power, and the fallback bindable.
    PlatformBatteryManager::destroy();
    QVERIFY(!power.externalPower());
    QVERIFY(!power.bindableExternalPower().value());
}

void TestBackgroundTasks::batteryManagerIsOneSingleton()
{
    PlatformBatteryManager::init();
    // The generic manager reports a battery percent of -1, charging, no low battery and no
    // low-power mode.
    auto manager = PlatformBatteryManager::instance();
    QCOMPARE(manager->batteryPercent(), -1);
    QVERIFY(manager->charging());
    QVERIFY(!manager->lowBattery());
    QVERIFY(!manager->lowPowerMode());
    // The QML factory returns the same object on every call, so QML and C++ share one battery
    // manager.
    QCOMPARE(PlatformBatteryManager::create(nullptr, nullptr), manager.get());
    QCOMPARE(PlatformBatteryManager::create(nullptr, nullptr), manager.get());
    // Destroyed again so the singleton does not outlive this test.
    PlatformBatteryManager::destroy();
}

// QTEST_GUILESS_MAIN uses only a QCoreApplication; these tests need no window.
QTEST_GUILESS_MAIN(TestBackgroundTasks)
#include "tst_backgroundtasks.moc"
