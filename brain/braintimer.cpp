/*
 * Keeps the QTimer's active state in step with the bindable running property, starting or stopping
 * it whenever that property changes.
 */
#include "braintimer.h"

BrainTimer::BrainTimer(QObject *parent)
    : QTimer(parent)
{
    setObjectName(QStringLiteral("BrainTimer"));
    m_runningNotifier = m_running.addNotifier([this] { followRunning(); });
}

void BrainTimer::followRunning()
{
    const bool shouldRun = m_running.value();
    if (shouldRun && !isActive())
        start(interval());
    else if (!shouldRun && isActive())
        stop();
}
