#include "loggerinitializer.h"

#include "crashdumpsink.h"
#include "logging.h"

#include <QString>

#include <spdlog/async.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace {

LoggerInitializer *liveInstance = nullptr;

thread_local bool forwardingToAsync = false;
thread_local bool insideQtHandler = false;

// Hands each message to a function; spdlog 1.10 has no sink of this kind.
class CallbackSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit CallbackSink(std::function<void(const spdlog::details::log_msg &)> function)
        : m_function(std::move(function))
    {
        set_level(spdlog::level::trace);
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override { m_function(msg); }
    void flush_() override {}

private:
    std::function<void(const spdlog::details::log_msg &)> m_function;
};

// The default logger's sink that re-logs every message on the asynchronous
// logger. The recursion check comes before the sink's lock: a message logged
// on a thread that is already forwarding (for example by an error handler of
// the asynchronous logger) must not wait for the lock that thread holds.
class ForwardingSink : public spdlog::sinks::sink
{
public:
    explicit ForwardingSink(std::shared_ptr<spdlog::async_logger> target)
        : m_target(std::move(target))
    {
        set_level(spdlog::level::trace);
    }

    void log(const spdlog::details::log_msg &msg) override
    {
        LogRecursionGuard guard;
        if (guard.wasSet())
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (msg.level >= m_target->level() || m_target->should_backtrace())
            m_target->log(msg.source, msg.level, msg.payload);
    }

    void flush() override {}
    void set_pattern(const std::string &) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::mutex m_mutex;
    std::shared_ptr<spdlog::async_logger> m_target;
};

constexpr auto defaultLoggerName = "VaxonApp";
constexpr auto asyncLoggerName = "AppLogger";

} // namespace

LogRecursionGuard::LogRecursionGuard()
    : m_wasSet(forwardingToAsync)
{
    forwardingToAsync = true;
}

LogRecursionGuard::~LogRecursionGuard()
{
    forwardingToAsync = m_wasSet;
}

std::shared_ptr<LoggerInitializer> LoggerInitializer::create()
{
    auto logger = std::make_shared<LoggerInitializer>(PrivateTag{});
    liveInstance = logger.get();
    logger->init();
    return logger;
}

LoggerInitializer::LoggerInitializer(PrivateTag)
{
}

LoggerInitializer *LoggerInitializer::instance()
{
    return liveInstance;
}

void LoggerInitializer::init()
{
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(crashdumpSink());

    spdlog::init_thread_pool(1024, 1, [] {}, [] {});

    // The worker thread may still hold queued messages after teardown, so the
    // sink shares the callback slot instead of pointing at this object.
    auto asyncSink = std::make_shared<CallbackSink>(
        [slot = m_callbackSlot](const spdlog::details::log_msg &msg) { slot->deliver(msg); });
    m_asyncLogger = std::make_shared<spdlog::async_logger>(
        asyncLoggerName, asyncSink, spdlog::thread_pool(), spdlog::async_overflow_policy::block);
    m_asyncLogger->set_level(spdlog::level::trace);
    // Registered so that tests and diagnostics can reach it by name.
    spdlog::drop(asyncLoggerName);
    spdlog::register_logger(m_asyncLogger);

    sinks.push_back(std::make_shared<ForwardingSink>(m_asyncLogger));

    m_distSink = std::make_shared<spdlog::sinks::dist_sink_mt>();
    m_distSink->set_level(spdlog::level::trace);
    sinks.push_back(m_distSink);

    auto defaultLogger = std::make_shared<spdlog::logger>(defaultLoggerName, sinks.begin(), sinks.end());
    spdlog::set_default_logger(defaultLogger);
    spdlog::set_level(spdlog::level::trace);

    m_previousQtHandler = qInstallMessageHandler(qtMessageHandler);
}

void LoggerInitializer::CallbackSlot::deliver(const spdlog::details::log_msg &msg)
{
    LogCallback current;
    std::vector<spdlog::details::log_msg_buffer> backlog;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!callback) {
            if (callbackEverSet)
                return;
            // Start-up: the log file is not open yet. Keep the earliest
            // messages, which say how start-up went.
            const std::size_t size = msg.payload.size() + msg.logger_name.size();
            if (startupBacklogBytes + size > StartupBacklogBytes) {
                ++startupLinesDropped;
                return;
            }
            startupBacklog.emplace_back(msg);
            startupBacklogBytes += size;
            return;
        }
        current = callback;
        backlog.swap(startupBacklog);
        ++delivering;
    }
    // Counted while the callback runs: replace() waits for it, so whoever
    // replaces the callback also releases what it holds, on its own thread.
    struct Delivering
    {
        CallbackSlot &slot;
        ~Delivering()
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            if (--slot.delivering == 0)
                slot.idle.notify_all();
        }
    } counted{*this};
    for (const auto &kept : backlog)
        current(kept);
    current(msg);
}

std::pair<std::size_t, std::size_t> LoggerInitializer::CallbackSlot::replace(LogCallback newCallback)
{
    LogCallback previous;
    std::unique_lock<std::mutex> lock(mutex);
    previous.swap(callback);
    callback = std::move(newCallback);
    // A delivery still running holds the previous callback's target (the
    // log files' owner): let it end before the caller lets that owner go,
    // so it is never destroyed on the logging thread.
    idle.wait(lock, [this] { return delivering == 0; });
    if (!callback || callbackEverSet)
        return {0, 0};
    callbackEverSet = true;
    const std::size_t dropped = startupLinesDropped;
    startupBacklogBytes = 0;
    startupLinesDropped = 0;
    return {startupBacklog.size(), dropped};
}

LoggerInitializer::~LoggerInitializer()
{
    if (m_asyncLogger) {
        try {
            m_asyncLogger->flush();
        } catch (const std::exception &) {
            // The thread pool is already gone (spdlog shut down first); there
            // is nothing left to flush, and a destructor must not throw.
        }
        spdlog::drop(asyncLoggerName);
        m_asyncLogger.reset();
    }
    if (m_previousQtHandler)
        qInstallMessageHandler(m_previousQtHandler);
    else
        qInstallMessageHandler(nullptr);

    auto nullLogger = std::make_shared<spdlog::logger>("NULL_LOGGER");
    nullLogger->set_level(spdlog::level::off);
    spdlog::set_default_logger(nullLogger);

    if (liveInstance == this)
        liveInstance = nullptr;
    m_distSink.reset();
    m_callbackSlot->replace(nullptr);
}

void LoggerInitializer::setLogCallback(LogCallback callback)
{
    if (!liveInstance)
        return;
    const auto [kept, dropped] = liveInstance->m_callbackSlot->replace(std::move(callback));
    // This line also hands the kept messages on: the worker delivers them
    // ahead of it.
    if (kept > 0)
        SPDLOG_INFO("The {} lines above were logged before the log opened ({} more did not fit)", kept, dropped);
}

void LoggerInitializer::addSink(const spdlog::sink_ptr &sink)
{
    if (liveInstance && liveInstance->m_distSink)
        liveInstance->m_distSink->add_sink(sink);
}

void LoggerInitializer::removeSink(const spdlog::sink_ptr &sink)
{
    if (liveInstance && liveInstance->m_distSink)
        liveInstance->m_distSink->remove_sink(sink);
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (insideQtHandler)
        return;
    insideQtHandler = true;
    try {
        spdlog::level::level_enum level = spdlog::level::info;
        switch (type) {
        case QtDebugMsg:
            level = spdlog::level::debug;
            break;
        case QtWarningMsg:
            level = spdlog::level::warn;
            break;
        case QtCriticalMsg:
            level = spdlog::level::err;
            break;
        case QtFatalMsg:
            level = spdlog::level::critical;
            break;
        default:
            level = spdlog::level::info;
            break;
        }
        auto *logger = spdlog::default_logger_raw();
        logger->log(spdlog::source_loc{"qt", context.line, "qt"}, level, "{} @ {}:{}",
                    message.toUtf8().toStdString(), context.file ? context.file : "",
                    context.function ? context.function : "");
        if (type == QtFatalMsg)
            logger->flush();
    } catch (...) {
    }
    insideQtHandler = false;
}
