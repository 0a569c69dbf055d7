#pragma once

#include "logcapture.h"
#include "logging.h"

#include <QStringList>

#include <memory>

// Makes a fresh capture the default logger's only sink, at level trace.
inline std::shared_ptr<LogCapture> captureDefaultLogger()
{
    auto capture = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", capture);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
    return capture;
}

// Every captured line as "<level> <text>", in order.
inline QStringList loggedLines(LogCapture &capture)
{
    QStringList result;
    for (const auto &line : capture.lines()) {
        const auto level = spdlog::level::to_string_view(line.level);
        result << QString::fromStdString(std::string(level.data(), level.size()) + ' ' + line.text);
    }
    return result;
}
