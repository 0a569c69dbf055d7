#pragma once

#include <QByteArray>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>

// Keeps the most recent 524288 bytes of log text in memory so that bug and
// failure reports can attach what happened just before them. Lines are
// formatted with spdlog's default pattern ("%+", local time, CR LF line ends).
// Until crashdumpInit() has created the ring, every message is discarded.
class crashdump_sink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    static constexpr qint64 capacity = 0x80000;

    crashdump_sink();
    ~crashdump_sink() override;

    // Replaces the ring by a new, empty one.
    void resetRing();
    // The stored text, oldest byte first.
    QByteArray snapshot();
    bool hasRing();

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override {}

private:
    struct Ring;
    std::unique_ptr<Ring> m_ring;
};

// The process-wide crash-dump sink, created on the first call.
std::shared_ptr<crashdump_sink> crashdumpSink();
// Starts a new, empty ring of 524288 bytes in place of the previous one.
void crashdumpInit();
// Whether crashdumpInit() has made a ring in this process.
bool crashdumpStarted();
// The stored log text, oldest byte first; empty before crashdumpInit().
QByteArray crashdumpSnapshot();
