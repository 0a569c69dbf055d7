#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace AppLoggerDetail {

// One log file on disk. Releasing the last reference closes the file and
// leaves it on disk; closeAndDelete removes it.
class LoggerFile : public std::enable_shared_from_this<LoggerFile>
{
public:
    explicit LoggerFile(const QString &path);
    ~LoggerFile();
    LoggerFile(const LoggerFile &) = delete;
    LoggerFile &operator=(const LoggerFile &) = delete;

    // Opens or creates the file for reading and writing. A link is never
    // followed: a log file that is a link, or one in a folder that is a
    // link, fails to open.
    bool openReadWrite();
    // Why the last openReadWrite failed.
    QString errorString() const { return m_openError; }
    QFile &file() { return m_file; }
    QString fileName() const { return m_file.fileName(); }
    qint64 size() const { return m_file.size(); }
    // Closes the file and deletes it from the folder it was opened in, if it
    // is still there under its name; nothing else is deleted, wherever the
    // folder's path leads by now.
    void closeAndDelete();

private:
    void closeFolder();

    QFile m_file;
    QString m_openError;
    // The folder the file was opened in, held open until the file is
    // deleted, and the file's identity there (Unix only).
    int m_folder = -1;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

using LoggerFilePtr = std::shared_ptr<LoggerFile>;

// Why the folder at `path` is no place for log files: it is a link, not a
// folder, or another user's. Empty when it is a real folder of this user's,
// or when nothing is there.
QString foreignFolderReason(const QString &path);

} // namespace AppLoggerDetail
