#pragma once

#include "error.h"
#include "models/ringlogdatabaseinterface.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class QSqlQuery;

// The ring-log queue in the table serialized_ring_logs of an SQLite file
// ("ringlogs.db" in the application data folder for the shared instance):
//   id INTEGER PRIMARY KEY AUTOINCREMENT, created_at INTEGER (seconds since
//   the epoch, UTC), metadata BLOB (the record's payload as CBOR).
// Holds the Qt SQL connection "RingLogSqlDatabase", so one instance exists at
// a time.
class RingLogSqlDatabase : public RingLogDatabaseInterface
{
public:
    static constexpr const char *ConnectionName = "RingLogSqlDatabase";
    static constexpr const char *FileName = "ringlogs.db";

    // Opens or creates the file. A damaged file is set aside and made anew
    // with the rows that still read; a file that reads but cannot be written
    // is read, and its writes are refused and logged; a file that cannot be
    // used leaves the queue in memory for this run.
    explicit RingLogSqlDatabase(const QString &path);
    ~RingLogSqlDatabase() override;

    // The process-wide store over <application data>/ringlogs.db, made on
    // the first call.
    static std::shared_ptr<RingLogSqlDatabase> shared();

    int64_t countRecords() override;
    RingLogRecord query(int64_t index) override;
    void removeFirst() override;
    void clear() override;
    void append(const RingLogRecord &record) override;
    bool removeRecord(int64_t rowId) override;
    QString setAside(int64_t index) override;

    QString path() const { return m_path; }
    // What was wrong with the file at opening, if anything.
    std::optional<Error> fileProblem() const { return m_fileProblem; }

private:
    bool run(QSqlQuery &query, const QString &statement, const QVariantList &values);
    // Logs a refused write once per cause.
    void logRefusedWrite(const char *what, const QSqlQuery &query);

    QString m_path;
    QSqlDatabase m_db;
    std::optional<Error> m_fileProblem;
    QSet<QString> m_loggedRefusals;
};
