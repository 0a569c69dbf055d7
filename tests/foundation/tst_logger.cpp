/*
 * Exercises the logging graph built by LoggerInitializer: a synchronous default logger whose sinks
 * include the crash dump ring and test captures, an asynchronous logger named AppLogger that hands
 * lines to a replaceable callback on a worker thread, and the Qt message handler that routes
 * qDebug and related calls into spdlog. All slots share the graph kept in m_logger. The first slot
 * creates it, init and cleanup add and remove a fresh LogCapture around each slot, and the last
 * two slots tear it down and, in one case, rebuild it, so slot order matters. Checks on the
 * capture read it right after logging, while callback deliveries are awaited with condition
 * variables.
 */
#include "crashdumpsink.h"
#include "logcapture.h"
#include "loggerinitializer.h"
#include "logging.h"

#include <QRegularExpression>
#include <QTest>

#include <spdlog/async.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>

namespace {

// Fields in order: local date and time with milliseconds and UTC offset, source file and line,
// level, thread id and function, then the message; linePattern's regular expression mirrors it
// field by field.
constexpr auto filePattern = "[%Y-%m-%d %H:%M:%S.%e %z] [%s:%#] [%l:%t:%!] %v";

// Collects what reaches the log callback of the asynchronous logger.
struct AsyncReceiver
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> formatted;
    std::vector<std::string> loggerNames;
    // Uses CRLF line endings, the same ending the linePattern expression expects from the capture.
    spdlog::pattern_formatter formatter{filePattern, spdlog::pattern_time_type::local, "\r\n"};

    // Runs on the async worker; formatting happens outside the lock, and both vectors are appended
    // under it together, so a given index refers to the same line in each.
    void receive(const spdlog::details::log_msg &msg)
    {
        spdlog::memory_buf_t buffer;
        formatter.format(msg, buffer);
        std::lock_guard<std::mutex> lock(mutex);
        formatted.emplace_back(buffer.data(), buffer.size());
        loggerNames.emplace_back(msg.logger_name.data(), msg.logger_name.size());
        arrived.notify_all();
    }

    // Waits for a line containing `text`; returns it, or an empty string.
    std::string waitFor(const std::string &text)
    {
        std::unique_lock<std::mutex> lock(mutex);
        std::string found;
        // The predicate rescans every stored line on each wakeup. After 10 seconds without a
        // match, found stays empty, which callers treat as failure.
        arrived.wait_for(lock, std::chrono::seconds(10), [&] {
            for (std::size_t i = 0; i < formatted.size(); ++i) {
                if (formatted[i].find(text) != std::string::npos) {
                    found = formatted[i];
                    foundLogger = loggerNames[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Logger name of the line last returned by waitFor; written only on a match.
    std::string foundLogger;
};

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private:
    // Owns the graph across slots; resetting it runs teardown, as the two teardown slots check.
    std::shared_ptr<LoggerInitializer> m_logger;
    // Recreated for each slot, so texts() and lines() hold only the current slot's lines.
    std::shared_ptr<LogCapture> m_capture;

private slots:
    // Must run first: the crash dump snapshot stays empty before the graph exists, after a line is
    // logged without a ring, and right after crashdumpInit.
    void snapshotIsEmptyBeforeInit()
    {
        QVERIFY(crashdumpSnapshot().isEmpty());
        m_logger = LoggerInitializer::create();
        SPDLOG_INFO("logged before the ring exists");
        QVERIFY(crashdumpSnapshot().isEmpty());
        crashdumpInit();
        QVERIFY(crashdumpSnapshot().isEmpty());
    }

    void init()
    {
        // Runs before every slot.
        m_capture = std::make_shared<LogCapture>(filePattern);
        LoggerInitializer::addSink(m_capture);
    }

    void cleanup()
    {
        LoggerInitializer::removeSink(m_capture);
        // Clearing the callback keeps a slot's callback, which may capture that slot's locals by
        // reference, from being called after the slot ends.
        LoggerInitializer::setLogCallback(nullptr);
    }

    void defaultLoggerGraph()
    {
        // Expects the default logger at trace with three sinks at this point, the crash dump sink
        // first, and a registered async logger AppLogger also at trace.
        QCOMPARE(LoggerInitializer::instance(), m_logger.get());
        QCOMPARE(spdlog::default_logger()->name(), std::string("VaxonApp"));
        QCOMPARE(spdlog::default_logger()->level(), spdlog::level::trace);
        QCOMPARE(spdlog::default_logger()->sinks().size(), std::size_t(3));
        QCOMPARE(spdlog::default_logger()->sinks().front(), std::static_pointer_cast<spdlog::sinks::sink>(crashdumpSink()));
        auto async = spdlog::get("AppLogger");
        QVERIFY(async);
        QCOMPARE(async->level(), spdlog::level::trace);
    }

    void linePattern()
    {
        // The SPDLOG_INFO call is on the next line, and %# must report that line; putting any line
        // between the two breaks the match.
        const int line = __LINE__ + 1;
        SPDLOG_INFO("Connected to {} after {} ms", QStringLiteral("Ring ÄB"), 42);
        const auto lines = m_capture->lines();
        QCOMPARE(lines.size(), std::size_t(1));
        // Anchored at both ends: date and time with three-digit milliseconds and a +hh:mm or
        // -hh:mm offset, then file and line, level name, any thread id and the bare function name,
        // then the message with the non-ASCII QString intact and a CRLF ending.
        const QRegularExpression pattern(QStringLiteral(
            "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} [+-]\\d\\d:\\d\\d\\] "
            "\\[tst_logger\\.cpp:%1\\] \\[info:\\d+:linePattern\\] "
            "Connected to Ring ÄB after 42 ms\\r\\n$").arg(line));
        const QString formatted = QString::fromStdString(lines[0].formatted);
        QVERIFY2(pattern.match(formatted).hasMatch(), qPrintable(formatted));
    }

    void everyLevelPasses()
    {
        SPDLOG_TRACE("t");
        SPDLOG_DEBUG("d");
        SPDLOG_INFO("i");
        SPDLOG_WARN("w");
        SPDLOG_ERROR("e");
        SPDLOG_CRITICAL("c");
        // All six levels must reach the capture, in the order logged, which means nothing in the
        // default path filters below trace.
        QCOMPARE(m_capture->texts(), (std::vector<std::string>{"t", "d", "i", "w", "e", "c"}));
    }

    void asyncLoggerForwardsToCallback()
    {
        auto receiverPtr = std::make_shared<AsyncReceiver>();
        AsyncReceiver &receiver = *receiverPtr;
        // The callback holds the receiver by shared_ptr, so the receiver stays alive if the worker
        // is still delivering when this slot's locals go away.
        LoggerInitializer::setLogCallback([receiverPtr](const spdlog::details::log_msg &msg) { receiverPtr->receive(msg); });
        const int line = __LINE__ + 1;
        SPDLOG_WARN("through the queue {}", 1);
        // The line is delivered on the worker thread, so this waits instead of reading at once.
        const QString formatted = QString::fromStdString(receiver.waitFor("through the queue 1"));
        LoggerInitializer::setLogCallback(nullptr);
        // The logger name shows the line came through the asynchronous logger.
        QCOMPARE(receiver.foundLogger, std::string("AppLogger"));
        // The timestamp is matched loosely, while file, line, level and the caller's function name
        // must survive the queue unchanged.
        const QRegularExpression pattern(QStringLiteral(
            "^\\[[^]]+\\] \\[tst_logger\\.cpp:%1\\] \\[warning:\\d+:asyncLoggerForwardsToCallback\\] "
            "through the queue 1\\r\\n$").arg(line));
        QVERIFY2(pattern.match(formatted).hasMatch(), qPrintable(formatted));
    }

    // The callback's owner is let go right after the callback is replaced:
    // a line still being delivered must have ended by then, or the owner
    // would be destroyed on the logging thread.
    void replacingWaitsForTheDeliveryInProgress()
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool release = false;
        std::vector<std::string> order;
        // Blocks the worker inside the callback until release is set, recording when the delivery
        // ends.
        LoggerInitializer::setLogCallback([&](const spdlog::details::log_msg &) {
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            order.emplace_back("delivery ended");
        });
        SPDLOG_INFO("held in the callback");
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Makes sure the worker is inside the callback before replacement starts.
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
        }
        std::atomic<bool> replaced = false;
        // Replacement runs on its own thread because it is expected to block until the held
        // delivery ends; "replaced" is recorded only after setLogCallback returns.
        std::thread replacer([&] {
            LoggerInitializer::setLogCallback(nullptr);
            std::lock_guard<std::mutex> lock(mutex);
            order.emplace_back("replaced");
            replaced = true;
        });
        // A replacement that does not wait returns at once.
        QTest::qWaitFor([&] { return replaced.load(); }, 200);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex so the waiting callback cannot miss it.
            release = true;
            changed.notify_all();
        }
        replacer.join();
        // This order shows setLogCallback returned only after the running delivery finished.
        QCOMPARE(order, (std::vector<std::string>{"delivery ended", "replaced"}));
    }

    void asyncLoggerWithoutCallbackDropsSilently()
    {
        // More lines than the queue holds: without a callback the worker still
        // drains the queue, so the logging thread never blocks for good.
        for (int i = 0; i < 3000; ++i)
            SPDLOG_DEBUG("dropped {}", i);
        // Set only after the flood; a line logged afterwards must still arrive.
        auto receiverPtr = std::make_shared<AsyncReceiver>();
        AsyncReceiver &receiver = *receiverPtr;
        LoggerInitializer::setLogCallback([receiverPtr](const spdlog::details::log_msg &msg) { receiverPtr->receive(msg); });
        SPDLOG_INFO("after the dropped lines");
        QVERIFY(!receiver.waitFor("after the dropped lines").empty());
    }

    void fullQueueMakesTheLoggingThreadWait()
    {
        // The worker is held inside the callback: the queue fills up to its
        // 1024 messages and the logging thread then waits instead of dropping.
        struct Gate
        {
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
            std::vector<std::string> queued;
            std::set<std::thread::id> threads;
        };
        // Shared with the callback by shared_ptr, so the Gate stays valid even if the worker calls
        // the callback after this slot returns.
        auto gate = std::make_shared<Gate>();
        const auto pool = spdlog::thread_pool();
        // Polls until earlier lines are gone, so the queue size below counts only this slot's
        // lines.
        QTRY_COMPARE(pool->queue_size(), std::size_t(0)); // lines of earlier tests are gone
        // spdlog counts messages dropped on overflow; an unchanged counter at the end shows
        // nothing was discarded.
        const std::size_t overrunsBefore = pool->overrun_counter();
        LoggerInitializer::setLogCallback([gate](const spdlog::details::log_msg &msg) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            // Every delivery waits here until the gate opens, so the worker stays inside the
            // callback while the producer keeps filling the queue.
            gate->opened.wait(lock, [&] { return gate->open; });
            const std::string text(msg.payload.data(), msg.payload.size());
            // Only this slot's lines are collected, but every delivery's thread id is recorded.
            if (text.starts_with("queued "))
                gate->queued.push_back(text);
            gate->threads.insert(std::this_thread::get_id());
        });
        std::atomic<bool> producerDone{false};
        std::thread producer([&producerDone] {
            // With one line held in the callback and 1024 queued, the producer blocks long before
            // its 1100th line.
            for (int i = 0; i < 1100; ++i)
                SPDLOG_DEBUG("queued {}", i);
            producerDone = true;
        });
        QTRY_COMPARE(pool->queue_size(), std::size_t(1024));
        // Gives a dropping queue time to let the producer finish; the producer must still be
        // blocked and the queue still full.
        QTest::qWait(50);
        QVERIFY(!producerDone);
        QCOMPARE(pool->queue_size(), std::size_t(1024));
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            gate->open = true;
        }
        // Notified after the lock is released; the held delivery and every later one now pass the
        // gate.
        gate->opened.notify_all();
        producer.join();
        const auto queuedCount = [&gate] {
            std::lock_guard<std::mutex> lock(gate->mutex);
            return gate->queued.size();
        };
        // Lines may still be queued after join, so this polls until all 1100 have been delivered.
        QTRY_COMPARE(queuedCount(), std::size_t(1100));
        LoggerInitializer::setLogCallback(nullptr);
        // Nothing lost, in the order logged, all on the one worker thread.
        std::lock_guard<std::mutex> lock(gate->mutex);
        for (int i = 0; i < 1100; ++i)
            QCOMPARE(gate->queued[std::size_t(i)], "queued " + std::to_string(i));
        // A single thread id that is not the test thread's shows that every delivery ran on one
        // worker thread.
        QCOMPARE(gate->threads.size(), std::size_t(1));
        QVERIFY(!gate->threads.contains(std::this_thread::get_id()));
        QCOMPARE(pool->overrun_counter(), overrunsBefore);
    }

    void removedSinkGetsNothing()
    {
        SPDLOG_INFO("one");
        LoggerInitializer::removeSink(m_capture);
        // Logged after removal, so only the first line reaches the capture.
        SPDLOG_INFO("two");
        QCOMPARE(m_capture->texts(), std::vector<std::string>{"one"});
    }

    void qtMessagesAreRouted()
    {
        // Line of the qWarning call; the Qt context carries it into the log line's line field.
        const int line = __LINE__ + 1;
        qWarning("Bluetooth adapter %s", "gone");
        qDebug() << "debug text";
        qCritical("critical text");
        qInfo("info text");
        const auto lines = m_capture->lines();
        QCOMPARE(lines.size(), std::size_t(4));
        // The expected text appends " @ " plus file and function from the Qt context, while the
        // file and function fields themselves are both set to qt.
        const std::string where = std::string(" @ ") + __FILE__ + ":" + Q_FUNC_INFO;
        QCOMPARE(lines[0].text, "Bluetooth adapter gone" + where);
        QCOMPARE(lines[0].level, spdlog::level::warn);
        QCOMPARE(lines[0].file, std::string("qt"));
        QCOMPARE(lines[0].function, std::string("qt"));
        QCOMPARE(lines[0].line, line);
        QCOMPARE(lines[1].level, spdlog::level::debug);
        QCOMPARE(lines[1].text, "debug text" + where);
        // qCritical maps to spdlog's err level; qFatal maps to critical, as
        // qtFatalIsCriticalAndFlushed shows.
        QCOMPARE(lines[2].level, spdlog::level::err);
        QCOMPARE(lines[3].level, spdlog::level::info);
    }

    void crashdumpKeepsTheLastBytes()
    {
        // A fresh ring, so the snapshot holds only this slot's bytes.
        crashdumpInit();
        // Records the full formatted text of every line; the ring is expected to hold exactly
        // these bytes.
        auto all = std::make_shared<LogCapture>("%+");
        LoggerInitializer::addSink(all);
        for (int i = 0; i < 5000; ++i)
            SPDLOG_INFO("crash dump filler line {:06} {}", i, std::string(100 + i % 37, 'x'));
        LoggerInitializer::removeSink(all);
        std::string expected;
        for (const auto &line : all->lines())
            expected += line.formatted;
        QVERIFY(expected.size() > 600 * 1024);
        const QByteArray snapshot = crashdumpSnapshot();
        // A full ring returns exactly 524288 bytes: the last 524288 bytes ever written, which can
        // begin partway through a line.
        QCOMPARE(snapshot.size(), qsizetype(524288));
        QVERIFY(snapshot.endsWith("\r\n"));
        QVERIFY(snapshot.endsWith(QByteArray::fromStdString(all->lines().back().formatted)));
        QCOMPARE(snapshot, QByteArray::fromStdString(expected.substr(expected.size() - 524288)));
        // A fresh ring starts empty.
        crashdumpInit();
        QVERIFY(crashdumpSnapshot().isEmpty());
        SPDLOG_INFO("first");
        QVERIFY(crashdumpSnapshot().endsWith("first\r\n"));
    }

    void crashdumpKeepsOnlyTheStartOfAnOversizedLine()
    {
        crashdumpInit();
        // A single 600000-byte payload is larger than the whole ring.
        SPDLOG_INFO("{}", std::string(600000, 'y'));
        const QByteArray snapshot = crashdumpSnapshot();
        QCOMPARE(snapshot.size(), qsizetype(524288));
        // The start of the oversized line is kept, starting with its [ prefix; the cut end leaves
        // payload bytes and no CRLF.
        QVERIFY(snapshot.startsWith("["));
        QVERIFY(snapshot.endsWith("yyyy"));
        // A later line still goes in and ends the snapshot, which stays at full size.
        SPDLOG_INFO("next");
        QVERIFY(crashdumpSnapshot().endsWith("next\r\n"));
        QCOMPARE(crashdumpSnapshot().size(), qsizetype(524288));
    }

    void loggingFromManyThreads()
    {
        // 4 threads of 200 lines give 800 lines; the capture must hold all of them and the fresh
        // ring exactly 800 CRLF endings, so no line is lost.
        crashdumpInit();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 200; ++i)
                    SPDLOG_INFO("thread {} line {}", t, i);
            });
        for (auto &thread : threads)
            thread.join();
        QCOMPARE(m_capture->lines().size(), std::size_t(800));
        QCOMPARE(crashdumpSnapshot().count("\r\n"), qsizetype(800));
    }

    void qtFatalIsCriticalAndFlushed()
    {
        // Called directly: qFatal itself would end the process after the handler.
        struct FlushCounter : LogCapture
        {
            std::atomic<int> flushes{0};
            // Counts flush calls; the fatal path must flush exactly once.
            void flush_() override { ++flushes; }
        };
        auto counter = std::make_shared<FlushCounter>();
        LoggerInitializer::addSink(counter);
        // A built context gives fixed file, line and function values for the expected text.
        const QMessageLogContext context("brain/codec.cpp", 77, "void Codec::send()", "default");
        qtMessageHandler(QtFatalMsg, context, QStringLiteral("cannot continue"));
        LoggerInitializer::removeSink(counter);
        const auto lines = counter->lines();
        QCOMPARE(lines.size(), std::size_t(1));
        QCOMPARE(lines[0].level, spdlog::level::critical);
        QCOMPARE(lines[0].text, std::string("cannot continue @ brain/codec.cpp:void Codec::send()"));
        QCOMPARE(lines[0].line, 77);
        QCOMPARE(counter->flushes.load(), 1);
    }

    void qtMessageFromInsideTheHandlerIsDropped()
    {
        // A sink that itself produces a Qt message while handling one.
        struct ChattySink : LogCapture
        {
            void sink_it_(const spdlog::details::log_msg &msg) override
            {
                LogCapture::sink_it_(msg);
                // Limited to the outer message, so the nested warning is raised once per outer
                // line.
                if (std::string_view(msg.payload.data(), msg.payload.size()).starts_with("outer"))
                    qWarning("inner");
            }
        };
        auto chatty = std::make_shared<ChattySink>();
        LoggerInitializer::addSink(chatty);
        qWarning("outer");
        LoggerInitializer::removeSink(chatty);
        const auto texts = chatty->texts();
        // Only the outer line is captured; the nested qWarning raised while the handler is running
        // is not logged.
        QCOMPARE(texts.size(), std::size_t(1));
        QVERIFY(texts[0].starts_with("outer @ "));
        // Outside the handler the same message is routed in again.
        qWarning("inner");
        // The capture from init ends with this second inner message.
        QVERIFY(m_capture->texts().back().starts_with("inner @ "));
    }

    void teardownSurvivesAVanishedThreadPool()
    {
        // Something replaced spdlog's thread pool (or shut spdlog down) before
        // the logger is torn down: the teardown flush must not end the process.
        LoggerInitializer::removeSink(m_capture);
        // Installs a new global pool of 16 slots and one thread in place of the pool the graph was
        // built with, before teardown runs.
        spdlog::init_thread_pool(16, 1);
        // Releasing m_logger runs teardown, after which instance() must be null.
        m_logger.reset();
        QCOMPARE(LoggerInitializer::instance(), nullptr);

        // A fresh logging graph for the tests that follow.
        m_logger = LoggerInitializer::create();
        // The rebuilt graph must deliver through its async logger again; the callback owns the
        // receiver.
        auto receiver = std::make_shared<AsyncReceiver>();
        LoggerInitializer::setLogCallback([receiver](const spdlog::details::log_msg &msg) { receiver->receive(msg); });
        SPDLOG_INFO("graph rebuilt");
        QVERIFY(!receiver->waitFor("graph rebuilt").empty());
    }

    void teardownSilencesLogging()
    {
        // The Qt message handler that is installed right now (reinstalled at once).
        const auto currentQtHandler = [] {
            // qInstallMessageHandler returns the handler it replaces, so installing null and then
            // reinstalling that handler reads the current one without changing it.
            const QtMessageHandler handler = qInstallMessageHandler(nullptr);
            qInstallMessageHandler(handler);
            return handler;
        };
        QVERIFY(currentQtHandler() == &qtMessageHandler);
        LoggerInitializer::removeSink(m_capture);
        m_logger.reset();
        QVERIFY(currentQtHandler() != &qtMessageHandler);
        QCOMPARE(LoggerInitializer::instance(), nullptr);
        // After teardown the default logger is NULL_LOGGER at level off, so the critical line
        // below reaches no sink and the fresh ring stays empty.
        QCOMPARE(spdlog::default_logger()->name(), std::string("NULL_LOGGER"));
        QCOMPARE(spdlog::default_logger()->level(), spdlog::level::off);
        crashdumpInit();
        SPDLOG_CRITICAL("after teardown");
        QVERIFY(crashdumpSnapshot().isEmpty());
        // Qt's messages go back to the previous handler.
        qInfo("plain Qt output after teardown");
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
