#include "qtlockedfile.h"

QtLockedFile::QtLockedFile(const QString &fileName)
    : m_fileName(fileName)
    , m_lockFile(fileName)
{
    // A running instance never gives the lock up; only a dead one's is stale.
    m_lockFile.setStaleLockTime(0);
}

QtLockedFile::~QtLockedFile()
{
    unlock();
}

bool QtLockedFile::lock()
{
    if (!m_locked)
        m_locked = m_lockFile.tryLock(0);
    return m_locked;
}

void QtLockedFile::unlock()
{
    if (m_locked)
        m_lockFile.unlock();
    m_locked = false;
}
