#include "models/db_utils/sqlitestorefile.h"

#include "logging.h"
#include "models/db_utils/sqlerrortext.h"
#include "models/db_utils/sqliteleafcarry.h"
#include "models/db_utils/sqlitestatement.h"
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
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <optional>

namespace {

// Usable: reads and takes writes. ReadOnly: reads, but a write is refused
// (a read-only file or folder, a full disk).
enum class FileState { Usable, ReadOnly, Damaged, Unusable };

// SQLite's primary result codes for a file that is not a database or whose
// pages do not hold together.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;
// Its primary codes for a write refused by a read-only file or folder, by a
// full disk, and by a journal that cannot be made beside the file.
constexpr int SqliteReadOnly = 8;
constexpr int SqliteFull = 13;
constexpr int SqliteCantOpen = 14;

const QString ReadOnlyCause = QStringLiteral("the file or its folder is read-only");

// SQLite's result code (extended where SQLite gave one) of the error; -1
// when it has none.
int resultCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : -1;
}

bool isDamage(const QSqlError &error)
{
    return SqliteStoreFile::isDamage(error);
}

// The one spelling of a store's path, so that two stores naming the same
// file differently still share what is known about it.
QString fileKey(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// How many times each file was set aside in this run, and the count each
// connection saw when it opened its file: a connection whose file another
// connection already replaced only opens the new one.
QMutex replacementsLock;
QHash<QString, int> replacementsOfFile;
QHash<QString, int> replacementsSeenByConnection;
QHash<QString, SqliteStoreFile::Holds> holdingsOfConnection;
// The file each connection checked page by page (or made anew) when it
// opened it: while such a connection is open, another one on the same file
// does not check it again.
QHash<QString, QString> checkedFileOfConnection;

void rememberOpened(const QString &connectionName, const QString &path)
{
    QMutexLocker locker(&replacementsLock);
    replacementsSeenByConnection.insert(connectionName, replacementsOfFile.value(fileKey(path)));
}

void rememberChecked(const QString &connectionName, const QString &path)
{
    QMutexLocker locker(&replacementsLock);
    checkedFileOfConnection.insert(connectionName, fileKey(path));
}

// Whether another open connection of this run checked the file already.
bool checkedByAnother(const QString &connectionName, const QString &path)
{
    const QString key = fileKey(path);
    QMutexLocker locker(&replacementsLock);
    for (auto checked = checkedFileOfConnection.cbegin(); checked != checkedFileOfConnection.cend(); ++checked) {
        if (checked.key() != connectionName && checked.value() == key && QSqlDatabase::contains(checked.key()))
            return true;
    }
    return false;
}

bool replacedSinceOpened(const QString &connectionName, const QString &path)
{
    QMutexLocker locker(&replacementsLock);
    return replacementsSeenByConnection.value(connectionName) != replacementsOfFile.value(fileKey(path));
}

bool holdsUserData(const QString &connectionName)
{
    QMutexLocker locker(&replacementsLock);
    return holdingsOfConnection.value(connectionName) == SqliteStoreFile::Holds::UserData;
}

const QString ReadOnlyOption = QStringLiteral("QSQLITE_OPEN_READONLY");

// Opens the connection on its file for reading and writing, or, when that
// cannot be had, for reading only (readOnly). False when neither opens.
bool openConnection(QSqlDatabase &db, bool *readOnly)
{
    *readOnly = false;
    db.setConnectOptions();
    if (db.open())
        return true;
    if (isDamage(db.lastError()))
        return false;
    db.setConnectOptions(ReadOnlyOption);
    if (db.open()) {
        *readOnly = true;
        return true;
    }
    db.setConnectOptions();
    return false;
}

// Opens the file and reads its schema; fullCheck also checks every page of
// the file (SQLite's quick check: a damaged table page is found now, not by
// the first statement that reads it). Then the header's user version is
// written back unchanged: the reads fail on a file that is not a database or
// is damaged, the write on one that cannot be written (a read-only file or
// folder, a full disk), which is still read (ReadOnly). The write stores
// nothing new, so it goes without SQLite's disk flushes: with them it would
// cost every start several flushes per store file. A ReadOnly file's refusal
// says why it refuses writes.
FileState probe(QSqlDatabase &db, QString *detail, bool fullCheck, QString *refusal = nullptr)
{
    bool openedReadOnly = false;
    if (!openConnection(db, &openedReadOnly)) {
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
    if (fullCheck) {
        if (!query.exec(QStringLiteral("PRAGMA quick_check(1)")) || !query.next())
            return failed();
        if (const QString verdict = query.value(0).toString(); verdict != QLatin1String("ok")) {
            *detail = verdict;
            return FileState::Damaged;
        }
    }
    if (openedReadOnly) {
        *detail = QStringLiteral("opened for reading only");
        if (refusal)
            *refusal = ReadOnlyCause;
        return FileState::ReadOnly;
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
        if (isDamage(writeError))
            return FileState::Damaged;
        if (refusal)
            *refusal = SqliteStoreFile::refusalCause(writeError);
        return FileState::ReadOnly;
    }
    if (!restored)
        return failed();
    return FileState::Usable;
}

QString fileText(const char *text)
{
    return QCoreApplication::translate("SqliteStoreFile", text);
}

// What the rows of a damaged file that still read came to in the fresh one.
struct Carried
{
    qint64 rows = 0;
    // Tables, or the whole schema, that could not be read to the end, and
    // rows the fresh file refused.
    QStringList lost;
};

// Copies the rows of one table that still read: in the table's order up to
// the first damaged page, then from its end back to the damage. A table
// whose walk stops early goes into stopped, with the rowids it carried: the
// rows of its intact pages beyond the damage are read from the pages. The
// rows go straight from SQLite to SQLite, each value as the file holds it.
void carryTable(QSqlDatabase &source, QSqlDatabase &into, const QString &table, Carried &carried,
                QHash<QString, QSet<qint64>> &stopped)
{
    const QString name = SqliteStatement::quotedName(table);
    std::optional<SqliteStatement> insert;
    int columns = -1;
    bool refused = false;
    const auto store = [&](const SqliteStatement &row, int first) {
        if (columns < 0) {
            columns = row.columnCount() - first;
            QStringList names;
            for (int i = first; i < row.columnCount(); ++i)
                names << SqliteStatement::quotedName(row.columnName(i));
            insert.emplace(into, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(name, names.join(QLatin1Char(',')),
                                          QStringList(columns, QStringLiteral("?")).join(QLatin1Char(','))));
        }
        for (int i = 0; i < columns; ++i)
            insert->bindColumn(i + 1, row, first + i);
        if (insert->step() == SQLITE_DONE)
            ++carried.rows;
        else
            refused = true;
        insert->reset();
    };

    std::optional<SqliteStatement> read;
    read.emplace(source, QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(name));
    if (!read->isPrepared() && !SqliteStatement::isDamage(read->errorCode())) {
        // A table without row ids: one pass in its own order.
        read.emplace(source, QStringLiteral("SELECT * FROM %1").arg(name));
        if (read->isPrepared()) {
            int step = SQLITE_ROW;
            while ((step = read->step()) == SQLITE_ROW)
                store(*read, 0);
            if (step != SQLITE_DONE)
                carried.lost << table;
        } else {
            stopped.insert(table, {});
        }
        if (refused && !carried.lost.contains(table))
            carried.lost << table;
        return;
    }
    bool lastRead = false;
    qint64 last = 0;
    QSet<qint64> rowids;
    int step = SQLITE_ERROR;
    if (read->isPrepared()) {
        while ((step = read->step()) == SQLITE_ROW) {
            last = read->integer(0);
            lastRead = true;
            rowids.insert(last);
            store(*read, 1);
        }
    }
    if (step == SQLITE_DONE) {
        if (refused)
            carried.lost << table;
        return;
    }
    const QString after = lastRead ? QStringLiteral(" WHERE rowid > %1").arg(last) : QString();
    read.emplace(source, QStringLiteral("SELECT rowid, * FROM %1%2 ORDER BY rowid DESC").arg(name, after));
    while (read->isPrepared() && read->step() == SQLITE_ROW) {
        rowids.insert(read->integer(0));
        store(*read, 1);
    }
    if (refused)
        carried.lost << table;
    stopped.insert(table, rowids);
}

// The tables of the damaged file that SQLite gave a row number to with
// AUTOINCREMENT: its record of the highest number given to each
// (sqlite_sequence). Nothing when that record does not read. Read before the
// tables, whose damaged pages may stop later reads of the file.
std::optional<QSet<QString>> numberedTables(QSqlDatabase &source)
{
    QSqlQuery sequence(source);
    if (!sequence.exec(QStringLiteral("SELECT name FROM sqlite_sequence")))
        return std::nullopt;
    QSet<QString> names;
    while (sequence.next())
        names.insert(sequence.value(0).toString());
    if (sequence.lastError().isValid())
        return std::nullopt;
    return names;
}

// Whether the table never held a row: its rows are numbered with
// AUTOINCREMENT and none was ever numbered. A table that cannot be read
// then loses nothing.
bool neverHeldRows(const QString &table, const QString &sql, const std::optional<QSet<QString>> &numbered)
{
    return numbered && sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive) && !numbered->contains(table);
}

// Makes the schema of the damaged file at `from` in the fresh, empty file of
// `into` and carries every row that still reads into it, in one transaction.
Carried carryOver(const QString &from, QSqlDatabase &into)
{
    Carried carried;
    const QString connectionName = into.connectionName() + QStringLiteral("-damaged");
    {
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        source.setDatabaseName(from);
        source.setConnectOptions(ReadOnlyOption);
        QSqlQuery schema(source);
        // Read from the file's pages what SQLite does not read.
        SqliteLeafCarry pages(from);
        struct Entry
        {
            QString type, name, sql;
        };
        QList<Entry> entries;
        if (!source.open()
            || !schema.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"))) {
            // SQLite reads no schema (a file cut short, a damaged first
            // page): the pages that still read may hold it.
            QList<SqliteLeafPages::SchemaEntry> read;
            qint64 userVersion = 0;
            if (!pages.schema(read, userVersion))
                carried.lost << QStringLiteral("schema");
            for (const SqliteLeafPages::SchemaEntry &entry : std::as_const(read)) {
                if (!entry.name.startsWith(QLatin1String("sqlite_"))
                    && entry.sql.trimmed().startsWith(QLatin1String("CREATE "), Qt::CaseInsensitive))
                    entries.append({entry.type, entry.name, entry.sql});
            }
            if (!read.isEmpty()) {
                QSqlQuery version(into);
                version.exec(QStringLiteral("PRAGMA user_version = %1").arg(userVersion));
            }
        } else {
            while (schema.next())
                entries.append({schema.value(0).toString(), schema.value(1).toString(), schema.value(2).toString()});
            if (schema.lastError().isValid())
                carried.lost << QStringLiteral("schema");
            if (schema.exec(QStringLiteral("PRAGMA user_version")) && schema.next()) {
                QSqlQuery version(into);
                version.exec(QStringLiteral("PRAGMA user_version = %1").arg(schema.value(0).toLongLong()));
            }
        }
        schema.finish();
        const std::optional<QSet<QString>> numbered = numberedTables(source);

        const bool grouped = into.transaction();
        QSqlQuery make(into);
        QHash<QString, QSet<qint64>> stopped;
        // Tables with their rows first, then what is built on them
        // (indexes, views, triggers), so that no trigger fires on a
        // carried row.
        for (const Entry &entry : std::as_const(entries)) {
            if (entry.type != QLatin1String("table"))
                continue;
            if (make.exec(entry.sql))
                carryTable(source, into, entry.name, carried, stopped);
            else
                carried.lost << entry.name;
        }
        const SqliteLeafCarry::Carried fromPages = pages.carry(into, stopped);
        carried.rows += fromPages.rows;
        for (auto table = stopped.cbegin(); table != stopped.cend(); ++table) {
            if (!fromPages.whole.contains(table.key()) && !carried.lost.contains(table.key()))
                carried.lost << table.key();
        }
        for (const Entry &entry : std::as_const(entries)) {
            if (entry.type == QLatin1String("table") && neverHeldRows(entry.name, entry.sql, numbered))
                carried.lost.removeAll(entry.name);
        }
        for (const Entry &entry : std::as_const(entries)) {
            if (entry.type != QLatin1String("table") && !make.exec(entry.sql))
                SPDLOG_WARN("Store file {}: {} {} not made again: {}", into.databaseName(), entry.type, entry.name,
                            sqlErrorText(make.lastError()));
        }
        make.finish();
        if (grouped && !into.commit()) {
            SPDLOG_ERROR("Store file {}: carried rows not committed: {}", into.databaseName(),
                         sqlErrorText(into.lastError()));
            into.rollback();
            carried.rows = 0;
            carried.lost = QStringList{QStringLiteral("everything")};
        }
        schema = QSqlQuery();
        source.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return carried;
}

// Carries what still reads in the damaged file at `from` into the store's
// fresh (or in-memory) connection, logs it and tells the user of a loss.
void carryOverDamaged(SqliteStoreFile::Opened &opened, const QString &path, const QString &from)
{
    if (!holdsUserData(opened.database.connectionName()))
        return;
    const Carried carried = carryOver(from, opened.database);
    if (carried.lost.isEmpty()) {
        SPDLOG_INFO("Store file {}: all {} row(s) that the damaged file held were carried over", path, carried.rows);
        return;
    }
    SPDLOG_ERROR("Store file {}: {} row(s) carried over from the damaged file; not all of {} could be read", path,
                 carried.rows, carried.lost.join(QStringLiteral(", ")).toStdString());
    StoreTrouble::instance()->reportDamageLoss(path);
}

// The file found damaged (state Damaged), read-only or not usable: a damaged
// file is moved aside and made anew with what still reads in it; a read-only
// one stays open for reading; otherwise, or when that fails, this run keeps
// the store in memory.
void settle(SqliteStoreFile::Opened &opened, const QString &path, FileState state, QString detail)
{
    const QString connectionName = opened.database.connectionName();
    const bool userData = holdsUserData(connectionName);
    if (state == FileState::ReadOnly) {
        SPDLOG_ERROR("Store file {} reads but refuses writes: {} ({}): it is read, and written again once it takes "
                     "writes",
                     path, opened.refusal, detail);
        if (userData)
            StoreTrouble::instance()->reportCannotSave(path);
        rememberChecked(connectionName, path);
        opened.readOnly = true;
        opened.problem = Error(VaxonError::GeneralError, fileText("A file of the program cannot be written"),
                               QStringLiteral("%1: %2").arg(path, detail));
        return;
    }
    opened.database.close();
    QString damagedCopy;
    if (state == FileState::Damaged) {
        damagedCopy = SqliteStoreFile::setAside(path);
        if (!damagedCopy.isEmpty()) {
            {
                QMutexLocker locker(&replacementsLock);
                ++replacementsOfFile[fileKey(path)];
            }
            rememberOpened(connectionName, path);
            QString reopenDetail;
            // The fresh file is made now: no need to check its pages.
            if (probe(opened.database, &reopenDetail, false) == FileState::Usable) {
                SPDLOG_ERROR("Store file {} is damaged ({}): kept as {} and made anew", path, detail, damagedCopy);
                carryOverDamaged(opened, path, damagedCopy);
                rememberChecked(connectionName, path);
                opened.setAsidePath = damagedCopy;
                opened.problem = Error(VaxonError::GeneralError, fileText("A damaged file was set aside"),
                                       QStringLiteral("%1 -> %2: %3").arg(path, damagedCopy, detail));
                return;
            }
            opened.database.close();
            detail = reopenDetail;
        }
    }

    // Neither usable nor replaceable: the file stays untouched, and this run
    // keeps the store in memory, with what still reads in a damaged file.
    SPDLOG_ERROR("Store file {} cannot be used ({}): this run keeps it in memory only", path, detail);
    if (userData)
        StoreTrouble::instance()->reportCannotSave(path);
    opened.database.setConnectOptions();
    opened.database.setDatabaseName(QStringLiteral(":memory:"));
    if (!opened.database.open())
        SPDLOG_CRITICAL("In-memory store for {} failed: {}", path, sqlErrorText(opened.database.lastError()));
    else if (state == FileState::Damaged)
        carryOverDamaged(opened, path, damagedCopy.isEmpty() ? path : damagedCopy);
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

QString SqliteStoreFile::refusalCause(const QSqlError &error)
{
    const int code = resultCode(error) & 0xff;
    if (code == SqliteFull)
        return QStringLiteral("the disk is full");
    // A journal that cannot be made beside the file: its folder is read-only.
    if (code == SqliteReadOnly || code == SqliteCantOpen)
        return ReadOnlyCause;
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

bool SqliteStoreFile::reopenForWriting(QSqlDatabase &database, const QString &path, QString *refusal)
{
    // A trial on a file that is gone would make an empty one in its place:
    // the connection still holds what the deleted file had.
    if (!QFileInfo::exists(path)) {
        if (refusal)
            *refusal = QStringLiteral("the file is gone");
        return false;
    }
    FileState trialState = FileState::Unusable;
    QString detail;
    QString cause;
    const QString trialName = database.connectionName() + QStringLiteral("-trial");
    {
        QSqlDatabase trial = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), trialName);
        trial.setDatabaseName(path);
        trialState = probe(trial, &detail, false, &cause);
        trial.close();
    }
    QSqlDatabase::removeDatabase(trialName);
    if (trialState != FileState::Usable) {
        if (refusal)
            *refusal = cause.isEmpty() ? detail : cause;
        return false;
    }

    database.close();
    bool readOnly = false;
    if (!openConnection(database, &readOnly) || readOnly) {
        // The file changed again since the trial: read what is there.
        if (refusal)
            *refusal = ReadOnlyCause;
        return false;
    }
    SPDLOG_INFO("Store file {} takes writes again: connection {} opened for writing", path,
                database.connectionName());
    return true;
}

SqliteStoreFile::Opened SqliteStoreFile::open(const QString &connectionName, const QString &path, Holds holds)
{
    {
        QMutexLocker locker(&replacementsLock);
        holdingsOfConnection.insert(connectionName, holds);
        checkedFileOfConnection.remove(connectionName);
    }
    Opened opened;
    QDir().mkpath(QFileInfo(path).absolutePath());
    opened.database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    opened.database.setDatabaseName(path);
    rememberOpened(connectionName, path);

    // A file that another open connection checked in this run (ring logs and
    // failure reports share one) is not read through a second time.
    const bool fullCheck = !checkedByAnother(connectionName, path);
    QString detail;
    const FileState state = probe(opened.database, &detail, fullCheck, &opened.refusal);
    if (state == FileState::Usable)
        rememberChecked(connectionName, path);
    else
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
    const bool replacedAlready = replacedSinceOpened(connectionName, path);
    rememberOpened(connectionName, path);
    if (replacedAlready) {
        // Another connection on the same file already set it aside and made
        // the fresh one, checked as it was made.
        QString reopenDetail;
        const FileState state = probe(opened.database, &reopenDetail, false, &opened.refusal);
        if (state != FileState::Usable)
            settle(opened, path, state, reopenDetail);
        else
            SPDLOG_INFO("Store file {} was made anew: connection {} follows", path, connectionName);
        if (state == FileState::Usable)
            rememberChecked(connectionName, path);
        return opened;
    }
    settle(opened, path, FileState::Damaged, detail);
    return opened;
}

bool SqliteStoreFile::followReplacement(QSqlDatabase &database, const QString &path, Holds holds)
{
    if (!replacedSinceOpened(database.connectionName(), path))
        return false;
    database = reopenDamaged(database, path, QString(), holds).database;
    return true;
}

bool SqliteStoreFile::run(QSqlDatabase &database, const QString &path, QSqlQuery &query, const QString &statement,
                          const QVariantList &values, const std::function<void(QSqlDatabase &)> &remakeTables)
{
    const auto remake = [&] {
        if (remakeTables)
            remakeTables(database);
    };
    if (followReplacement(database, path))
        remake();
    return runWithRecovery(database, query, statement, values, [&](QSqlQuery &failed) {
        // Another connection may have set the file aside while the statement
        // was on its way; the error this connection gets for it varies (a
        // moved file reads as read-only, a damaged page as damage).
        if (replacedSinceOpened(database.connectionName(), path)) {
            failed = QSqlQuery();
            followReplacement(database, path);
            remake();
            return true;
        }
        // A connection SQLite opened for reading only, on a file that was
        // read-only then: opened again for writing once the file takes them.
        if (resultCode(failed.lastError()) == SqliteReadOnly && reopenForWriting(database, path)) {
            remake();
            return true;
        }
        if (!isDamage(failed.lastError()))
            return false;
        const QString detail = sqlErrorText(failed.lastError());
        failed = QSqlQuery();
        database = reopenDamaged(database, path, detail).database;
        remake();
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
