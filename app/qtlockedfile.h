#pragma once

#include <QString>

// An exclusive lock on a file shared by all processes of the user, released
// when the holder exits (also by a crash): an flock() on a lock file that
// stays where it is. The file is never removed or renamed, by its holder or
// by anyone else, since another start may hold it or be about to lock it:
// every start locks the same file, so at most one holds it. Its contents do
// not matter (a file left by a crash, junk or an empty file is simply
// locked). What is not a regular file of the user's at its path (a folder,
// a link, a FIFO, another user's file) is moved aside before anything opens
// it.
class QtLockedFile
{
public:
    enum class Result
    {
        Locked, // this object holds the lock
        HeldByAnother, // a running process holds it
        Unavailable, // the lock file cannot be made (read-only or full folder, ...)
    };

    explicit QtLockedFile(const QString &fileName);
    ~QtLockedFile();
    QtLockedFile(const QtLockedFile &) = delete;
    QtLockedFile &operator=(const QtLockedFile &) = delete;

    // Takes the lock without waiting.
    Result lock();
    // Lets the lock go; the file stays for the next holder.
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    QString fileName() const { return m_fileName; }
    // Why the last lock() did not lock; empty after success.
    QString errorString() const { return m_error; }

private:
    enum class Opened
    {
        File, // a descriptor of the user's regular lock file
        InTheWay, // something else is at the path
        Failed, // the file cannot be made or opened (m_error says why)
    };

    Opened open(int &fd);
    bool setAsideWhatIsInTheWay();

    QString m_fileName;
    QString m_error;
    int m_fd = -1;
};
