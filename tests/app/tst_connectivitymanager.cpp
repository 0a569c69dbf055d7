/*
 * Checks how the process-wide ConnectivityManager turns a reachability source into online and
 * metered state, and how it holds back work until the app is online. Before each test, init
 * installs a fresh ManualReachability, turns offline mode off, clears the log and moves the fake
 * clock forward. That keeps state from one test out of the next, because the manager itself is
 * never recreated. The clock lambda lets the rate-limit test step time by hand. Log lines are read
 * back through LogCapture.
 */
#include "connectivitymanager.h"
#include "host/manualreachability.h"
#include "logcapture.h"
#include "loggerinitializer.h"
#include "logging.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>

using Reachability = QNetworkInformation::Reachability;

class TestConnectivityManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reachabilityDecidesOnline_data();
    void reachabilityDecidesOnline();
    void meteredFollowsTheSource();
    void noNetworkInformationMeansAlwaysOnline();
    void onlineDoesNotDefer();
    void deferredCallRunsOnceWhenOnline();
    void deferredCallOfDestroyedContextNeverRuns();
    void offlineModeBlocksToo();
    void blockedReportsAreRateLimited();
    void workerThreadNeverDefers();
    void qmlSingletonIsTheProcessInstance();

private:
    bool logged(const std::string &text) const
    {
        const auto texts = m_capture->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Kept as a member so the logger named connectivity stays alive for the whole run.
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
    ManualReachability *m_network = nullptr; // owned by the manager
    // Fake time in milliseconds for the manager's clock; it only ever grows, so each test sees a
    // later time than the one before.
    qint64 m_nowMs = 1'000'000;
};

void TestConnectivityManager::initTestCase()
{
    m_logger = std::make_shared<spdlog::logger>("connectivity", m_capture);
    spdlog::set_default_logger(m_logger);
    // The lambda reads m_nowMs through this, so a test advances the manager's time by changing the
    // member.
    ConnectivityManager::instance()->setClock([this] { return m_nowMs; });
}

void TestConnectivityManager::init()
{
    m_network = new ManualReachability;
    ConnectivityManager::instance()->setReachabilitySource(std::unique_ptr<ReachabilitySource>(m_network));
    // Offline mode belongs to the singleton, so it must be reset here or a test that turned it on
    // would block every later one.
    ConnectivityManager::instance()->bindableOfflineMode().setValue(false);
    m_capture->clear();
    // Moves time forward between tests so blocked reports in one test are timed well apart from
    // the last.
    m_nowMs += 10'000;
}

void TestConnectivityManager::reachabilityDecidesOnline_data()
{
    QTest::addColumn<Reachability>("reachability");
    QTest::addColumn<bool>("online");
    QTest::newRow("disconnected") << Reachability::Disconnected << false;
    QTest::newRow("unknown") << Reachability::Unknown << true;
    QTest::newRow("local") << Reachability::Local << true;
    QTest::newRow("site") << Reachability::Site << true;
    QTest::newRow("online") << Reachability::Online << true;
}

void TestConnectivityManager::reachabilityDecidesOnline()
{
    QFETCH(Reachability, reachability);
    QFETCH(bool, online);
    auto *manager = ConnectivityManager::instance();
    // First sets a different value so the switch to the row's value is a real change that gets
    // logged: Online for the Site row, Site for every other row.
    m_network->setReachability(reachability == Reachability::Site ? Reachability::Online : Reachability::Site);
    m_capture->clear();
    m_network->setReachability(reachability);
    // Only Disconnected counts as offline; Unknown, Local, Site and Online all count as online.
    QCOMPARE(manager->networkAvailable(), online);
    QCOMPARE(manager->cachedNetworkAvailable(), online);
    QVERIFY(logged(fmt::format("Generic reachability changed to {}, online={}", reachability, online)));
}

void TestConnectivityManager::meteredFollowsTheSource()
{
    auto *manager = ConnectivityManager::instance();
    QSignalSpy available(manager, &ConnectivityManager::networkAvailableChanged);
    m_network->setMetered(true);
    QVERIFY(manager->networkMetered());
    QVERIFY(manager->cachedNetworkMetered());
    QVERIFY(logged("Generic metered changed to true"));
    m_network->setMetered(false);
    QVERIFY(!manager->networkMetered());
    QVERIFY(!manager->cachedNetworkMetered());
    // Metered changes never emit networkAvailableChanged.
    QCOMPARE(available.count(), 0);
}

void TestConnectivityManager::noNetworkInformationMeansAlwaysOnline()
{
    auto *manager = ConnectivityManager::instance();
    m_network->setOnline(false);
    QVERIFY(!manager->networkAvailable());

    // Built disconnected and metered but marked unavailable, to model a platform with no network
    // information backend.
    auto absent = std::make_unique<ManualReachability>(Reachability::Disconnected, true);
    absent->setAvailable(false);
    manager->setReachabilitySource(std::move(absent));
    // With the backend unavailable, the manager reports online and unmetered whatever the source
    // holds, and logs the fallback exactly once.
    QVERIFY(manager->networkAvailable());
    QVERIFY(!manager->networkMetered());
    const auto texts = m_capture->texts();
    QCOMPARE(std::count(texts.begin(), texts.end(),
                        "QNetworkInformation backend unavailable. Falling back to always-online state."),
             1);
    bool ran = false;
    // Counted as online, so nothing is deferred: the call returns false and does not run the
    // callback itself.
    QVERIFY(!manager->deferUntilOnline(this, [&ran] { ran = true; }));
    QVERIFY(!ran);
}

void TestConnectivityManager::onlineDoesNotDefer()
{
    auto *manager = ConnectivityManager::instance();
    QSignalSpy blocked(manager, &ConnectivityManager::networkRequestBlockedByOfflineMode);
    bool ran = false;
    QVERIFY(!manager->deferUntilOnline(this, [&ran] { ran = true; }));
    QVERIFY(!ran);
    // No blocked report is emitted while online.
    QCOMPARE(blocked.count(), 0);
    // Reachability Local is online: still no deferral.
    m_network->setReachability(Reachability::Local);
    QVERIFY(!manager->deferUntilOnline(this, [&ran] { ran = true; }));
    QVERIFY(!ran);
}

void TestConnectivityManager::deferredCallRunsOnceWhenOnline()
{
    auto *manager = ConnectivityManager::instance();
    m_network->setOnline(false);
    QStringList runs;
    // Offline, so both calls queue their callback and return true.
    QVERIFY(manager->deferUntilOnline(this, [&runs] { runs << "first"; }));
    QVERIFY(manager->deferUntilOnline(this, [&runs] { runs << "second"; }));
    QCoreApplication::processEvents();
    QVERIFY(runs.isEmpty());

    // A change that leaves the application blocked runs nothing.
    m_network->setMetered(true);
    // Offline mode blocks on its own, so coming online while it is set must not run the queue.
    manager->bindableOfflineMode().setValue(true);
    m_network->setOnline(true);
    QVERIFY(runs.isEmpty());

    manager->bindableOfflineMode().setValue(false);
    // Turning offline mode off with the network up runs the queue synchronously, in the order the
    // callbacks were added.
    QCOMPARE(runs, QStringList({"first", "second"}));

    // Each callback runs only once: a later offline and online cycle runs nothing more.
    m_network->setOnline(false);
    m_network->setOnline(true);
    QCOMPARE(runs, QStringList({"first", "second"}));
}

void TestConnectivityManager::deferredCallOfDestroyedContextNeverRuns()
{
    auto *manager = ConnectivityManager::instance();
    m_network->setOnline(false);
    auto context = std::make_unique<QObject>();
    int destroyedRuns = 0;
    int keptRuns = 0;
    QVERIFY(manager->deferUntilOnline(context.get(), [&destroyedRuns] { ++destroyedRuns; }));
    QVERIFY(manager->deferUntilOnline(this, [&keptRuns] { ++keptRuns; }));
    // Destroying the context drops its callback, while the callback whose context is still alive
    // runs.
    context.reset();
    m_network->setOnline(true);
    QCOMPARE(destroyedRuns, 0);
    QCOMPARE(keptRuns, 1);
}

void TestConnectivityManager::offlineModeBlocksToo()
{
    auto *manager = ConnectivityManager::instance();
    QSignalSpy offline(manager, &ConnectivityManager::offlineModeChanged);
    // Setting offline mode emits offlineModeChanged with the new value and makes deferUntilOnline
    // queue even with the network up.
    manager->bindableOfflineMode().setValue(true);
    QVERIFY(manager->cachedOfflineMode());
    QCOMPARE(offline.count(), 1);
    QCOMPARE(offline.at(0).at(0).toBool(), true);
    int runs = 0;
    QVERIFY(manager->deferUntilOnline(this, [&runs] { ++runs; }));
    manager->bindableOfflineMode().setValue(false);
    QCOMPARE(runs, 1);
    QVERIFY(!manager->cachedOfflineMode());
}

void TestConnectivityManager::blockedReportsAreRateLimited()
{
    auto *manager = ConnectivityManager::instance();
    QSignalSpy blocked(manager, &ConnectivityManager::networkRequestBlockedByOfflineMode);
    m_network->setOnline(false);
    // Ten blocked calls 100 ms apart end 900 ms after the first, and the test expects only the
    // first to be reported.
    for (int i = 0; i < 10; ++i) {
        QVERIFY(manager->deferUntilOnline(this, [] {}));
        m_nowMs += 100;
    }
    QCOMPARE(blocked.count(), 1);
    // 1500 ms after the first report: another one.
    m_nowMs += ConnectivityManager::BlockedReportIntervalMs - 1000;
    QVERIFY(manager->deferUntilOnline(this, [] {}));
    QCOMPARE(blocked.count(), 2);
    // Not blocked: reporting does nothing.
    m_network->setOnline(true);
    m_nowMs += 10'000;
    // reportBlockedRequest emits nothing while not blocked, even long after the last report.
    manager->reportBlockedRequest();
    QCOMPARE(blocked.count(), 2);
}

void TestConnectivityManager::workerThreadNeverDefers()
{
    auto *manager = ConnectivityManager::instance();
    QSignalSpy blocked(manager, &ConnectivityManager::networkRequestBlockedByOfflineMode);
    m_network->setOnline(false);
    bool deferred = true;
    bool ran = false;
    // The thread captures locals by reference; wait() joins it before they are read.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // Called off the main thread, deferUntilOnline returns false without queuing, even though
        // offline.
        deferred = manager->deferUntilOnline(manager, [&ran] { ran = true; });
        // Off the GUI thread the report hops over by a queued call.
        manager->reportBlockedRequest();
    }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QVERIFY(!deferred);
    // No signal has arrived right after the thread ends; it arrives once the queued call is
    // delivered on this thread, which QTRY_COMPARE allows by running events.
    QCOMPARE(blocked.count(), 0);
    QTRY_COMPARE(blocked.count(), 1);
    m_network->setOnline(true);
    // Coming online later runs nothing, so the worker's call queued no callback.
    QVERIFY(!ran);
}

void TestConnectivityManager::qmlSingletonIsTheProcessInstance()
{
    // The QML factory returns the same singleton, and that singleton is parented to the
    // application object.
    QCOMPARE(ConnectivityManager::create(nullptr, nullptr), ConnectivityManager::instance());
    QCOMPARE(ConnectivityManager::instance()->parent(), QCoreApplication::instance());
}

QTEST_GUILESS_MAIN(TestConnectivityManager)
#include "tst_connectivitymanager.moc"
