#pragma once

#include "connectivitymanager.h"
#include "logcapture.h"
#include "logging.h"

#include <QtTest>

#include <memory>

// Switches the application to offline mode for a test (requests are then
// blocked as without a network) and back after.
class NetworkSwitch
{
public:
    NetworkSwitch() = default;
    ~NetworkSwitch() { setAvailable(true); }
    NetworkSwitch(const NetworkSwitch &) = delete;
    NetworkSwitch &operator=(const NetworkSwitch &) = delete;

    static void setAvailable(bool available)
    {
        ConnectivityManager::instance()->bindableOfflineMode().setValue(!available);
    }
};

// Captures every log line while it lives (the default logger is replaced).
class CapturedLogs
{
public:
    CapturedLogs()
        : m_previous(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", m_capture);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~CapturedLogs() { spdlog::set_default_logger(m_previous); }
    CapturedLogs(const CapturedLogs &) = delete;
    CapturedLogs &operator=(const CapturedLogs &) = delete;

    bool contains(const std::string &text) const
    {
        const auto texts = m_capture->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Whether a line at that level starts with the text.
    bool containsPrefix(spdlog::level::level_enum level, const std::string &prefix) const
    {
        for (const auto &line : m_capture->lines()) {
            if (line.level == level && line.text.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
    std::vector<std::string> texts() const { return m_capture->texts(); }
    // The lines the program wrote, without those of the local services that
    // play the maker's servers (they log what they receive, as a server does).
    std::vector<std::string> programTexts() const
    {
        std::vector<std::string> result;
        for (const auto &line : m_capture->lines()) {
            if (line.file.find("/sim/") == std::string::npos)
                result.push_back(line.text);
        }
        return result;
    }
    // The first line of the program that holds an e-mail address ("@") or one
    // of the texts; empty when there is none.
    QString privateLine(const QStringList &texts) const
    {
        for (const std::string &text : programTexts()) {
            const QString line = QString::fromStdString(text);
            if (line.contains(QLatin1Char('@')))
                return line;
            for (const QString &value : texts) {
                if (line.contains(value, Qt::CaseInsensitive))
                    return line;
            }
        }
        return {};
    }

private:
    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
    std::shared_ptr<spdlog::logger> m_previous;
};
