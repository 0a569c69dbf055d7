#include "models/db_utils/sqlitestorefile.h"

#include "logging.h"
#include "models/db_utils/sqlerrortext.h"
#include "models/db_utils/storetrouble.h"
#include "setasidefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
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
    return SqliteStoreFile::isDamage(error);
}

// How many times each file was set aside in this run, and the count each
// connection saw when it opened its file: a connection whose file another
// connection already replaced only opens the new one.
QMutex replacementsLock;
QHash<QString, int> replacementsOfFile;
QHash<QString, int> replacementsSeenByConnection;
QHash<QString, SqliteStoreFile::Holds> holdingsOfConnection;

void rememberOpened(const QString &connectionName, const QString &path)
{
    QMutexLocker locker(&replacementsLock);
    replacementsSeenByConnection.insert(connectionName, replacementsOfFile.value(path));
}

// Reads the schema, checks every page of the file (SQLite's quick check: a
// damaged table page is found now, not by the first statement that reads
// it), and writes the header's user version back unchanged: the reads fail
// on a file that is not a database or is damaged, the write on one that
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
    if (!query.exec(QStringLiteral("PRAGMA quick_check(1)")) || !query.next())
        return failed();
    if (const QString verdict = query.value(0).toString(); verdict != QLatin1String("ok")) {
        *detail = verdict;
        return FileState::Damaged;
    }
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

QString fileText(const char *text)
{
    return QCoreApplication::translate("SqliteStoreFile", text);
}

} // namespace

namespace {

// The file found damaged (state Damaged) or not usable: a damaged file is
// moved aside and made anew; otherwise, or when that fails, this run keeps
// the store in memory.
void settle(SqliteStoreFile::Opened &opened, const QString &path, FileState state, QString detail)
{
    opened.database.close();
    if (state == FileState::Damaged) {
        const QString target = SqliteStoreFile::setAside(path);
        if (!target.isEmpty()) {
            {
                QMutexLocker locker(&replacementsLock);
                ++replacementsOfFile[path];
            }
            rememberOpened(opened.database.connectionName(), path);
            QString reopenDetail;
            if (probe(opened.database, &reopenDetail) == FileState::Usable) {
                SPDLOG_ERROR("Store file {} is damaged ({}): kept as {} and made anew", path, detail, target);
                opened.setAsidePath = target;
                opened.problem = Error(VaxonError::GeneralError, fileText("A damaged file was set aside"),
                                       QStringLiteral("%1 -> %2: %3").arg(path, target, detail));
                return;
            }
            opened.database.close();
            detail = reopenDetail;
        }
    }

    // Neither usable nor replaceable: the file stays untouched, and this run
    // keeps the store in memory.
    SPDLOG_ERROR("Store file {} cannot be used ({}): this run keeps it in memory only", path, detail);
    bool userData = true;
    {
        QMutexLocker locker(&replacementsLock);
        userData = holdingsOfConnection.value(opened.database.connectionName()) == SqliteStoreFile::Holds::UserData;
    }
    if (userData)
        StoreTrouble::instance()->reportCannotSave(path);
    opened.database.setDatabaseName(QStringLiteral(":memory:"));
    if (!opened.database.open())
        SPDLOG_CRITICAL("In-memory store for {} failed: {}", path, sqlErrorText(opened.database.lastError()));
    opened.inMemory = true;
    opened.problem = Error(VaxonError::GeneralError, fileText("A file of the program cannot be used"),
                           QStringLiteral("%1: %2").arg(path, detail));
}

} // namespace

QString SqliteStoreFile::setAside(const QString &path)
{
    const QString target = SetAsideFile::moveAside(path);
    if (target.isEmpty())
        return {};
    for (const char *companion : {"-journal", "-wal", "-shm"}) {
        const QString from = path + QLatin1String(companion);
        if (QFileInfo::exists(from))
            QFile::rename(from, target + QLatin1String(companion));
    }
    return target;
}

bool SqliteStoreFile::isDamage(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == SqliteCorrupt || code == SqliteNotADatabase);
}

SqliteStoreFile::Opened SqliteStoreFile::open(const QString &connectionName, const QString &path, Holds holds)
{
    {
        QMutexLocker locker(&replacementsLock);
        holdingsOfConnection.insert(connectionName, holds);
    }
    Opened opened;
    QDir().mkpath(QFileInfo(path).absolutePath());
    opened.database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    opened.database.setDatabaseName(path);
    rememberOpened(connectionName, path);

    QString detail;
    const FileState state = probe(opened.database, &detail);
    if (state != FileState::Usable)
        settle(opened, path, state, detail);
    return opened;
}

SqliteStoreFile::Opened SqliteStoreFile::reopenDamaged(QSqlDatabase &database, const QString &path,
                                                       const QString &detail, Holds holds)
{
    {
        QMutexLocker locker(&replacementsLock);
        holdingsOfConnection.insert(database.connectionName(), holds);
    }
    Opened opened;
    opened.database = database;
    opened.database.close();
    opened.database.setDatabaseName(path);
    const QString connectionName = database.connectionName();
    bool replacedAlready = false;
    {
        QMutexLocker locker(&replacementsLock);
        replacedAlready = replacementsSeenByConnection.value(connectionName) != replacementsOfFile.value(path);
    }
    rememberOpened(connectionName, path);
    if (replacedAlready) {
        // Another connection on the same file already set it aside.
        QString reopenDetail;
        const FileState state = probe(opened.database, &reopenDetail);
        if (state != FileState::Usable)
            settle(opened, path, state, reopenDetail);
        else
            SPDLOG_INFO("Store file {} was made anew: connection {} follows", path, connectionName);
        return opened;
    }
    settle(opened, path, FileState::Damaged, detail);
    return opened;
}

bool SqliteStoreFile::run(QSqlDatabase &database, const QString &path, QSqlQuery &query, const QString &statement,
                          const QVariantList &values, const std::function<void(QSqlDatabase &)> &remakeTables)
{
    return runWithRecovery(database, query, statement, values, [&](QSqlQuery &failed) {
        if (!isDamage(failed.lastError()))
            return false;
        const QString detail = sqlErrorText(failed.lastError());
        failed = QSqlQuery();
        database = reopenDamaged(database, path, detail).database;
        if (remakeTables)
            remakeTables(database);
        return true;
    });
}

bool SqliteStoreFile::runWithRecovery(QSqlDatabase &database, QSqlQuery &query, const QString &statement,
                                      const QVariantList &values, const Recovery &recover)
{
    for (int attempt = 0;; ++attempt) {
        query = QSqlQuery(database);
        bool done = query.prepare(statement);
        if (done) {
            for (const QVariant &value : values)
                query.addBindValue(value);
            done = query.exec();
        }
        if (done)
            return true;
        if (attempt > 0 || !recover(query))
            return false;
    }
}
