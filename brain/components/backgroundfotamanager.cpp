/*
 * Keeps the check's state, emitting stateChanged only when the value really changes, and reads the
 * update target from the callback on every read.
 */
#include "components/backgroundfotamanager.h"

#include <utility>

BackgroundFotaManager::BackgroundFotaManager(std::function<QString()> targetSerial, QObject *parent)
    : QObject(parent), m_targetSerial(std::move(targetSerial))
{
}

void BackgroundFotaManager::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

QString BackgroundFotaManager::updateTargetSerial() const
{
    // With no callback set, the serial is empty.
    return m_targetSerial ? m_targetSerial() : QString();
}
