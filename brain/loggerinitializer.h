#pragma once

#include <QtGlobal>

#include <spdlog/async_logger.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/sinks/dist_sink.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Builds the process's logging graph once, first thing in main, and tears it
// down when main returns:
// - the synchronous default logger "VaxonApp" with the crash-dump sink, a sink
//   that forwards every message to "AppLogger", and a distributing sink to which
//   sinks are added and removed at run time;
// - the asynchronous logger "AppLogger" (one worker thread, a queue of 1024
//   messages, blocking when full) whose messages go to the log callback;
// - a Qt message handler that routes Qt's own messages into the default logger.
class LoggerInitializer : public std::enable_shared_from_this<LoggerInitializer>
{
public:
    using LogCallback = std::function<void(const spdlog::details::log_msg &)>;

    static std::shared_ptr<LoggerInitializer> create();
    ~LoggerInitializer();

    LoggerInitializer(const LoggerInitializer &) = delete;
    LoggerInitializer &operator=(const LoggerInitializer &) = delete;

    // Replaces the function that receives every message of "AppLogger" (on its
    // worker thread). Until the first one is set, the messages are kept (the
    // first StartupBacklogBytes of them) and that callback receives them
    // first, so that what start-up logs before the log file opens reaches it;
    // once a callback has been set, messages without one are dropped.
    static void setLogCallback(LogCallback callback);
    // Adds a sink to, or removes it from, the default logger's distributing sink.
    static void addSink(const spdlog::sink_ptr &sink);
    static void removeSink(const spdlog::sink_ptr &sink);

    // The live instance, or null before create() and after teardown.
    static LoggerInitializer *instance();

    static constexpr std::size_t StartupBacklogBytes = 256 * 1024;

private:
    struct PrivateTag {};

public:
    explicit LoggerInitializer(PrivateTag);

private:
    // The callback with its mutex; the callback runs outside the mutex, on the
    // worker thread only (the kept start-up messages too, so they reach it in
    // order and never from two threads at once).
    struct CallbackSlot
    {
        std::mutex mutex;
        std::condition_variable idle;
        int delivering = 0;
        LogCallback callback;
        bool callbackEverSet = false;
        std::vector<spdlog::details::log_msg_buffer> startupBacklog;
        std::size_t startupBacklogBytes = 0;
        std::size_t startupLinesDropped = 0;
        void deliver(const spdlog::details::log_msg &msg);
        // Returns how many start-up messages the new callback will receive
        // first and how many did not fit.
        std::pair<std::size_t, std::size_t> replace(LogCallback newCallback);
    };

    void init();

    QtMessageHandler m_previousQtHandler = nullptr;
    std::shared_ptr<spdlog::async_logger> m_asyncLogger;
    std::shared_ptr<CallbackSlot> m_callbackSlot = std::make_shared<CallbackSlot>();
    std::shared_ptr<spdlog::sinks::dist_sink_mt> m_distSink;
};

// Marks the calling thread as forwarding to the asynchronous logger for the
// guard's lifetime, remembering whether it already was. Lines logged while it
// is set still reach the default logger's own sinks but not "AppLogger", so a
// sink behind "AppLogger" (the log files) never receives what it logs itself.
class LogRecursionGuard
{
public:
    LogRecursionGuard();
    ~LogRecursionGuard();
    LogRecursionGuard(const LogRecursionGuard &) = delete;
    LogRecursionGuard &operator=(const LogRecursionGuard &) = delete;
    bool wasSet() const { return m_wasSet; }

private:
    bool m_wasSet;
};

// Installed with qInstallMessageHandler: logs Qt's messages with the source file
// and function "qt".
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
