#include "watchdog.h"

namespace vaxon {

Watchdog::Watchdog()
{
    m_timer.setSingleShot(true);
    m_timer.setObjectName(QStringLiteral("WatchdogTimer"));
    connect(&m_timer, &QTimer::timeout, this, &Watchdog::onTimeout);
}

void Watchdog::arm(std::chrono::milliseconds interval, std::function<void()> callback)
{
    m_callback = std::move(callback);
    m_pending = true;
    m_timer.start(interval);
}

void Watchdog::feed()
{
    if (m_pending)
        m_timer.start();
}

void Watchdog::disarm()
{
    m_callback.reset();
}

void Watchdog::onTimeout()
{
    m_pending = false;
    if (!m_callback || !*m_callback)
        return;
    // Run a copy: the callback may disarm or re-arm this watchdog, which
    // replaces the stored function while it is still running.
    const std::function<void()> callback = *m_callback;
    callback();
}

} // namespace vaxon
