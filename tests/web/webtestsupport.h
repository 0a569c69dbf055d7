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

private:
    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
    std::shared_ptr<spdlog::logger> m_previous;
};
