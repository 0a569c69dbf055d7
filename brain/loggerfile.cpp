#include "loggerfile.h"

#include "logging.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace AppLoggerDetail {

LoggerFile::LoggerFile(const QString &path)
    : m_file(path)
{
}

LoggerFile::~LoggerFile()
{
    m_file.close();
    closeFolder();
}

void LoggerFile::closeFolder()
{
#ifdef Q_OS_UNIX
    if (m_folder >= 0)
        ::close(m_folder);
#endif
    m_folder = -1;
}

bool LoggerFile::openReadWrite()
{
#ifdef Q_OS_UNIX
    // QFile follows links; a link planted among the log files would have the
    // program write wherever it points (as root: into a system file). The
    // file is made or opened without following one first, in its folder
    // opened the same way, and QFile's handle must then be that same file.
    // The folder stays open: the file is deleted from it, not by its path,
    // which a folder made a link later would lead elsewhere.
    const QFileInfo info(m_file.fileName());
    closeFolder();
    m_folder = ::open(QFile::encodeName(info.absolutePath()).constData(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folder < 0) {
        m_openError = errno == ELOOP || errno == ENOTDIR ? QStringLiteral("its folder is a link")
                                                          : qt_error_string(errno);
        return false;
    }
    const int fd = ::openat(m_folder, QFile::encodeName(info.fileName()).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_openError = errno == ELOOP ? QStringLiteral("the file is a link") : qt_error_string(errno);
        closeFolder();
        return false;
    }
    const bool opened = m_file.open(QIODevice::ReadWrite);
    m_openError = opened ? QString() : m_file.errorString();
    struct stat checked {};
    struct stat used {};
    if (opened
        && (::fstat(fd, &checked) != 0 || ::fstat(m_file.handle(), &used) != 0 || checked.st_dev != used.st_dev
            || checked.st_ino != used.st_ino)) {
        m_file.close();
        m_openError = QStringLiteral("the file was replaced by a link");
    }
    ::close(fd);
    m_device = quint64(checked.st_dev);
    m_inode = quint64(checked.st_ino);
    if (!m_file.isOpen())
        closeFolder();
    return m_file.isOpen();
#else
    const bool opened = m_file.open(QIODevice::ReadWrite);
    m_openError = opened ? QString() : m_file.errorString();
    return opened;
#endif
}

QString foreignFolderReason(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat found {};
    if (::lstat(QFile::encodeName(path).constData(), &found) != 0)
        return QString();
    if (S_ISLNK(found.st_mode))
        return QStringLiteral("a link");
    if (!S_ISDIR(found.st_mode))
        return QStringLiteral("not a folder");
    if (found.st_uid != ::geteuid())
        return QStringLiteral("another user's folder");
    return QString();
#else
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("a link");
    if (info.exists() && !info.isDir())
        return QStringLiteral("not a folder");
    return QString();
#endif
}

void LoggerFile::closeAndDelete()
{
    SPDLOG_INFO("Deleting log file {}", m_file.fileName());
    m_file.close();
#ifdef Q_OS_UNIX
    // Only the file this one is: from the folder it was opened in, and only
    // while that name there still holds it.
    const QByteArray name = QFile::encodeName(QFileInfo(m_file.fileName()).fileName());
    struct stat found {};
    if (m_folder < 0) {
        SPDLOG_WARN("Log file {} was never opened: nothing deleted", m_file.fileName());
    } else if (::fstatat(m_folder, name.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0
               || quint64(found.st_dev) != m_device || quint64(found.st_ino) != m_inode) {
        SPDLOG_WARN("Log file {} is no longer in its folder: nothing deleted", m_file.fileName());
    } else if (::unlinkat(m_folder, name.constData(), 0) != 0) {
        SPDLOG_ERROR("Log file {} cannot be deleted: {}", m_file.fileName(), qt_error_string(errno));
    }
    closeFolder();
#else
    m_file.remove();
#endif
}

} // namespace AppLoggerDetail
