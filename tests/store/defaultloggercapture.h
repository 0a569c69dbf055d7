/*
 * Collects everything the process-wide default spdlog logger writes while an instance lives, in a
 * ring buffer that keeps the last 1024 formatted lines, so tests can read or count them. The
 * constructor adds the sink and opens the logger to every level. The destructor takes that sink
 * out and puts back the saved level, so nested captures must end in reverse order.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>

// Collects the messages that reach the default logger while it lives.
class DefaultLoggerCapture
{
public:
    // The pattern of each captured line; "%!" adds the function a record names.
    explicit DefaultLoggerCapture(const std::string &pattern = "%l %v")
        : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024))
    {
        // The pattern is set before the sink joins the logger, so every captured record is
        // formatted with it.
        m_sink->set_pattern(pattern);
        auto logger = spdlog::default_logger();
        logger->sinks().push_back(m_sink);
        m_previousLevel = logger->level();
        // At trace, the logger passes every record to the sink; the old level is kept for the
        // destructor.
        logger->set_level(spdlog::level::trace);
    }
    ~DefaultLoggerCapture()
    {
        auto logger = spdlog::default_logger();
        auto &sinks = logger->sinks();
        // Only this capture's sink is erased; the logger's other sinks stay.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
        logger->set_level(m_previousLevel);
    }

    // Every captured line as "<level> <message>".
    QStringList lines() const
    {
        QStringList result;
        for (const std::string &line : m_sink->last_formatted())
            result.append(QString::fromStdString(line).trimmed());
        return result;
    }
    int count(const QString &fragment) const
    {
        const QStringList all = lines();
        // Counts lines, not occurrences: a line holding the fragment twice counts once.
        return int(std::count_if(all.cbegin(), all.cend(), [&](const QString &line) { return line.contains(fragment); }));
    }
    bool isEmpty() const { return m_sink->last_formatted().empty(); }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
    spdlog::level::level_enum m_previousLevel = spdlog::level::info;
};
