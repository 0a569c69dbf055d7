#include "loggerfile.h"

#include "logging.h"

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
    return m_file.open(QIODevice::ReadWrite);
}

void LoggerFile::closeAndDelete()
{
    SPDLOG_INFO("Deleting log file {}", m_file.fileName());
    m_file.close();
    m_file.remove();
}

} // namespace AppLoggerDetail
