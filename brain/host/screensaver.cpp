/*
 * The hooks run only when the count goes from 0 to 1 and from 1 to 0.
 */
#include "host/screensaver.h"

ScreenSaver::~ScreenSaver() = default;

void ScreenSaver::lock()
{
    if (m_lockCount == 0)
        onFirstLock();
    ++m_lockCount;
}

void ScreenSaver::unlock()
{
    --m_lockCount;
    if (m_lockCount == 0)
        onLastUnlock();
}
