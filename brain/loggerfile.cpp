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
}

bool LoggerFile::openReadWrite()
{
#ifdef Q_OS_UNIX
    // QFile follows links; a link planted among the log files would have the
    // program write wherever it points (as root: into a system file). The
    // file is made or opened without following one first, and QFile's handle
    // must then be that same file.
    const int fd = ::open(QFile::encodeName(m_file.fileName()).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_openError = errno == ELOOP ? QStringLiteral("the file is a link") : qt_error_string(errno);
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
    m_file.remove();
}

} // namespace AppLoggerDetail
