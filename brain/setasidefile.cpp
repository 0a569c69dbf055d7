#include "setasidefile.h"

#include "logging.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <tuple>

#ifdef Q_OS_LINUX
#include <cstdio>
#include <fcntl.h>
#endif

namespace SetAsideFile {

namespace {

constexpr const char *StampFormat = "yyyyMMdd-hhmmss";

// What SQLite keeps beside a store file under the file's name.
constexpr const char *SqliteSideFiles[] = {"-wal", "-shm", "-journal"};

struct Copy
{
    QString name;
    // The order in which the copies were made: the number the name ends
    // with, 0 for a copy named before copies were numbered (those are older
    // than every numbered one).
    qint64 order = 0;
    // For unnumbered copies only: their time stamp, then their number
    // within that second (1 for the name without "-<n>").
    QString stamp;
    qint64 number = 1;
};

bool isFolder(const QString &path)
{
    std::error_code error;
    return std::filesystem::symlink_status(QFileInfo(path).filesystemFilePath(), error).type()
           == std::filesystem::file_type::directory;
}

// Everything in the folder of `path`, links and special files included.
QStringList namesBeside(const QString &path)
{
    return QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The set-aside copies of `path` among `names`, oldest first. The stamp in a
// name is local time, which goes back with the clock or the time zone, so
// the order comes from the copy's number; unnumbered copies, which older
// versions made, sort by their stamp before the numbered ones.
QList<Copy> copiesOf(const QString &path, const QStringList &names)
{
    const QRegularExpression form(QLatin1Char('^') + QRegularExpression::escape(QFileInfo(path).fileName())
                                  + QStringLiteral("\\.(\\d{8}-\\d{6})(?:\\.(\\d{1,18})|-(\\d{1,9}))?")
                                  + QRegularExpression::escape(QLatin1String(Suffix)) + QLatin1Char('$'));
    QList<Copy> copies;
    for (const QString &name : names) {
        const QRegularExpressionMatch match = form.match(name);
        if (!match.hasMatch())
            continue;
        Copy copy{name};
        if (match.hasCaptured(2)) {
            copy.order = match.captured(2).toLongLong();
        } else {
            copy.stamp = match.captured(1);
            copy.number = match.hasCaptured(3) ? match.captured(3).toLongLong() : 1;
        }
        copies.append(copy);
    }
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) {
        return std::tie(a.order, a.stamp, a.number, a.name) < std::tie(b.order, b.stamp, b.number, b.name);
    });
    return copies;
}

enum class Moved { Done, NameTaken, Failed };

// Renames `from` to `to` unless something is at `to`, as one step, so that
// a set-aside made at the same moment by another thread or process is never
// replaced.
Moved renameWithoutReplacing(const QString &from, const QString &to, QString *error)
{
    const auto fromPath = QFileInfo(from).filesystemFilePath();
    const auto toPath = QFileInfo(to).filesystemFilePath();
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, fromPath.c_str(), AT_FDCWD, toPath.c_str(), RENAME_NOREPLACE) == 0)
        return Moved::Done;
    if (errno == EEXIST)
        return Moved::NameTaken;
    if (errno != EINVAL && errno != ENOSYS) {
        *error = qt_error_string(errno);
        return Moved::Failed;
    }
    // A file system without the no-replace rename: check, then rename.
#endif
    std::error_code failure;
    if (std::filesystem::symlink_status(toPath, failure).type() != std::filesystem::file_type::not_found)
        return Moved::NameTaken;
    // rename() moves a link itself, never what it points to.
    std::filesystem::rename(fromPath, toPath, failure);
    if (failure) {
        *error = QString::fromStdString(failure.message());
        return Moved::Failed;
    }
    return Moved::Done;
}

// Removes the copies of `path` beyond the newest KeptCopies, with SQLite's
// files beside them ("<copy>-wal", ...); never `madeNow`, even when a copy
// made at the same moment elsewhere took a number below it, and never a
// folder.
void removeOldCopies(const QString &path, const QString &madeNow)
{
    const QStringList names = namesBeside(path);
    const QList<Copy> copies = copiesOf(path, names);
    if (copies.size() <= KeptCopies)
        return;
    const QDir folder = QFileInfo(path).dir();
    QStringList removed;
    for (qsizetype i = 0; i + KeptCopies < copies.size(); ++i) {
        const QString &name = copies.at(i).name;
        if (name == QFileInfo(madeNow).fileName())
            continue;
        if (isFolder(folder.filePath(name))) {
            SPDLOG_WARN("Set-aside copy {} is a folder: left as it is", name);
            continue;
        }
        QStringList companions{name};
        for (const char *side : SqliteSideFiles)
            companions << name + QLatin1String(side);
        for (const QString &companion : companions) {
            if (!names.contains(companion))
                continue;
            const QString companionPath = folder.filePath(companion);
            if (isFolder(companionPath))
                continue;
            std::error_code failure;
            // False without a failure: another set-aside removed it first.
            const bool gone = std::filesystem::remove(QFileInfo(companionPath).filesystemFilePath(), failure);
            if (failure)
                SPDLOG_WARN("Set-aside copy {} cannot be removed: {}", companion, failure.message());
            else if (gone)
                removed << companion;
        }
    }
    if (!removed.isEmpty())
        SPDLOG_INFO("Only the newest {} set-aside copies of {} are kept: removed {}", KeptCopies,
                    QFileInfo(path).fileName(), removed.join(QStringLiteral(", ")));
}

} // namespace

QString freeName(const QString &path, const QDateTime &now)
{
    qint64 highest = 0;
    for (const Copy &copy : copiesOf(path, namesBeside(path)))
        highest = std::max(highest, copy.order);
    return path + QLatin1Char('.') + now.toString(QLatin1String(StampFormat))
           + QStringLiteral(".%1").arg(highest + 1) + QLatin1String(Suffix);
}

QString moveAside(const QString &path, QString *error, const QDateTime &now)
{
    QString failure;
    // Each turn lost to another set-aside made at the same moment finds a
    // higher number taken; the bound only stops a folder that keeps changing.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = freeName(path, now);
        switch (renameWithoutReplacing(path, target, &failure)) {
        case Moved::Done:
            removeOldCopies(path, target);
            return target;
        case Moved::NameTaken:
            continue;
        case Moved::Failed:
            if (error)
                *error = failure;
            return QString();
        }
    }
    if (error)
        *error = QStringLiteral("every set-aside name was taken");
    return QString();
}

} // namespace SetAsideFile
