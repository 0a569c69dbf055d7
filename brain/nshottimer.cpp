/*
 * Counts down a repeating QTimer's ticks: one timeout() per shot, then timerEnded().
 */
#include "nshottimer.h"

NShotTimer::NShotTimer()
{
    m_timer.setObjectName(QStringLiteral("NShotTimer"));
    connect(&m_timer, &QTimer::timeout, this, &NShotTimer::onTimerTimeout);
}

void NShotTimer::start(int shots, int intervalMs)
{
    m_shots = shots;
    m_remaining = shots;
    m_timer.start(intervalMs);
}

void NShotTimer::onTimerTimeout()
{
    // With 3 shots, ticks 1–3 emit timeout() and tick 4 ends the run; 0 shots end on the first
    // tick.
    if (m_remaining <= 0) {
        m_timer.stop();
        emit timerEnded();
        return;
    }
    emit timeout();
    --m_remaining;
}
