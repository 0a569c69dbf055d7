/*
 * Ties the counted ScreenSaver lock to a KeepAwake: the first lock inhibits and the last unlock
 * releases.
 */
#include "host/appscreensaver.h"

#include "host/freedesktopkeepawake.h"

AppScreenSaver::AppScreenSaver()
    : AppScreenSaver(std::make_unique<FreedesktopKeepAwake>())
{
}

// The hooks call keepAwake without checking, so it must not be null.
AppScreenSaver::AppScreenSaver(std::unique_ptr<KeepAwake> keepAwake)
    : m_keepAwake(std::move(keepAwake))
{
}

AppScreenSaver::~AppScreenSaver() = default;

void AppScreenSaver::onLastUnlock()
{
    m_keepAwake->release();
}

void AppScreenSaver::onFirstLock()
{
    m_keepAwake->inhibit();
}
