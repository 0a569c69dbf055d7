#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>

class QSqlQuery;

// One failure report waiting in the queue.
struct FailureObject
{
    // The row's issue_id; 0 until the report is read back from the queue.
    uint64_t issueId = 0;
    QDateTime when;
    QString description;
    QByteArray logDetail;
    QMap<QString, QString> keyValues;
    QByteArray ringLog;
};

namespace FailureQueueCoding {
// The map in Qt data-stream form (default version, big-endian): a 32-bit
// entry count, then each key and value as data-stream strings.
QByteArray encodeKeyValues(const QMap<QString, QString> &map);
// The map read back; empty when the bytes are not a whole map.
QMap<QString, QString> decodeKeyValues(const QByteArray &bytes);
} // namespace FailureQueueCoding

// The persistent queue of failure reports: table failure_db of an SQLite file
// ("ringlogs.db", shared with the ring-log store, which has its own
// connection). At each opening the queue is cut back to its 16 newest reports.
class FailureDatabase : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *ConnectionName = "FailureDatabase";
    static constexpr int KeptAtStart = 16;

    // Opens or creates the file. A damaged file is set aside and made anew;
    // a file that cannot be used leaves the queue in memory for this run.
    FailureDatabase(const QString &path, QObject *parent);
    ~FailureDatabase() override;

    // Stores the report; its issue id is ignored. A failed insert is logged
    // and the report is lost.
    void appendIssue(const FailureObject &issue);
    // The oldest report, left in the table; nothing when the queue is empty.
    // A report whose removal waits is not given again.
    std::optional<FailureObject> getNextIssue();
    // Removes a report that was sent. When the file refuses (read-only, a
    // full disk) the removal waits in memory: the report is not given again
    // in this run, and each later use of the queue, and its closing, tries
    // the removal once more. A report the file never lets go is given again
    // at a later start.
    void removeIssue(uint64_t issueId);

private:
    bool run(QSqlQuery &query, const QString &statement, const QVariantList &values);
    // Deletes the row; false, with SQLite's reason, when the file refuses.
    bool deleteRow(uint64_t issueId, QString *error);
    // Tries each waiting removal once more.
    void retryWaitingRemovals();

    QString m_path;
    QSqlDatabase m_db;
    // Reports sent whose removal the file refused, in the order sent.
    QList<uint64_t> m_waitingRemovals;
};
