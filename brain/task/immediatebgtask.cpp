#include "task/immediatebgtask.h"

ImmediateBgTask::ImmediateBgTask(QObject *parent)
    : QObject(parent)
{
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
