#include "models/failuredatabase.h"

#include "logging.h"
#include "models/db_utils/sqlitestorefile.h"
#include "tracecontext.h"

#include <QDataStream>
#include <QtEndian>
#include <QIODevice>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

namespace {

std::string sqlError(const QSqlError &error)
{
    return error.text().toStdString();
}

const QString CreateStatement = QStringLiteral("CREATE TABLE failure_db(\n"
                                               "issue_id INTEGER,\n"
                                               "when_ts INTEGER,\n"
                                               "description TEXT,\n"
                                               "log_detail BLOB,\n"
                                               "ring_log BLOB,\n"
                                               "kv_map BLOB,\n"
                                               "PRIMARY KEY(issue_id AUTOINCREMENT))");

void makeTable(QSqlDatabase &db)
{
    QSqlQuery create(db);
    if (create.exec(CreateStatement))
        SPDLOG_INFO("Created log database");
    else
        SPDLOG_INFO("Database already created - {}", sqlError(create.lastError()));
}

} // namespace

namespace FailureQueueCoding {

QByteArray encodeKeyValues(const QMap<QString, QString> &map)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << map;
    return bytes;
}

QMap<QString, QString> decodeKeyValues(const QByteArray &bytes)
{
    // Read entry by entry, each string's stored length checked against the
    // bytes that follow: the stream's own readers trust the stored counts,
    // and a damaged count must not ask for memory the blob does not hold.
    QDataStream stream(bytes);
    const auto readString = [&](QString &text) {
        const qint64 at = stream.device()->pos();
        if (at + 4 > bytes.size())
            return false;
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length != 0xFFFFFFFFu && (length % 2 != 0 || length > quint64(bytes.size() - at - 4)))
            return false;
        stream >> text;
        return stream.status() == QDataStream::Ok;
    };
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count > quint32(bytes.size()) / 8)
        return {};
    QMap<QString, QString> map;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QString value;
        if (!readString(key) || !readString(value))
            return {};
        map.insert(key, value);
    }
    return map;
}

} // namespace FailureQueueCoding

FailureDatabase::FailureDatabase(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
    VAXON_TRACE_SCOPE();
    // A damaged file is set aside and made anew; one that cannot be used
    // leaves this run's queue in memory.
    m_db = SqliteStoreFile::open(QString::fromLatin1(ConnectionName), path).database;
    makeTable(m_db);

    QSqlQuery count;
    if (run(count, QStringLiteral("SELECT COUNT(*) FROM failure_db"), {}) && count.next()) {
        const qint64 items = count.value(0).toLongLong();
        SPDLOG_INFO("{} existing items in DB", items);
        if (items > KeptAtStart) {
            SPDLOG_INFO("Delete excess items from DB");
            // DELETE ... ORDER BY ... LIMIT needs an optional SQLite feature;
            // this form deletes the same rows everywhere.
            QSqlQuery trim;
            run(trim, QStringLiteral("DELETE FROM failure_db WHERE issue_id IN "
                                     "(SELECT issue_id FROM failure_db ORDER BY when_ts, issue_id LIMIT %1)")
                          .arg(items - KeptAtStart), {});
        }
    }
}

FailureDatabase::~FailureDatabase()
{
    retryWaitingRemovals();
    if (!m_waitingRemovals.isEmpty())
        SPDLOG_WARN("{} sent report(s) stay in the failure queue file, which refused their removal",
                    m_waitingRemovals.size());
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QString::fromLatin1(ConnectionName));
}

bool FailureDatabase::run(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    // Damage found by the statement sets the file aside: the queue goes on
    // in a fresh one, which holds none of the reports whose removal waits
    // (their ids may come again there, for other reports).
    return SqliteStoreFile::run(m_db, m_path, query, statement, values, [this](QSqlDatabase &db) {
        m_waitingRemovals.clear();
        makeTable(db);
    });
}

bool FailureDatabase::deleteRow(uint64_t issueId, QString *error)
{
    QSqlQuery remove;
    if (run(remove, QStringLiteral("DELETE FROM failure_db WHERE issue_id=?"), {qulonglong(issueId)}))
        return true;
    *error = remove.lastError().text();
    return false;
}

void FailureDatabase::retryWaitingRemovals()
{
    // A copy: a fresh file found on the way clears the list.
    const QList<uint64_t> waiting = m_waitingRemovals;
    for (const uint64_t issueId : waiting) {
        QString error;
        if (!deleteRow(issueId, &error))
            return; // the file still refuses; the next use tries again
        m_waitingRemovals.removeOne(issueId);
        SPDLOG_INFO("Issue {} deleted from DB", issueId);
    }
}

void FailureDatabase::appendIssue(const FailureObject &issue)
{
    retryWaitingRemovals();
    const QByteArray map = FailureQueueCoding::encodeKeyValues(issue.keyValues);
    QSqlQuery insert;
    if (run(insert,
            QStringLiteral(
                "INSERT INTO failure_db (when_ts, description, log_detail, kv_map, ring_log) VALUES (?, ?, ?, ?, ?)"),
            {qint64(issue.when.toSecsSinceEpoch()), issue.description,
             issue.logDetail.isNull() ? QByteArray("") : issue.logDetail, map,
             issue.ringLog.isNull() ? QByteArray("") : issue.ringLog}))
        SPDLOG_INFO("Added new issue into DB with pkey {}", insert.lastInsertId().toLongLong());
    else
        SPDLOG_CRITICAL("Could not execute stmt: {}", sqlError(insert.lastError()));
}

std::optional<FailureObject> FailureDatabase::getNextIssue()
{
    retryWaitingRemovals();
    // A report whose removal waits was sent: the next one is the oldest of
    // the others.
    QString statement = QStringLiteral("SELECT * FROM failure_db");
    QVariantList values;
    if (!m_waitingRemovals.isEmpty()) {
        QStringList marks;
        for (const uint64_t issueId : std::as_const(m_waitingRemovals)) {
            marks << QStringLiteral("?");
            values << qulonglong(issueId);
        }
        statement += QStringLiteral(" WHERE issue_id NOT IN (%1)").arg(marks.join(QLatin1Char(',')));
    }
    statement += QStringLiteral(" ORDER BY when_ts LIMIT 1");
    QSqlQuery select;
    if (!run(select, statement, values)) {
        SPDLOG_CRITICAL("Could not execute stmt: {}", sqlError(select.lastError()));
        return std::nullopt;
    }
    if (!select.next()) {
        SPDLOG_INFO("No more issues in DB");
        return std::nullopt;
    }
    FailureObject issue;
    issue.issueId = select.value(0).toULongLong();
    issue.when = QDateTime::fromSecsSinceEpoch(select.value(1).toLongLong(), Qt::UTC);
    issue.description = select.value(2).toString();
    issue.logDetail = select.value(3).toByteArray();
    issue.ringLog = select.value(4).toByteArray();
    issue.keyValues = FailureQueueCoding::decodeKeyValues(select.value(5).toByteArray());
    return issue;
}

void FailureDatabase::removeIssue(uint64_t issueId)
{
    retryWaitingRemovals();
    QString error;
    if (deleteRow(issueId, &error)) {
        SPDLOG_INFO("Issue {} deleted from DB", issueId);
        return;
    }
    // The report was sent: sending it again each time the queue moves on
    // would flood the support service. It waits here until the file takes
    // its removal.
    if (!m_waitingRemovals.contains(issueId))
        m_waitingRemovals.append(issueId);
    SPDLOG_ERROR("Issue {} stays in the DB, which refused its removal ({}): it is not sent again in this run",
                 issueId, error);
}
