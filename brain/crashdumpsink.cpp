/*
 * Implements the crash-dump sink: each log message is formatted and copied into a fixed-size
 * circular byte buffer, where the newest bytes overwrite the oldest, and a snapshot reads the
 * buffer back in order. The process-wide instance is created lazily under its own mutex. The ring
 * itself is guarded by the sink's base mutex_, which spdlog's base_sink already holds around
 * sink_it_.
 */
#include "crashdumpsink.h"

#include <spdlog/pattern_formatter.h>

#include <algorithm>
#include <cstring>

struct crashdump_sink::Ring
{
    QByteArray data{int(capacity), '\0'};
    qint64 start = 0;
    qint64 used = 0;

    void append(const char *bytes, qint64 n)
    {
        // A message longer than the whole buffer is cut down to its first capacity bytes.
        n = std::min(n, capacity);
        const qint64 freeRoom = capacity - used;
        if (freeRoom < n) {
            // Only as many of the oldest bytes are dropped as are needed. For example, with
            // capacity 10, used 8 and n 5, the free room is 2, so 3 bytes are discarded: start
            // moves forward 3 and used becomes 5 before the write.
            const qint64 discard = std::min(used, n - freeRoom);
            used -= discard;
            start = (start + discard) % capacity;
        }
        // The write may wrap, so the part that does not fit before the end of the buffer continues
        // at its beginning.
        qint64 position = (start + used) % capacity;
        const qint64 firstPart = std::min(n, capacity - position);
        std::memcpy(data.data() + position, bytes, std::size_t(firstPart));
        if (firstPart < n)
            std::memcpy(data.data(), bytes + firstPart, std::size_t(n - firstPart));
        used += n;
    }

    QByteArray contents() const
    {
        if (used == 0)
            return {};
        // Wrapped contents are read from start to the end of the buffer, followed by the wrapped
        // head. For example, capacity 10, start 7 and used 5 give bytes 7..9 and then 0..1.
        if (start + used > capacity) {
            QByteArray result = data.mid(start);
            result.append(data.constData(), start + used - capacity);
            return result;
        }
        return data.mid(start, used);
    }
};

crashdump_sink::crashdump_sink()
{
    set_level(spdlog::level::trace);
    set_formatter_(std::make_unique<spdlog::pattern_formatter>(
        "%+", spdlog::pattern_time_type::local, std::string("\r\n")));
}

crashdump_sink::~crashdump_sink() = default;

void crashdump_sink::resetRing()
{
    auto ring = std::make_unique<Ring>();
    // The new ring is built before the lock is taken, so the lock covers only the swap. The lock
    // is declared after the ring, so it is released before the old ring is freed.
    std::lock_guard<std::mutex> lock(mutex_);
    m_ring.swap(ring);
}

QByteArray crashdump_sink::snapshot()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return m_ring ? m_ring->contents() : QByteArray();
}

bool crashdump_sink::hasRing()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return m_ring != nullptr;
}

void crashdump_sink::sink_it_(const spdlog::details::log_msg &msg)
{
    // No lock is taken here because spdlog's base_sink already holds mutex_ when it calls
    // sink_it_.
    if (!m_ring)
        return;
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    m_ring->append(formatted.data(), qint64(formatted.size()));
}

namespace {

std::mutex &sinkCreationMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<crashdump_sink> &sinkInstance()
{
    static std::shared_ptr<crashdump_sink> sink;
    return sink;
}

} // namespace

std::shared_ptr<crashdump_sink> crashdumpSink()
{
    std::lock_guard<std::mutex> lock(sinkCreationMutex());
    auto &sink = sinkInstance();
    if (!sink)
        sink = std::make_shared<crashdump_sink>();
    return sink;
}

void crashdumpInit()
{
    crashdumpSink()->resetRing();
}

bool crashdumpStarted()
{
    // The pointer is copied under the creation mutex and queried outside it, and no sink is
    // created if none exists yet.
    std::shared_ptr<crashdump_sink> sink;
    {
        std::lock_guard<std::mutex> lock(sinkCreationMutex());
        sink = sinkInstance();
    }
    return sink && sink->hasRing();
}

QByteArray crashdumpSnapshot()
{
    std::shared_ptr<crashdump_sink> sink;
    {
        std::lock_guard<std::mutex> lock(sinkCreationMutex());
        sink = sinkInstance();
    }
    return sink ? sink->snapshot() : QByteArray();
}
