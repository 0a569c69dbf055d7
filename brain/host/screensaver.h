#pragma once

// A counted keep-awake lock: while at least one holder has it, the host
// neither sleeps nor turns the display off. Holders take it through
// std::unique_lock<ScreenSaver>; the count is touched on the GUI thread only.
class ScreenSaver
{
public:
    virtual ~ScreenSaver();

    void lock();
    void unlock();
    int lockCount() const { return m_lockCount; }

protected:
    virtual void onLastUnlock() = 0;
    virtual void onFirstLock() = 0;

private:
    int m_lockCount = 0;
};
