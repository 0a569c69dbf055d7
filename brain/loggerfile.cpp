#include "loggerfile.h"

#include "logging.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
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
    // program write wherever it points (as root: into a system file).
    const int fd = ::open(QFile::encodeName(m_file.fileName()).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_openError = errno == ELOOP ? QStringLiteral("the file is a link") : qt_error_string(errno);
        return false;
    }
    if (!m_file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        m_openError = m_file.errorString();
        ::close(fd); // QFile leaves a handle it failed to take to its caller

        return false;
    }
    m_openError.clear();
    return true;
#else
    const bool opened = m_file.open(QIODevice::ReadWrite);
    m_openError = opened ? QString() : m_file.errorString();
    return opened;
#endif
}

void LoggerFile::closeAndDelete()
{
    SPDLOG_INFO("Deleting log file {}", m_file.fileName());
    m_file.close();
    m_file.remove();
}

} // namespace AppLoggerDetail
