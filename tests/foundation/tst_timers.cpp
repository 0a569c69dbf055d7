/*
 * Tests the timing helpers: AsyncCommandDispatcher runs queued functions one at a time, each after
 * a delay counted from the previous call; SingleShot owns self-deleting one-shot timers it can
 * cancel; BrainTimer exposes a bindable running property; vaxon::Watchdog fires a callback unless
 * fed or disarmed; NShotTimer emits a fixed number of timeouts. BlockReuse is a polymorphic memory
 * resource that makes a freed timer's block be handed to the next timer, so address reuse happens
 * every time instead of by chance. Timing checks use lower bounds and QTRY waits, and a fresh
 * LogCapture per test catches error records.
 */
#include "asynccommanddispatcher.h"
#include "braintimer.h"
#include "logcapture.h"
#include "nshottimer.h"
#include "singleshot.h"
#include "timers.h"
#include "watchdog.h"

#include <QElapsedTimer>
#include <QJSEngine>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory_resource>
#include <utility>

#include <spdlog/spdlog.h>

using namespace std::chrono_literals;

// Memory reuse on demand: any allocator may hand a freed block straight to
// the next object of its size, but a sanitiser's quarantine never does. The
// timers of one SingleShot are made here; a test names the block of one
// timer, and when that timer is deleted its block is held back and given to
// the next timer.
class BlockReuse : public std::pmr::memory_resource
{
public:
    // Names one block; the first time it is freed it is held instead of released, and the watch is
    // cleared.
    void watch(void *block) { m_watched = block; }

    // Returns a held block that no later allocation claimed.
    ~BlockReuse() override
    {
        if (m_held)
            upstream()->deallocate(m_held, m_heldBytes, m_heldAlignment);
    }

private:
    static std::pmr::memory_resource *upstream() { return std::pmr::new_delete_resource(); }

    // The held block is given out only for the same size and alignment, so it goes to the next
    // timer of the same type; std::exchange clears it so it is given out once.
    void *do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        if (m_held && bytes == m_heldBytes && alignment == m_heldAlignment)
            return std::exchange(m_held, nullptr);
        return upstream()->allocate(bytes, alignment);
    }

    void do_deallocate(void *block, std::size_t bytes, std::size_t alignment) override
    {
        // A block is held only when nothing is held already, so at most one block waits at a time.
        if (block && block == m_watched && !m_held) {
            m_watched = nullptr;
            m_held = block;
            m_heldBytes = bytes;
            m_heldAlignment = alignment;
            return;
        }
        upstream()->deallocate(block, bytes, alignment);
    }

    // Each resource keeps its own held block, so two are interchangeable only if they are the same
    // object.
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override { return this == &other; }

    void *m_watched = nullptr;
    void *m_held = nullptr;
    std::size_t m_heldBytes = 0;
    std::size_t m_heldAlignment = 0;
};

class TestTimers : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<LogCapture> m_capture;

private slots:
    void init()
    {
        m_capture = std::make_shared<LogCapture>();
        // No set_level here: the default level still passes the err record that
        // dispatcherCallAfterFromScript checks.
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", m_capture));
    }

    void dispatcherRunsInOrderWithDelaysBetweenCalls_data()
    {
        QTest::addColumn<int>("firstDelay");
        QTest::addColumn<int>("secondDelay");
        QTest::newRow("100 then 0") << 100 << 0;
        QTest::newRow("100 then 500") << 100 << 500;
    }

    void dispatcherRunsInOrderWithDelaysBetweenCalls()
    {
        // Example "100 then 500": f runs no earlier than about 100 ms, g about 500 ms after f,
        // with 5 ms of slack for timer rounding.
        QFETCH(int, firstDelay);
        QFETCH(int, secondDelay);
        AsyncCommandDispatcher dispatcher;
        QCOMPARE(dispatcher.objectName(), QStringLiteral("AsyncCommandDispatcher"));
        QElapsedTimer clock;
        clock.start();
        std::vector<std::pair<char, qint64>> runs;
        dispatcher.call([&] { runs.emplace_back('f', clock.elapsed()); }, firstDelay);
        dispatcher.call([&] { runs.emplace_back('g', clock.elapsed()); }, secondDelay);
        QTRY_COMPARE_WITH_TIMEOUT(runs.size(), std::size_t(2), 5000);
        QCOMPARE(runs[0].first, 'f');
        QCOMPARE(runs[1].first, 'g');
        // Each delay counts from the previous call; lower bounds only.
        QVERIFY(runs[0].second >= firstDelay - 5);
        QVERIFY(runs[1].second - runs[0].second >= secondDelay - 5);
        // Both functions have run, so nothing is left queued.
        QCOMPARE(dispatcher.pendingCount(), std::size_t(0));
    }

    void dispatcherCallQueuedFromACallRunsLater()
    {
        AsyncCommandDispatcher dispatcher;
        bool insideFirst = false;
        bool secondRanInsideFirst = false;
        bool secondRan = false;
        // The inner call is queued while the outer one runs; insideFirst is reset before the outer
        // returns, so secondRanInsideFirst is true only if the inner ran synchronously.
        dispatcher.call([&] {
            insideFirst = true;
            dispatcher.call([&] {
                secondRanInsideFirst = insideFirst;
                secondRan = true;
            }, 0);
            insideFirst = false;
        }, 0);
        QTRY_VERIFY(secondRan);
        QVERIFY(!secondRanInsideFirst);
    }

    void dispatcherCancelAll()
    {
        AsyncCommandDispatcher dispatcher;
        int ran = 0;
        dispatcher.call([&] { ran += 1; }, 30);
        dispatcher.call([&] { ran += 10; }, 0);
        // Both calls are cancelled before either delay passed; the 80 ms wait goes well past the
        // 30 ms one.
        dispatcher.cancelAll();
        QCOMPARE(dispatcher.pendingCount(), std::size_t(0));
        QTest::qWait(80);
        QCOMPARE(ran, 0);
        // A later call starts a fresh timer.
        dispatcher.call([&] { ran += 100; }, 0);
        QTRY_COMPARE(ran, 100);
    }

    void dispatcherCancelAllFromInsideACall()
    {
        AsyncCommandDispatcher dispatcher;
        std::vector<int> ran;
        // Function 1 queues 3 and then cancels everything, which also drops 2, queued before it
        // ran, so only 1 runs.
        dispatcher.call([&] {
            ran.push_back(1);
            dispatcher.call([&] { ran.push_back(3); }, 0);
            dispatcher.cancelAll();
        }, 0);
        dispatcher.call([&] { ran.push_back(2); }, 0);
        QTRY_COMPARE(ran.size(), std::size_t(1));
        QTest::qWait(50);
        QCOMPARE(ran, std::vector<int>{1});
    }

    void dispatcherDestroyedWithQueuedCallsRunsNone()
    {
        bool ran = false;
        // The copy captured by the lambda becomes the only owner after reset, so watch expiring
        // shows the queued function object was destroyed, not just skipped.
        auto shared = std::make_shared<int>(0);
        std::weak_ptr<int> watch = shared;
        {
            AsyncCommandDispatcher dispatcher;
            dispatcher.call([&ran, shared] { ran = true; }, 0);
            shared.reset();
        }
        QVERIFY(watch.expired()); // the queued function was destroyed with it
        QTest::qWait(20);
        QVERIFY(!ran);
    }

    void dispatcherIgnoresEmptyFunction()
    {
        AsyncCommandDispatcher dispatcher;
        bool ran = false;
        // An empty function is skipped and does not block the call queued after it.
        dispatcher.call(std::function<void()>(), 0);
        dispatcher.call([&] { ran = true; }, 0);
        QTRY_VERIFY(ran);
    }

    void dispatcherCallAfterFromScript()
    {
        QJSEngine engine;
        AsyncCommandDispatcher dispatcher;
        engine.globalObject().setProperty(QStringLiteral("log"), engine.newArray());
        const QJSValue callable = engine.evaluate(QStringLiteral("(function() { log.push('called'); })"));
        QVERIFY(callable.isCallable());
        // Delays count from the previous call, so the callable runs after the 10 ms non-callable
        // entry; once log holds "called" the error line is already there.
        dispatcher.callAfter(QJSValue(42), 10);
        dispatcher.callAfter(callable, 0);
        QVERIFY(m_capture->texts().empty()); // the error is logged when the delay has passed
        QTRY_COMPARE(engine.globalObject().property(QStringLiteral("log")).property(0).toString(),
                     QStringLiteral("called"));
        const auto lines = m_capture->lines();
        QCOMPARE(lines.size(), std::size_t(1));
        QCOMPARE(lines[0].text, std::string("Passed value is not callable ?"));
        QCOMPARE(lines[0].level, spdlog::level::err);
    }

    void singleShotRunsLaterOnce()
    {
        SingleShot shots;
        int ran = 0;
        // invoke returns the timer object, and the QPointer below detects when it is deleted.
        QObject *timer = shots.invoke(0, [&] { ++ran; });
        QCOMPARE(timer->objectName(), QStringLiteral("SingleShot"));
        QPointer<QObject> watch(timer);
        QCOMPARE(ran, 0);
        QCOMPARE(shots.pendingCount(), 1);
        QTRY_COMPARE(ran, 1);
        QCOMPARE(shots.pendingCount(), 0);
        QVERIFY(watch.isNull()); // the fired timer is deleted
        QTest::qWait(20);
        QCOMPARE(ran, 1);
    }

    void singleShotCancelAll()
    {
        int ran = 0;
        QPointer<QObject> first;
        {
            SingleShot shots;
            // The 0 ms timer has not fired yet because no event loop ran; cancelAll deletes it, as
            // first becoming null shows.
            first = shots.invoke(0, [&] { ran += 1; });
            shots.invoke(5, [&] { ran += 10; });
            shots.cancelAll();
            QCOMPARE(shots.pendingCount(), 0);
            QVERIFY(first.isNull());
            shots.invoke(0, [&] { ran += 100; });
            QTRY_COMPARE(ran, 100);
            // Queued with 0 ms, but the scope ends before the event loop runs it.
            shots.invoke(0, [&] { ran += 1000; });
        } // destruction cancels what is left
        QTest::qWait(30);
        QCOMPARE(ran, 100);
    }

    void singleShotFunctionCancelsTheOthers()
    {
        SingleShot shots;
        std::vector<int> ran;
        // This first function cancels the 40 ms timer from inside its own firing.
        shots.invoke(0, [&] {
            ran.push_back(1);
            shots.cancelAll();
        });
        shots.invoke(40, [&] { ran.push_back(2); });
        QTRY_COMPARE(ran.size(), std::size_t(1));
        QTest::qWait(80);
        QCOMPARE(ran, std::vector<int>{1});
        QCOMPARE(shots.pendingCount(), 0);
    }

    // A function that cancels everything and then starts a new timer: the
    // new timer may sit where the cancelled one was (allocators reuse freed
    // memory at once); it must still run. Here it always does sit there.
    void singleShotCancelThenInvokeFromAFunction()
    {
        BlockReuse memory;
        // Every timer of this SingleShot is allocated from memory, so BlockReuse sees its block.
        SingleShot shots(&memory);
        int started = 0;
        int ran = 0;
        int reused = 0;
        QObject *firing = nullptr;
        // Each run cancels all, which frees the firing timer; its block is held and handed
        // straight to the timer invoked next.
        std::function<void()> step = [&] {
            ++ran;
            shots.cancelAll(); // deletes the firing timer: its block is held
            if (started < 24) {
                ++started;
                QObject *next = shots.invoke(0, step);
                // Equal pointers mean the new timer sits at the address of the one that just fired
                // and was deleted.
                reused += next == firing ? 1 : 0;
                // Watching the new timer makes its block the one held when the next step cancels
                // it.
                memory.watch(firing = next);
            }
        };
        ++started;
        memory.watch(firing = shots.invoke(0, step));
        // The first invoke plus 23 inside step (started goes from 1 to 24) gives 24 runs.
        QTRY_COMPARE(ran, 24);
        QCOMPARE(reused, 23); // every new timer took the block of the one that fired
        QCOMPARE(shots.pendingCount(), 0);
    }

    void brainTimerFollowsRunning()
    {
        BrainTimer timer;
        QCOMPARE(timer.objectName(), QStringLiteral("BrainTimer"));
        QVERIFY(!timer.running());
        timer.setSingleShot(true);
        timer.setInterval(10);
        QSignalSpy changed(&timer, &BrainTimer::runningChanged);
        QSignalSpy fired(&timer, &QTimer::timeout);
        timer.setRunning(true);
        // Setting the same value again emits nothing, so only one runningChanged is counted.
        timer.setRunning(true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QVERIFY(timer.isActive());
        QTRY_COMPARE(fired.size(), 1);
        QTest::qWait(30);
        QCOMPARE(fired.size(), 1);
        QVERIFY(timer.running()); // a fired single-shot timer keeps running true

        // The longer interval keeps the restarted timer from firing while the calls below run.
        timer.setInterval(1000);
        timer.setRunning(false);
        timer.setRunning(true);
        QVERIFY(timer.isActive());
        timer.setRunning(false);
        QVERIFY(!timer.isActive());
        // Changes so far: true, false, true, false, which makes four.
        QCOMPARE(changed.size(), 4);
    }

    void brainTimerRunningCanBeBound()
    {
        BrainTimer timer;
        timer.setInterval(1000);
        QProperty<bool> wanted(false);
        // The binding drives running, and isActive follows at once, with no event loop turn
        // between.
        timer.bindableRunning().setBinding([&] { return wanted.value(); });
        QVERIFY(!timer.isActive());
        wanted = true;
        QVERIFY(timer.isActive());
        wanted = false;
        QVERIFY(!timer.isActive());
    }

    void watchdogFiresOnceOnExpiry()
    {
        vaxon::Watchdog watchdog;
        int fired = 0;
        watchdog.arm(20ms, [&] { ++fired; });
        // Pending stays true until the callback has run.
        QVERIFY(watchdog.isPending());
        QTRY_COMPARE(fired, 1);
        QVERIFY(!watchdog.isPending());
        QTest::qWait(60);
        QCOMPARE(fired, 1);
    }

    void watchdogFedOrDisarmedDoesNotFire()
    {
        vaxon::Watchdog fedDog;
        vaxon::Watchdog disarmedDog;
        int fedFired = 0;
        int disarmedFired = 0;
        // The loop feeds every 50 ms for about 500 ms, longer than the 400 ms timeout, so only
        // feeding keeps it from firing.
        fedDog.arm(400ms, [&] { ++fedFired; });
        disarmedDog.arm(20ms, [&] { ++disarmedFired; });
        disarmedDog.disarm();
        QVERIFY(!disarmedDog.isArmed());
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(50);
            fedDog.feed();
        }
        QCOMPARE(fedFired, 0);
        QCOMPARE(disarmedFired, 0);
        QVERIFY(!disarmedDog.isPending()); // its timer ran out without a callback
        QTRY_COMPARE(fedFired, 1); // stops being fed: fires
    }

    void watchdogCallbackMayDisarmOrRearm()
    {
        // The running callback drops or replaces itself; what it captured must
        // stay valid until it returns.
        vaxon::Watchdog watchdog;
        std::vector<std::string> seen;
        // The text is pushed after disarm has been called from inside this same callback, so it is
        // read after the callback asked to drop itself.
        watchdog.arm(0ms, [&watchdog, &seen, text = std::string(64, 'd')] {
            watchdog.disarm();
            seen.push_back(text);
        });
        QTRY_COMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0], std::string(64, 'd'));
        QVERIFY(!watchdog.isArmed());

        watchdog.arm(0ms, [&watchdog, &seen, text = std::string(64, 'r')] {
            // The rearm replaces the running callback; the "r" text is pushed before the new
            // callback fires, giving the order checked below.
            watchdog.arm(0ms, [&seen] { seen.push_back("second"); });
            seen.push_back(text);
        });
        QTRY_COMPARE(seen.size(), std::size_t(3));
        QCOMPARE(seen[1], std::string(64, 'r'));
        QCOMPARE(seen[2], std::string("second"));
    }

    void watchdogDisarmWithNothingStored()
    {
        vaxon::Watchdog watchdog;
        // With nothing armed, disarm and feed change nothing.
        watchdog.disarm();
        watchdog.feed();
        QVERIFY(!watchdog.isArmed());
        QVERIFY(!watchdog.isPending());
    }

    void nShotTimerCountsDown()
    {
        NShotTimer timer;
        QSignalSpy timeouts(&timer, &NShotTimer::timeout);
        QSignalSpy ended(&timer, &NShotTimer::timerEnded);
        // With these arguments the test expects exactly three timeouts and one timerEnded, and
        // none of either after a further 30 ms.
        timer.start(3, 5);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(timeouts.size(), 3);
        QTest::qWait(30);
        QCOMPARE(timeouts.size(), 3);
        QCOMPARE(ended.size(), 1);
    }

    void byteVectorRoundTrip()
    {
        // The explicit length keeps the leading zero byte; 0x80 and 0xff check that values above
        // 0x7f come through unchanged in both directions.
        const QByteArray bytes("\x00\x01\x7f\x80\xff", 5);
        const std::vector<std::uint8_t> vector = toByteVector(bytes);
        QCOMPARE(vector, (std::vector<std::uint8_t>{0x00, 0x01, 0x7f, 0x80, 0xff}));
        QCOMPARE(fromByteVector(vector), bytes);
        QVERIFY(toByteVector(QByteArray()).empty());
        QVERIFY(fromByteVector({}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTimers)
#include "tst_timers.moc"
