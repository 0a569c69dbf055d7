#pragma once

#include <QLockFile>
#include <QString>

// An exclusive lock on a file shared by all processes of the user, released
// when the holder exits (also by a crash). Only a running process holding the
// lock keeps others out: a lock file that no process holds (left by a crash,
// or junk, empty, or a folder in its place) is taken over.
class QtLockedFile
{
public:
    enum class Result {
        Locked,         // this object holds the lock
        HeldByAnother,  // a running process holds it
        Unavailable,    // the lock file cannot be made (read-only or full folder, ...)
    };

    explicit QtLockedFile(const QString &fileName);
    ~QtLockedFile();

    // Takes the lock without waiting.
    Result lock();
    void unlock();
    bool isLocked() const { return m_locked; }
    QString fileName() const { return m_fileName; }
    // Why the last lock() did not lock; empty after success.
    QString errorString() const { return m_error; }

private:
    Result tryLock();
    bool takeOverUnheldLock();

    QString m_fileName;
    QLockFile m_lockFile;
    QString m_error;
    bool m_locked = false;
};
