#include "singleshot.h"

#include <QTimer>

SingleShot::~SingleShot()
{
    cancelAll();
}

QObject *SingleShot::invoke(int delayMs, std::function<void()> function)
{
    auto *timer = new QTimer;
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
                delete fired;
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
    const auto timers = std::move(m_pending);
    qDeleteAll(*timers);
}
