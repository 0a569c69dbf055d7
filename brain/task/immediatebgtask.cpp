/*
 * A notifier on `active` begins or ends the task. beginTask and endTask emit runningChanged only
 * on a real change, so repeated calls are ignored.
 */
#include "task/immediatebgtask.h"

ImmediateBgTask::ImmediateBgTask(QObject *parent)
    : QObject(parent)
{
    initCommon();
}

void ImmediateBgTask::initCommon()
{
    m_activeObserver = m_active.addNotifier([this] {
        if (m_active.value())
            beginTask();
        else
            endTask();
    });
}

void ImmediateBgTask::beginTask()
{
    if (m_running)
        return;
    m_running = true;
    emit runningChanged();
}

void ImmediateBgTask::endTask()
{
    if (!m_running)
        return;
    m_running = false;
    emit runningChanged();
}
