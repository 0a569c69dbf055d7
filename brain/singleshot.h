#pragma once

#include <QSet>

#include <functional>
#include <memory>

class QObject;
class QTimer;

// Independent one-shot timers that can all be cancelled at once. Each runs its
// function once after its delay, on the thread that owns the SingleShot.
class SingleShot
{
public:
    SingleShot() = default;
    ~SingleShot();

    SingleShot(const SingleShot &) = delete;
    SingleShot &operator=(const SingleShot &) = delete;

    // Starts a timer that runs `function` after `delayMs`; returns that timer.
    QObject *invoke(int delayMs, std::function<void()> function);
    // Deletes every timer that has not fired yet; their functions never run.
    void cancelAll();

    // Number of timers that have neither fired nor been cancelled.
    int pendingCount() const { return m_pending ? int(m_pending->size()) : 0; }

private:
    std::unique_ptr<QSet<QTimer *>> m_pending;
};
