/*
 * Tests the per-thread trace context: each TraceScope pushes an entry while it lives, and
 * rendering gives one "function:line @ name" line per entry, outermost first, with the name cut
 * after its last '/'. Scopes leave the stack when destroyed, including during exception unwinding,
 * and each thread sees only its own entries. The later tests check the throw and catch logging:
 * logAndThrow, VAXON_THROW and VAXON_LOG_CAUGHT write critical records with a line per stack frame
 * and flush, and logAndThrow calls the terminate callback. init clears that callback so one set by
 * an earlier test does not run in a later one.
 */
#include "logcapture.h"
#include "tracecontext.h"

#include <QRegularExpression>
#include <QTest>

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <thread>

namespace {

// Opens `remaining` nested scopes and records the rendering at the innermost.
void nest(int remaining, QByteArray &innermost)
{
    static const char *const file = "src/deep/nest.cpp";
    // The line field is the remaining depth, so the outermost entry shows 200 and the innermost 1.
    const TraceScope scope(TraceEntry{file, remaining, "void nest(int)"});
    if (remaining > 1)
        nest(remaining - 1, innermost);
    else
        innermost = TraceContext::toByteArray();
}

[[noreturn]] void throwFromNestedScopes()
{
    const TraceScope outer(TraceEntry{"a.cpp", 1, "outer"});
    const TraceScope inner(TraceEntry{"b.cpp", 2, "inner"});
    // Both scopes of this frame are destroyed as the exception unwinds through it;
    // exceptionUnwindsTheStack checks the stack returns to what it was.
    VAXON_THROW(std::runtime_error("deep failure"));
}

} // namespace

class TestTraceContext : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<LogCapture> m_capture;

private slots:
    void init()
    {
        m_capture = std::make_shared<LogCapture>();
        auto logger = std::make_shared<spdlog::logger>("test", m_capture);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
        // Clears any callback an earlier test set.
        setTerminateCallback(nullptr);
    }

    void renderingOfNestedScopes_data()
    {
        QTest::addColumn<QList<QByteArray>>("files");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("none") << QList<QByteArray>{} << QByteArray();
        QTest::newRow("one") << QList<QByteArray>{"/home/dev/brain/codec.cpp"}
                             << QByteArray("fn0:10 @ codec.cpp\n");
        QTest::newRow("outermost first")
            << QList<QByteArray>{"brain/a.cpp", "brain/sub/b.cpp", "c.cpp"}
            << QByteArray("fn0:10 @ a.cpp\nfn1:11 @ b.cpp\nfn2:12 @ c.cpp\n");
        // Only '/' separates, so a Windows path is printed whole.
        QTest::newRow("backslashes are not separators")
            << QList<QByteArray>{"C:\\src\\brain\\codec.cpp"}
            << QByteArray("fn0:10 @ C:\\src\\brain\\codec.cpp\n");
        // Nothing follows the last '/', so the printed name is empty.
        QTest::newRow("trailing slash") << QList<QByteArray>{"brain/"} << QByteArray("fn0:10 @ \n");
        QTest::newRow("empty name") << QList<QByteArray>{""} << QByteArray("fn0:10 @ \n");
    }

    void renderingOfNestedScopes()
    {
        QFETCH(QList<QByteArray>, files);
        QFETCH(QByteArray, expected);
        static const char *const functions[] = {"fn0", "fn1", "fn2"};
        std::vector<std::unique_ptr<TraceScope>> scopes;
        // Lines are 10 + i and functions indexed by i, so a row may have at most three files.
        for (int i = 0; i < files.size(); ++i)
            scopes.push_back(std::make_unique<TraceScope>(
                TraceEntry{files[i].constData(), 10 + i, functions[i]}));
        QCOMPARE(TraceContext::toByteArray(), expected);
        // Scopes are destroyed innermost first, as they would be on return.
        while (!scopes.empty())
            scopes.pop_back();
        QCOMPARE(TraceContext::toByteArray(), QByteArray());
    }

    void deepNestingBeyondInlineRoom()
    {
        QByteArray innermost;
        nest(200, innermost);
        const QList<QByteArray> lines = innermost.split('\n');
        QCOMPARE(lines.size(), 201); // 200 lines and the empty rest after the last '\n'
        QCOMPARE(lines.first(), QByteArray("void nest(int):200 @ nest.cpp"));
        QCOMPARE(lines.at(199), QByteArray("void nest(int):1 @ nest.cpp"));
        // After nest returns every scope has been popped.
        QCOMPARE(TraceContext::depth(), std::size_t(0));
        QVERIFY(TraceContext::toByteArray().isEmpty());
    }

    void threadsKeepTheirOwnStacks()
    {
        const TraceScope scope(TraceEntry{"main.cpp", 1, "mainThreadScope"});
        QByteArray seenByOther;
        QByteArray seenByOtherInside;
        // The other thread sees an empty stack before its own scope and only its own entry inside
        // it; the main thread's entry stays as it was.
        std::thread other([&] {
            seenByOther = TraceContext::toByteArray();
            const TraceScope otherScope(TraceEntry{"other.cpp", 2, "otherThreadScope"});
            seenByOtherInside = TraceContext::toByteArray();
        });
        other.join();
        QVERIFY(seenByOther.isEmpty());
        QCOMPARE(seenByOtherInside, QByteArray("otherThreadScope:2 @ other.cpp\n"));
        QCOMPARE(TraceContext::toByteArray(), QByteArray("mainThreadScope:1 @ main.cpp\n"));
    }

    void exceptionUnwindsTheStack()
    {
        const TraceScope scope(TraceEntry{"t.cpp", 5, "before"});
        const QByteArray before = TraceContext::toByteArray();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, throwFromNestedScopes());
        QCOMPARE(TraceContext::toByteArray(), before);
    }

    void logAndThrowWritesRecordBeforeThrowing()
    {
        std::vector<std::string> callbackMessages;
        std::size_t linesWhenCallbackRan = 0;
        int flushesWhenCallbackRan = 0;
        // The callback records what was logged and flushed at the moment it runs, to show both
        // happen before the exception leaves.
        setTerminateCallback([&](const std::string &message) {
            callbackMessages.push_back(message);
            linesWhenCallbackRan = m_capture->lines().size();
            flushesWhenCallbackRan = m_capture->flushCount();
        });
        const spdlog::source_loc where{"brain/thrower.cpp", 42, "throwSomething"};
        // Frames are captured here and later compared with the logged lines by address.
        const boost::stacktrace::stacktrace stack;
        struct Marker { int value; };
        try {
            // logAndThrow runs the given thrower, so the Marker it throws is what reaches the
            // catch.
            logAndThrow([] { throw Marker{7}; }, where, "Invalid service type", stack);
        } catch (const Marker &marker) {
            QCOMPARE(marker.value, 7);
        }
        const auto lines = m_capture->lines();
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines[0].text, std::string("Throwing exception: Invalid service type"));
        QCOMPARE(lines[1].text, std::string("Stack frame:"));
        // Two header lines plus one line per captured frame.
        QCOMPARE(lines.size(), 2 + stack.size());
        for (const auto &line : lines) {
            // Every line carries the given source location, not the one of this test.
            QCOMPARE(line.level, spdlog::level::critical);
            QCOMPARE(line.file, std::string("brain/thrower.cpp"));
            QCOMPARE(line.line, 42);
            QCOMPARE(line.function, std::string("throwSomething"));
        }
        // Frame lines: the captured addresses, innermost first, not
        // symbolised (empty function and file, line 0).
        for (std::size_t i = 0; i < stack.size(); ++i)
            QCOMPARE(lines[i + 2].text, fmt::format("{:p}  - :0", stack[i].address()));
        QCOMPARE(callbackMessages, std::vector<std::string>{"Invalid service type"});
        QCOMPARE(linesWhenCallbackRan, lines.size());
        // The record is flushed before the exception leaves.
        QCOMPARE(flushesWhenCallbackRan, 1);
    }

    void throwWithoutCallbackStillLogsAndThrows()
    {
        bool caught = false;
        try {
            VAXON_THROW(std::invalid_argument("Invalid service type"));
        } catch (const std::invalid_argument &e) {
            caught = QByteArray(e.what()) == "Invalid service type";
        }
        QVERIFY(caught);
        const auto lines = m_capture->lines();
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines[0].text, std::string("Throwing exception: Invalid service type"));
        // VAXON_THROW records the caller's location: this file and the plain name of this test
        // function.
        QVERIFY(lines[0].file.ends_with("tst_tracecontext.cpp"));
        QCOMPARE(lines[0].function, std::string("throwWithoutCallbackStillLogsAndThrows"));
    }

    void logCaughtExceptionRecordsAndReturns()
    {
        try {
            throw std::out_of_range("index 9");
        } catch (const std::exception &e) {
            // The macro logs and returns without rethrowing, so execution continues after the
            // catch block.
            VAXON_LOG_CAUGHT(e);
        }
        const auto lines = m_capture->lines();
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines[0].text, std::string("Caught exception: index 9"));
        QCOMPARE(lines[1].text, std::string("Stack frame:"));
        QCOMPARE(lines[0].level, spdlog::level::critical);
        // One flush after the caught record is written.
        QCOMPARE(m_capture->flushCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTraceContext)
#include "tst_tracecontext.moc"
