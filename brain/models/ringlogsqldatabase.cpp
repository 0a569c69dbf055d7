/*
 * Keeps the ring-log queue in one SQLite table through a single named Qt SQL connection. Every
 * statement goes through run, which hands it to SqliteStoreFile together with makeTable, so a file
 * found damaged can be replaced and given a fresh table. Refused writes are logged once per cause,
 * while failed reads throw. Rows are addressed by position (LIMIT 1 OFFSET n) in query,
 * removeFirst and setAside, and by id in removeRecord. Each row stores the record's creation time
 * in seconds next to its payload as CBOR.
 */
#include "models/ringlogsqldatabase.h"

#include "logging.h"
#include "models/db_utils/sqlitestorefile.h"
#include "tracecontext.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <stdexcept>

RingLogDatabaseInterface::~RingLogDatabaseInterface() = default;

namespace {

// Formats the error through its QDebug stream operator and returns the text as a std::string for
// spdlog.
std::string sqlErrorText(const QSqlError &error)
{
    QString text;
    QDebug(&text) << error;
    return text.toStdString();
}

// SQLite refuses the statement already when it is prepared if the table
// exists; either refusal means the table is there.
void makeTable(QSqlDatabase &db)
{
    QSqlQuery create(db);
    const bool created = create.prepare(QStringLiteral("CREATE TABLE \"serialized_ring_logs\" ("
                                                       "\"id\" INTEGER, "
                                                       "\"created_at\" INTEGER, "
                                                       "\"metadata\" BLOB, "
                                                       "PRIMARY KEY(\"id\" AUTOINCREMENT))"))
                         && create.exec();
    if (created)
        qDebug() << "Created log database";
    else
        qDebug() << "Database already created";
}

} // namespace

RingLogSqlDatabase::RingLogSqlDatabase(const QString &path)
    : m_path(path)
{
    VAXON_TRACE_SCOPE();
    // A damaged file is set aside and made anew; one that cannot be used
    // leaves this run's queue in memory.
    SqliteStoreFile::Opened opened = SqliteStoreFile::open(QString::fromLatin1(ConnectionName), path);
    m_db = opened.database;
    m_fileProblem = opened.problem;
    // makeTable runs on whichever connection open returned, so a newly made or replacement file
    // gets its table as well.
    makeTable(m_db);
}

RingLogSqlDatabase::~RingLogSqlDatabase()
{
    // The handle is closed and this copy dropped before removeDatabase; Qt warns and keeps the
    // connection while a QSqlDatabase copy is still alive. This also frees the connection name for
    // the next instance.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QString::fromLatin1(ConnectionName));
}

std::shared_ptr<RingLogSqlDatabase> RingLogSqlDatabase::shared()
{
    // A function-local static, so it is built once, on the first call. The folder is created first
    // so SQLite can create the file inside it.
    static const std::shared_ptr<RingLogSqlDatabase> instance = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        return std::make_shared<RingLogSqlDatabase>(folder + QLatin1Char('/') + QLatin1String(FileName));
    }();
    return instance;
}

bool RingLogSqlDatabase::run(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    // Damage found by the statement sets the file aside: the queue goes on
    // in a fresh one.
    return SqliteStoreFile::run(m_db, m_path, query, statement, values, makeTable);
}

void RingLogSqlDatabase::logRefusedWrite(const char *what, const QSqlQuery &query)
{
    // A file that refuses writes (read-only, a full disk) refuses every one:
    // the first refusal of each kind says it.
    const QString cause = query.lastError().text();
    // Example: two inserts refused with the same driver text log once; a refusal with a different
    // text logs again. The set lasts as long as the instance.
    if (m_loggedRefusals.contains(cause))
        return;
    m_loggedRefusals.insert(cause);
    SPDLOG_ERROR("Ring log store {}: {} refused ({})", m_path, what, sqlErrorText(query.lastError()));
}

void RingLogSqlDatabase::append(const RingLogRecord &record)
{
    QSqlQuery query;
    // A refused insert is only logged, and the caller gets no signal that the record was lost.
    if (!run(query, QStringLiteral("INSERT INTO serialized_ring_logs (created_at, metadata) VALUES (?, ?)"),
             {QVariant::fromValue<qint64>(record.created.toSecsSinceEpoch()), record.toCbor()}))
        logRefusedWrite("a ring log was not stored", query);
}

void RingLogSqlDatabase::clear()
{
    QSqlQuery query;
    if (!run(query, QStringLiteral("DELETE FROM serialized_ring_logs"), {}))
        logRefusedWrite("clearing the queue", query);
}

int64_t RingLogSqlDatabase::countRecords()
{
    QSqlQuery query;
    // Unlike writes, failures here throw std::runtime_error instead of being logged and passed
    // over.
    if (!run(query, QStringLiteral("SELECT COUNT(*) FROM serialized_ring_logs"), {})) {
        SPDLOG_CRITICAL("Could not execute schema: {}", sqlErrorText(query.lastError()));
        VAXON_THROW(std::runtime_error("Failed to execute schema"));
    }
    if (!query.next()) {
        SPDLOG_CRITICAL("Could not fetch result: {}", sqlErrorText(query.lastError()));
        VAXON_THROW(std::runtime_error("Failed to fetch result"));
    }
    return static_cast<int64_t>(query.value(0).toInt());
}

RingLogRecord RingLogSqlDatabase::query(int64_t index)
{
    QSqlQuery query;
    // The position is written into the SQL text, not bound. Index 0 selects the first row SQLite
    // returns.
    if (!run(query, QStringLiteral("SELECT * FROM serialized_ring_logs LIMIT 1 OFFSET %1").arg(index), {})) {
        SPDLOG_CRITICAL("Could not execute schema: {}", sqlErrorText(query.lastError()));
        VAXON_THROW(std::runtime_error(query.lastError().text().toStdString()));
    }
    // An index at or past the row count yields no row and raises std::invalid_argument.
    if (!query.next())
        VAXON_THROW(std::invalid_argument(query.lastError().text().toStdString()));
    // Columns are read by position from SELECT *: 0 is id, 1 is created_at and 2 is metadata, in
    // the order makeTable declares them. A payload that fails to decode raises from the
    // RingLogRecord constructor to the caller; setAside takes a row out without decoding it.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(query.value(1).toULongLong()));
    RingLogRecord record(created, query.value(2).toByteArray());
    record.rowId = query.value(0).toLongLong();
    return record;
}

void RingLogSqlDatabase::removeFirst()
{
    // The count check makes an empty queue raise "Database empty", as the interface states,
    // instead of running a DELETE that matches nothing.
    if (countRecords() == 0)
        VAXON_THROW(std::invalid_argument("Database empty"));
    QSqlQuery query;
    // The subquery picks the row at offset 0, the same row query(0) reads, and the DELETE removes
    // it by id.
    if (!run(query,
             QStringLiteral(
                 "DELETE FROM serialized_ring_logs WHERE id IN (SELECT id FROM serialized_ring_logs LIMIT 1 OFFSET 0)"),
             {}))
        VAXON_THROW(std::invalid_argument(query.lastError().text().toStdString()));
}

bool RingLogSqlDatabase::removeRecord(int64_t rowId)
{
    QSqlQuery query;
    if (!run(query, QStringLiteral("DELETE FROM serialized_ring_logs WHERE id = ?"), {QVariant::fromValue<qint64>(rowId)})) {
        logRefusedWrite("removing a ring log", query);
        return false;
    }
    // A statement that succeeds but matches no row, such as an id already removed, returns false.
    return query.numRowsAffected() > 0;
}

QString RingLogSqlDatabase::setAside(int64_t index)
{
    QSqlQuery query;
    // Any failure, including having no row at that position, returns an empty path and leaves the
    // queue as it was.
    if (!run(query, QStringLiteral("SELECT id, created_at, metadata FROM serialized_ring_logs LIMIT 1 OFFSET %1").arg(index),
             {})
        || !query.next())
        return {};
    const qint64 rowId = query.value(0).toLongLong();
    const qint64 createdAt = query.value(1).toLongLong();
    const QByteArray metadata = query.value(2).toByteArray();

    // Beside the store: "ringlogs.db.<row id>-<created_at>.unreadable".
    const QString target = QStringLiteral("%1.%2-%3.unreadable").arg(m_path).arg(rowId).arg(createdAt);
    QFile file(target);
    // The raw metadata bytes are written unchanged. A short write counts as a failure, and the row
    // then stays in the queue.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(metadata) != metadata.size()) {
        SPDLOG_ERROR("Could not keep unreadable ring log row {} in {}: {}", rowId, target, file.errorString());
        return {};
    }
    file.close();
    // The row is removed by id only after the file holds its bytes, so a failed write never drops
    // the row.
    removeRecord(rowId);
    SPDLOG_ERROR("Ring log row {} could not be read; kept in {} and taken out of the queue", rowId, target);
    return target;
}
