#include "qtlockedfile.h"

#include "logging.h"
#include "setasidefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isUsersRegularFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Repeats a call that a signal interrupted.
template <typename Call> int retrying(Call call)
{
    int result = -1;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

int openLockFile(const QByteArray &path)
{
    // Read access is all flock() needs. O_NONBLOCK: opening a FIFO that
    // took the file's place meanwhile returns at once instead of waiting for
    // a writer; the descriptor is checked before it is used.
    return retrying([&] {
        return ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    });
}

} // namespace

QtLockedFile::QtLockedFile(const QString &fileName)
    : m_fileName(fileName)
{
}

QtLockedFile::~QtLockedFile()
{
    unlock();
}

QtLockedFile::Result QtLockedFile::lock()
{
    if (m_fd >= 0)
        return Result::Locked;
    // A second pass once what was in the way has been moved aside.
    for (int pass = 0; pass < 2; ++pass) {
        int fd = -1;
        const Opened opened = open(fd);
        if (opened == Opened::Failed)
            return Result::Unavailable;
        if (opened == Opened::InTheWay) {
            if (!setAsideWhatIsInTheWay())
                return Result::Unavailable;
            continue;
        }
        if (retrying([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
            m_fd = fd;
            m_error.clear();
            return Result::Locked;
        }
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            m_error = QStringLiteral("another process holds it");
            return Result::HeldByAnother;
        }
        m_error = QStringLiteral("it cannot be locked: %1").arg(systemError(error));
        return Result::Unavailable;
    }
    m_error = QStringLiteral("something else keeps taking its place");
    return Result::Unavailable;
}

// Opens the lock file, making it when there is none. What is at the path is
// looked at before it is opened (a FIFO or a device is never opened) and
// the opened file again through its descriptor, which nothing can swap.
QtLockedFile::Opened QtLockedFile::open(int &fd)
{
    const QByteArray path = QFile::encodeName(m_fileName);
    struct stat found {};
    if (::lstat(path.constData(), &found) == 0 && !isUsersRegularFile(found))
        return Opened::InTheWay;

    fd = openLockFile(path);
    if (fd < 0 && errno == EACCES && ::lstat(path.constData(), &found) == 0 && isUsersRegularFile(found)) {
        // The user's own lock file made unreadable: it is made readable in
        // place, so that a holder, if there is one, keeps its lock.
        if (::chmod(path.constData(), 0600) == 0)
            fd = openLockFile(path);
        else
            errno = EACCES;
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) // a link put there after it was looked at
            return Opened::InTheWay;
        m_error = QStringLiteral("it cannot be created or opened: %1").arg(systemError(error));
        return Opened::Failed;
    }

    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        m_error = QStringLiteral("it cannot be checked: %1").arg(systemError(errno));
        ::close(fd);
        fd = -1;
        return Opened::Failed;
    }
    if (!isUsersRegularFile(opened)) {
        ::close(fd);
        fd = -1;
        return Opened::InTheWay;
    }
    return Opened::File;
}

// Starts move things aside only while they hold an flock() of the folder,
// and look again under it: a start that found a FIFO (say) moves that FIFO,
// never the lock file that another start made in its place after the FIFO
// was moved. A regular file of the user's is never moved, so the lock file
// that someone holds or is about to lock stays where every start finds it.
// The folder must be the user's own and closed to others, so that no one
// else can hold its flock.
bool QtLockedFile::setAsideWhatIsInTheWay()
{
    const QString name = QFileInfo(m_fileName).fileName();
    const QByteArray folder = QFile::encodeName(QFileInfo(m_fileName).absolutePath());
    const int folderFd
        = retrying([&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (folderFd < 0) {
        m_error = QStringLiteral("its folder cannot be opened: %1").arg(systemError(errno));
        return false;
    }
    struct stat folderInfo {};
    if (::fstat(folderFd, &folderInfo) != 0 || folderInfo.st_uid != ::geteuid()
        || (folderInfo.st_mode & 077) != 0) {
        m_error = QStringLiteral("something else is in its place, in a folder open to other users");
        ::close(folderFd);
        return false;
    }
    // Held only for the few calls below.
    if (retrying([folderFd] { return ::flock(folderFd, LOCK_EX); }) != 0) {
        m_error = QStringLiteral("its folder cannot be locked: %1").arg(systemError(errno));
        ::close(folderFd);
        return false;
    }

    bool cleared = true;
    struct stat found {};
    if (::lstat(QFile::encodeName(m_fileName).constData(), &found) == 0 && !isUsersRegularFile(found)) {
        QString error;
        const QString target = SetAsideFile::moveAside(m_fileName, &error);
        if (target.isEmpty()) {
            m_error
                = QStringLiteral("something else is in its place and cannot be moved aside: %1").arg(error);
            SPDLOG_WARN("Single-instance lock {} is not a file of this user and cannot be moved aside: {}",
                name, error);
            cleared = false;
        } else {
            SPDLOG_WARN("Single-instance lock {} was not a file of this user: kept as {}", name,
                QFileInfo(target).fileName());
        }
    }
    ::close(folderFd); // lets the folder's lock go
    return cleared;
}

void QtLockedFile::unlock()
{
    // Closing lets the flock() go; the file stays.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
