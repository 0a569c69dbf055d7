#include "qtlockedfile.h"

#include "logging.h"
#include "setasidefile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QtLockedFile::QtLockedFile(const QString &fileName)
    : m_fileName(fileName)
    , m_lockFile(fileName)
{
    // A running instance never gives the lock up, however old it is.
    m_lockFile.setStaleLockTime(0);
}

QtLockedFile::~QtLockedFile()
{
    unlock();
}

QtLockedFile::Result QtLockedFile::lock()
{
    if (m_locked)
        return Result::Locked;
    Result result = tryLock();
    // QLockFile gives up on a lock file it cannot read (junk, empty, a
    // folder): that one is stale too when no running process holds it.
    if (result == Result::HeldByAnother && takeOverUnheldLock())
        result = tryLock();
    return result;
}

QtLockedFile::Result QtLockedFile::tryLock()
{
    m_locked = m_lockFile.tryLock(0);
    if (m_locked) {
        m_error.clear();
        return Result::Locked;
    }
    switch (m_lockFile.error()) {
    case QLockFile::LockFailedError:
        m_error = QStringLiteral("another process holds it");
        return Result::HeldByAnother;
    case QLockFile::PermissionError:
        m_error = QStringLiteral("no permission to create it");
        return Result::Unavailable;
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        break;
    }
    m_error = QStringLiteral("it cannot be created or written");
    return Result::Unavailable;
}

// A live holder keeps an exclusive flock() on its lock file for as long as it
// runs (QLockFile takes one with the file): when that lock can be had, no
// running process holds the file and it is removed. Anything but a regular
// file is never a lock: it is moved aside rather than deleted.
bool QtLockedFile::takeOverUnheldLock()
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(m_fileName);
    const QString name = QFileInfo(m_fileName).fileName();
    struct stat found {};
    if (::lstat(path.constData(), &found) != 0)
        return errno == ENOENT; // gone meanwhile: try again

    if (!S_ISREG(found.st_mode)) {
        QString error;
        const QString target = SetAsideFile::moveAside(m_fileName, &error);
        if (target.isEmpty()) {
            SPDLOG_WARN("Single-instance lock {} is not a file and cannot be moved aside: {}", name, error);
            return false;
        }
        SPDLOG_WARN("Single-instance lock {} was not a file: kept as {}", name, QFileInfo(target).fileName());
        return true;
    }

    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        struct stat opened {};
        struct stat now {};
        // The file may have been replaced since it was opened (another start
        // took it over first): only the file that was checked is removed.
        const bool same = ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &now) == 0
                          && opened.st_dev == now.st_dev && opened.st_ino == now.st_ino;
        if (held || !same) {
            ::close(fd);
            return !held;
        }
    } else if (errno != EACCES) {
        return errno == ENOENT;
    }
    // Still holding the flock while removing, so no one takes the file meanwhile.
    const bool removed = ::unlink(path.constData()) == 0 || errno == ENOENT;
    if (fd >= 0)
        ::close(fd);
    if (removed)
        SPDLOG_WARN("Single-instance lock {} was held by no running process: taken over", name);
    else
        SPDLOG_WARN("Single-instance lock {} is held by no running process but cannot be removed", name);
    return removed;
#else
    // Elsewhere QLockFile opens a file that no process holds by itself.
    return false;
#endif
}

void QtLockedFile::unlock()
{
    if (m_locked)
        m_lockFile.unlock();
    m_locked = false;
}
