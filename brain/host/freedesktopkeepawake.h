#pragma once

#include "host/keepawake.h"

#include <QString>

#include <optional>

// Keep-awake through the freedesktop screen-saver inhibit on the session bus.
// Where that service is absent it does nothing (and says so once in the log).
class FreedesktopKeepAwake : public KeepAwake
{
public:
    static constexpr const char *ServiceName = "org.freedesktop.ScreenSaver";

    FreedesktopKeepAwake();
    ~FreedesktopKeepAwake() override;

    void inhibit() override;
    void release() override;

private:
    bool serviceAvailable();

    std::optional<unsigned int> m_cookie;
    bool m_absenceLogged = false;
};
