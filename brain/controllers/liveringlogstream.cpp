/*
 * BoundedLogCopySink's log() only queues a copy of each record under a mutex, and the sink's own
 * thread passes the records to the TCP sink one at a time. LiveRingLogStream owns that TCP sink,
 * the RING async logger and a one-thread pool for it, and it registers the copy sink with the
 * application log only when asked. On teardown the copy sink is taken off the application log
 * first; the stop, flush and release then happen on a detached thread.
 */
#include "controllers/liveringlogstream.h"

#include "loggerinitializer.h"
#include "logging.h"

#include <spdlog/pattern_formatter.h>

#include <optional>

BoundedLogCopySink::BoundedLogCopySink(spdlog::sink_ptr target, std::size_t capacity)
    : m_target(std::move(target))
    , m_capacity(capacity)
    , m_thread([this] { drain(); })
{
}

BoundedLogCopySink::~BoundedLogCopySink()
{
    stop();
}

void BoundedLogCopySink::log(const spdlog::details::log_msg &msg)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        // With the default capacity of 1024, once 1024 records are waiting while the thread is
        // stuck on the socket, each new record is counted and dropped.
        if (m_queue.size() >= m_capacity) {
            ++m_droppedSinceReport;
            ++m_droppedTotal;
            return;
        }
        m_queue.emplace_back(msg);
    }
    m_wake.notify_one();
}

void BoundedLogCopySink::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Clearing under the lock means drain() finds m_stopping set when it wakes and returns
        // without writing anything that was still queued.
        m_queue.clear();
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void BoundedLogCopySink::drain()
{
    for (;;) {
        uint64_t dropped = 0;
        std::optional<spdlog::details::log_msg_buffer> record;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            record.emplace(std::move(m_queue.front()));
            m_queue.pop_front();
            // The count is taken and reset under the same lock as this pop, so any drop after this
            // point goes into the next warning.
            dropped = std::exchange(m_droppedSinceReport, 0);
        }
        // Logged outside the lock: this line comes back through log() like any other.
        if (dropped > 0)
            SPDLOG_WARN("Live log stream dropped {} application log records while the listener stalled", dropped);
        try {
            m_target->log(*record);
        } catch (const std::exception &) {
            // The TCP sink closed its socket; the next record connects again.
        }
    }
}

LiveRingLogStream::LiveRingLogStream(const std::string &host, int port, bool includeAppLogs)
    : m_sink(std::make_shared<spdlog::sinks::tcp_sink_mt>(spdlog::sinks::tcp_sink_config(host, port)))
    , m_pool(std::make_shared<spdlog::details::thread_pool>(QueueSize, 1))
{
    // The library's default layout, each record ended by CR LF.
    m_sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n"));
    m_logger = std::make_shared<spdlog::async_logger>(LoggerName, m_sink, m_pool,
                                                      spdlog::async_overflow_policy::block);
    m_logger->set_level(spdlog::level::trace);
    m_logger->info("Logger connected");
    if (includeAppLogs) {
        m_appCopy = std::make_shared<BoundedLogCopySink>(m_sink);
        LoggerInitializer::addSink(m_appCopy);
    }
}

LiveRingLogStream::~LiveRingLogStream()
{
    if (m_appCopy) {
        LoggerInitializer::removeSink(m_appCopy);
        if (const uint64_t dropped = m_appCopy->droppedRecords())
            SPDLOG_WARN("Live log stream dropped {} application log records in all", dropped);
    }
    // Flushing and joining wait for the socket; a listener that stopped
    // reading would hold them up, so that waiting happens elsewhere.
    std::thread([copy = std::move(m_appCopy), logger = std::move(m_logger), pool = std::move(m_pool),
                 sink = std::move(m_sink)]() mutable {
        if (copy)
            copy->stop();
        if (logger)
            logger->flush();
        logger.reset();
        pool.reset();
        sink.reset();
    }).detach();
}
