#pragma once

#include <QString>

#include <stdexcept>

namespace vaxon::platform {

// A failing call into the operating system's Bluetooth stack. The message is
// the system's own text for the failure.
class PlatformError : public std::runtime_error
{
public:
    explicit PlatformError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace vaxon::platform
