/*
 * Keeps each message a logger hands this sink as a Line holding its level, raw payload, source
 * location and the text the pattern formatter made. Writes and reads share base_sink's mutex, and
 * flushes are counted atomically.
 */
#pragma once

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// A sink that keeps every message it receives, for assertions.
class LogCapture : public spdlog::sinks::base_sink<std::mutex>
{
public:
    struct Line
    {
        spdlog::level::level_enum level;
        std::string text;
        std::string file;
        int line;
        std::string function;
        std::string formatted;
    };

    // The default pattern "%v" formats only the payload. Each formatted line also gets "\r\n"
    // appended.
    explicit LogCapture(const std::string &pattern = "%v")
    {
        set_formatter_(std::make_unique<spdlog::pattern_formatter>(
            pattern, spdlog::pattern_time_type::local, std::string("\r\n")));
    }

    // Returns a copy taken under the mutex, so callers can iterate while logging goes on.
    std::vector<Line> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return m_lines;
    }

    std::vector<std::string> texts()
    {
        std::vector<std::string> result;
        for (const auto &line : lines())
            result.push_back(line.text);
        return result;
    }

    // How often the logger flushed this sink.
    int flushCount() const { return m_flushes.load(); }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        m_lines.clear();
    }

protected:
    // base_sink calls this with mutex_ already held. A null source filename or function becomes an
    // empty string.
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        m_lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size()),
                           msg.source.filename ? msg.source.filename : "", msg.source.line,
                           msg.source.funcname ? msg.source.funcname : "",
                           std::string(formatted.data(), formatted.size())});
    }
    // Atomic, so flushCount() reads it without the mutex.
    void flush_() override { ++m_flushes; }

private:
    std::vector<Line> m_lines;
    std::atomic<int> m_flushes{0};
};
