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
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, function = std::move(function)] {
        if (function)
            function();
        // The function may have cancelled everything (deleting this timer too).
        if (m_pending && m_pending->remove(timer))
            delete timer;
    }, Qt::DirectConnection);
    timer->start(delayMs);
    if (!m_pending)
        m_pending = std::make_unique<QSet<QTimer *>>();
    m_pending->insert(timer);
    return timer;
}

void SingleShot::cancelAll()
{
    if (!m_pending)
        return;
    const auto timers = std::move(m_pending);
    qDeleteAll(*timers);
}
