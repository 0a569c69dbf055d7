#pragma once

#include <QHash>

#include <functional>
#include <memory>
#include <memory_resource>

class QObject;
class QTimer;

// Independent one-shot timers that can all be cancelled at once. Each runs its
// function once after its delay, on the thread that owns the SingleShot.
class SingleShot
{
public:
    // Timers are made in `timerMemory` (the ordinary heap by default): a test
    // can choose where each one lands, e.g. in the block of one just deleted.
    explicit SingleShot(std::pmr::memory_resource *timerMemory = std::pmr::new_delete_resource());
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
    static void destroyTimer(std::pmr::memory_resource *memory, QTimer *timer);

    std::pmr::memory_resource *m_timerMemory;
    // Timers by a token of their own: a timer's address may be reused by a
    // new timer once the old one was cancelled, its token never is.
    std::unique_ptr<QHash<quint64, QTimer *>> m_pending;
    quint64 m_nextToken = 0;
};
