#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vaxon {

// Runs a stored callback when its single-shot timer expires, unless the
// callback has been dropped (disarm) or the timer restarted in time (feed).
class Watchdog : public QObject
{
    Q_OBJECT

public:
    Watchdog();

    // Stores `callback` and starts the timer with `interval`.
    void arm(std::chrono::milliseconds interval, std::function<void()> callback);
    // Restarts the countdown of an armed watchdog; does nothing otherwise.
    void feed();
    // Drops the stored callback, if any; an expiry then does nothing.
    void disarm();

    bool isPending() const { return m_pending; }
    bool isArmed() const { return m_callback.has_value(); }

private:
    void onTimeout();

    QTimer m_timer;
    bool m_pending = false;
    std::optional<std::function<void()>> m_callback;
};

} // namespace vaxon
