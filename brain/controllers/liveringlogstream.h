#pragma once

#include <spdlog/async_logger.h>
#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/sinks/tcp_sink.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Copies the application log to another sink without ever making the
// application wait: records go into a bounded queue that a thread of its own
// drains into the target. While the target stalls and the queue is full, new
// records are dropped and counted; once records flow again the count is
// logged ("Live log stream dropped {} application log records while the
// listener stalled").
class BoundedLogCopySink : public spdlog::sinks::sink
{
public:
    static constexpr std::size_t DefaultCapacity = 1024;

    BoundedLogCopySink(spdlog::sink_ptr target, std::size_t capacity = DefaultCapacity);
    ~BoundedLogCopySink() override;

    void log(const spdlog::details::log_msg &msg) override;
    void flush() override {}
    void set_pattern(const std::string &) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

    // Records dropped since the sink was made.
    uint64_t droppedRecords() const { return m_droppedTotal.load(); }
    // Ends the draining thread; records still queued are discarded.
    void stop();

private:
    void drain();

    spdlog::sink_ptr m_target;
    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<spdlog::details::log_msg_buffer> m_queue;
    uint64_t m_droppedSinceReport = 0;
    std::atomic<uint64_t> m_droppedTotal{0};
    bool m_stopping = false;
    std::thread m_thread;
};

// The developer's live ring-log stream: a TCP connection to "host:port" made
// through the logging library's TCP sink, and the asynchronous logger "RING"
// that writes only to it, on a thread pool of its own so that a listener that
// stops reading never holds up the application logger's worker. With
// includeAppLogs the application log is copied to the stream as well, through
// a BoundedLogCopySink.
class LiveRingLogStream
{
public:
    static constexpr const char *LoggerName = "RING";
    static constexpr std::size_t QueueSize = 1024;

    // Connects at once; throws the logging library's exception (a
    // std::exception) when the listener cannot be resolved or reached.
    LiveRingLogStream(const std::string &host, int port, bool includeAppLogs);
    // Takes the copy off the application log. The loggers and the socket are
    // released on a thread of their own: a stalled listener cannot freeze the
    // caller.
    ~LiveRingLogStream();

    LiveRingLogStream(const LiveRingLogStream &) = delete;
    LiveRingLogStream &operator=(const LiveRingLogStream &) = delete;

    spdlog::logger &logger() { return *m_logger; }
    bool copiesAppLogs() const { return m_appCopy != nullptr; }
    uint64_t droppedAppRecords() const { return m_appCopy ? m_appCopy->droppedRecords() : 0; }

private:
    std::shared_ptr<spdlog::sinks::tcp_sink_mt> m_sink;
    std::shared_ptr<spdlog::details::thread_pool> m_pool;
    std::shared_ptr<spdlog::async_logger> m_logger;
    std::shared_ptr<BoundedLogCopySink> m_appCopy;
};
