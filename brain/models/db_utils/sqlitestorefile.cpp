#include "models/db_utils/sqlitestorefile.h"

#include "logging.h"
#include "models/db_utils/sqlerrortext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

enum class FileState { Usable, Damaged, Unusable };

// SQLite's primary result codes for a file that is not a database or whose
// pages do not hold together.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

bool isDamage(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == SqliteCorrupt || code == SqliteNotADatabase);
}

// Reads the schema and writes the header's user version back unchanged:
// the read fails on a file that is not a database, the write on one that
// cannot be written (a read-only file or folder). The write stores nothing
// new, so it goes without SQLite's disk flushes: with them it would cost
// every start several flushes per store file.
FileState probe(QSqlDatabase &db, QString *detail)
{
    if (!db.open()) {
        *detail = sqlErrorText(db.lastError());
        return isDamage(db.lastError()) ? FileState::Damaged : FileState::Unusable;
    }
    QSqlQuery query(db);
    const auto failed = [&] {
        *detail = sqlErrorText(query.lastError());
        return isDamage(query.lastError()) ? FileState::Damaged : FileState::Unusable;
    };
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !query.next())
        return failed();
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failed();
    const qint64 version = query.value(0).toLongLong();
    if (!query.exec(QStringLiteral("PRAGMA synchronous")) || !query.next())
        return failed();
    const int synchronous = query.value(0).toInt();
    if (!query.exec(QStringLiteral("PRAGMA synchronous = OFF")))
        return failed();
    const bool written = query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    const QSqlError writeError = query.lastError();
    // Every later write of this connection is flushed as before.
    const bool restored = query.exec(QStringLiteral("PRAGMA synchronous = %1").arg(synchronous));
    if (!written) {
        *detail = sqlErrorText(writeError);
        return isDamage(writeError) ? FileState::Damaged : FileState::Unusable;
    }
    if (!restored)
        return failed();
    return FileState::Usable;
}

// Moves the file, and a journal SQLite left beside it, out of the way.
bool moveAside(const QString &path, const QString &target)
{
    if (!QFile::rename(path, target))
        return false;
    for (const char *companion : {"-journal", "-wal", "-shm"}) {
        const QString from = path + QLatin1String(companion);
        if (QFile::exists(from))
            QFile::rename(from, target + QLatin1String(companion));
    }
    return true;
}

QString fileText(const char *text)
{
    return QCoreApplication::translate("SqliteStoreFile", text);
}

} // namespace

SqliteStoreFile::Opened SqliteStoreFile::open(const QString &connectionName, const QString &path)
{
    Opened opened;
    QDir().mkpath(QFileInfo(path).absolutePath());
    opened.database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    opened.database.setDatabaseName(path);

    QString detail;
    FileState state = probe(opened.database, &detail);
    if (state == FileState::Usable)
        return opened;
    opened.database.close();

    if (state == FileState::Damaged) {
        // A second damaged copy within the same second gets a number of its own.
        const QString stem = path + QLatin1Char('.')
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        QString target = stem + QLatin1String(SetAsideSuffix);
        for (int copy = 2; QFile::exists(target); ++copy)
            target = stem + QStringLiteral("-%1").arg(copy) + QLatin1String(SetAsideSuffix);
        if (moveAside(path, target)) {
            QString reopenDetail;
            if (probe(opened.database, &reopenDetail) == FileState::Usable) {
                SPDLOG_ERROR("Store file {} is damaged ({}): kept as {} and made anew", path, detail, target);
                opened.setAsidePath = target;
                opened.problem = Error(VaxonError::GeneralError, fileText("A damaged file was set aside"),
                                       QStringLiteral("%1 -> %2: %3").arg(path, target, detail));
                return opened;
            }
            opened.database.close();
            detail = reopenDetail;
        }
    }

    // Neither usable nor replaceable: the file stays untouched, and this run
    // keeps the store in memory.
    SPDLOG_ERROR("Store file {} cannot be used ({}): this run keeps it in memory only", path, detail);
    opened.database.setDatabaseName(QStringLiteral(":memory:"));
    if (!opened.database.open())
        SPDLOG_CRITICAL("In-memory store for {} failed: {}", path, sqlErrorText(opened.database.lastError()));
    opened.inMemory = true;
    opened.problem = Error(VaxonError::GeneralError, fileText("A file of the program cannot be used"),
                           QStringLiteral("%1: %2").arg(path, detail));
    return opened;
}
