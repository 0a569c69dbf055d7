#pragma once

#include "qtlockedfile.h"

#include <QString>

// Which start runs: the one that holds the lock in the data folder, which
// every start on that data finds whatever its session. When that lock cannot
// be made (a read-only data folder, a file or another user's folder in the
// place of its folder), the lock beside the socket in the user's runtime
// folder, which every start of the session on that data finds, keeps the
// session to one instance. The holder of the data lock takes the one beside
// the socket too: an instance that runs on that lock alone keeps out a later
// start that can make the data lock.
class InstanceLock
{
public:
    enum class Result
    {
        Running, // this start holds a lock: it is the instance
        AnotherRuns, // another instance holds one
        Unlocked, // neither lock can be made: this start runs on its own
    };

    // No session lock file: the user has no runtime folder.
    InstanceLock(const QString &dataLockFile, const QString &sessionLockFile);
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the locks without waiting; a start that finds another instance
    // lets go what it took.
    Result take();
    void release();
    bool isHeld() const { return m_data.isLocked() || m_session.isLocked(); }

    QString dataLockFileName() const { return m_data.fileName(); }
    QString sessionLockFileName() const { return m_session.fileName(); }

private:
    QtLockedFile::Result takeDataLock(QString *why);

    QtLockedFile m_data;
    QtLockedFile m_session;
};
