#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

// Reads a log file as the sequence of JSON documents it must be. Returns false
// (with the reason) when any part of it is not a JSON object.
inline bool readLogRecords(const QByteArray &content, QList<QJsonObject> *records, QString *reason)
{
    qsizetype position = 0;
    while (position < content.size()) {
        const QByteArray rest = content.mid(position);
        if (rest.trimmed().isEmpty())
            break;
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(rest, &error);
        qsizetype consumed = rest.size();
        if (error.error == QJsonParseError::GarbageAtEnd) {
            consumed = error.offset;
            document = QJsonDocument::fromJson(rest.left(consumed), &error);
        }
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            *reason = QStringLiteral("not a JSON object at byte %1: %2").arg(position).arg(error.errorString());
            return false;
        }
        records->append(document.object());
        position += consumed;
    }
    return true;
}

inline QList<QJsonObject> readLogFile(const QString &path, QString *reason)
{
    QFile file(path);
    QList<QJsonObject> records;
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return records;
    }
    if (!readLogRecords(file.readAll(), &records, reason))
        records.clear();
    return records;
}

// Runs jq with arguments on a file; returns its standard output (empty on failure).
inline QByteArray runJq(const QStringList &arguments, const QString &path, int *exitCode)
{
    QProcess jq;
    jq.start(QStringLiteral("jq"), QStringList(arguments) << path);
    jq.waitForFinished(30000);
    *exitCode = jq.exitStatus() == QProcess::NormalExit ? jq.exitCode() : -1;
    return jq.readAllStandardOutput();
}

// The log files, oldest first (their names are creation times in ms).
inline QStringList logFilePaths(const QString &directory)
{
    QStringList paths;
    for (const QString &name : QDir(directory).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        paths.append(directory + name);
    return paths;
}

// The logs folder made a link while the app runs: the folder is moved to
// "moved-logs" beside it and a link to "elsewhere" (an empty folder made
// anew) takes its place, until the object ends.
class LogFolderSwappedForLink
{
public:
    explicit LogFolderSwappedForLink(const QString &logDirectory)
        : folder(QDir::cleanPath(logDirectory))
        , moved(QFileInfo(folder).path() + QStringLiteral("/moved-logs"))
        , elsewhere(QFileInfo(folder).path() + QStringLiteral("/elsewhere"))
    {
        QDir(moved).removeRecursively();
        QDir(elsewhere).removeRecursively();
        swapped = QDir().mkpath(elsewhere) && QDir().rename(folder, moved) && QFile::link(elsewhere, folder);
    }
    ~LogFolderSwappedForLink()
    {
        QFile::remove(folder);
        QDir().rename(moved, folder);
    }
    LogFolderSwappedForLink(const LogFolderSwappedForLink &) = delete;
    LogFolderSwappedForLink &operator=(const LogFolderSwappedForLink &) = delete;

    const QString folder;
    const QString moved;
    const QString elsewhere;
    bool swapped = false;
};
