/*
 * Runs each function once after its delay through a QTimer placed in the chosen memory resource.
 * Timers are tracked by token in a hash that is created lazily. A timer is destroyed either right
 * after its function runs or by cancelAll, which the destructor also calls.
 */
#include "singleshot.h"

#include <QTimer>

SingleShot::SingleShot(std::pmr::memory_resource *timerMemory) : m_timerMemory(timerMemory) {}

SingleShot::~SingleShot()
{
    cancelAll();
}

QObject *SingleShot::invoke(int delayMs, std::function<void()> function)
{
    // This memory is freed only by destroyTimer, which uses the same size and alignment.
    void *block = m_timerMemory->allocate(sizeof(QTimer), alignof(QTimer));
    auto *timer = new (block) QTimer;
    timer->setSingleShot(true);
    timer->setObjectName(QStringLiteral("SingleShot"));
    const quint64 token = ++m_nextToken;
    QObject::connect(timer, &QTimer::timeout, timer, [this, token, function = std::move(function)] {
        if (function)
            function();
        // The function may have cancelled everything (deleting this timer
        // too) and started new timers: only this token's timer is deleted.
        if (m_pending) {
            if (QTimer *fired = m_pending->take(token))
                destroyTimer(m_timerMemory, fired);
        }
    }, Qt::DirectConnection);
    timer->start(delayMs);
    if (!m_pending)
        m_pending = std::make_unique<QHash<quint64, QTimer *>>();
    m_pending->insert(token, timer);
    return timer;
}

void SingleShot::cancelAll()
{
    if (!m_pending)
        return;
    // Moving the hash out first leaves m_pending empty, so an invoke made while the timers are
    // being torn down starts a fresh hash.
    const auto timers = std::move(m_pending);
    for (QTimer *timer : std::as_const(*timers))
        destroyTimer(m_timerMemory, timer);
}

void SingleShot::destroyTimer(std::pmr::memory_resource *memory, QTimer *timer)
{
    timer->~QTimer();
    memory->deallocate(timer, sizeof(QTimer), alignof(QTimer));
}
