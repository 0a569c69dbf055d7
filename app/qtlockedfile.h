#pragma once

#include <QLockFile>
#include <QString>

// An exclusive lock on a file shared by all processes of the user, released
// when the holder exits (also by a crash: a lock whose process is gone counts
// as stale and is taken over).
class QtLockedFile
{
public:
    explicit QtLockedFile(const QString &fileName);
    ~QtLockedFile();

    // Takes the lock without waiting; false when another process holds it.
    bool lock();
    void unlock();
    bool isLocked() const { return m_locked; }
    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
    QLockFile m_lockFile;
    bool m_locked = false;
};
