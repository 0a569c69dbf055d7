#pragma once

#include "error.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class QSqlError;
class QSqlQuery;

// Opens the SQLite file of one of the program's stores so that a bad file
// never stops the program:
// - a file that is not a database, or is damaged, is moved aside to
//   "<file>.<yyyyMMdd-hhmmss>.damaged" (kept for the user and for support)
//   and a fresh file is made in its place; every row of the user's that
//   still reads is carried into it, and the user is told (StoreTrouble)
//   when something could not be;
// - a file that reads but cannot be written (a read-only file or folder, a
//   full disk) is opened for reading: the store reads what it holds, and
//   its writes are refused until the file takes them again
//   (reopenForWriting());
// - a file that cannot be read (no permission, a folder in its place, a
//   folder that cannot be made) is left as it is and the store lives in
//   memory for this run.
// Either way one error naming the file is logged and returned.
// Damage SQLite reports later, on any statement, takes the same way through
// reopenDamaged(): the store's owner calls it and makes its tables again.
// Connections of this process on the same file follow a fresh one made by
// another of them (followReplacement()), and the file is checked page by
// page once while any of them is open, not once per connection.
class SqliteStoreFile
{
public:
    struct Opened
    {
        // Open: on the file, or in memory when the file cannot be used.
        QSqlDatabase database;
        // What was wrong with the file; empty when it was usable.
        std::optional<Error> problem;
        // Where a damaged file now is; empty when nothing was moved.
        QString setAsidePath;
        bool inMemory = false;
        // The file reads but refuses writes: the connection is open on it
        // for reading, and writes are refused until reopenForWriting()
        // finds that the file takes them.
        bool readOnly = false;
        // Why the file refuses writes (readOnly), in words for the log:
        // the disk is full, or the file or its folder is read-only.
        QString refusal;
    };

    // What the store holds: the user's data, whose loss the user is told of
    // (StoreTrouble) when the file cannot keep it, or copies of what
    // can be fetched again.
    enum class Holds { UserData, Copies };

    SqliteStoreFile() = delete;

    // Adds the connection (Qt SQLite driver) and opens it on the file.
    static Opened open(const QString &connectionName, const QString &path, Holds holds = Holds::UserData);

    // Whether SQLite reports the file as damaged: not a database, or pages
    // that do not hold together.
    static bool isDamage(const QSqlError &error);

    // Why SQLite refused a write, in words for the log: "the disk is full",
    // "the file or its folder is read-only", or SQLite's own words.
    static QString refusalCause(const QSqlError &error);

    // A connection whose file refused writes when it was opened (a
    // read-only file or folder, a full disk) is opened again for reading and
    // writing once the file takes a write: a trial connection writes to the
    // file first, so the store's connection is only closed and opened again
    // (its queries and models ended) when the new one will write. True when
    // it was; otherwise the connection stays as it was, and refusal, when
    // given, says why the file still refuses writes.
    static bool reopenForWriting(QSqlDatabase &database, const QString &path, QString *refusal = nullptr);

    // A statement of the open connection found the file damaged: the file is
    // set aside (unless another connection on the same file already did) and
    // the connection opened again on a fresh file, or in memory when none can
    // be made. The owner then makes its tables again.
    static Opened reopenDamaged(QSqlDatabase &database, const QString &path, const QString &detail,
                                Holds holds = Holds::UserData);

    // Whether another connection of this process set the file aside since
    // this one opened it. The connection then opens the fresh file at path
    // (true): the owner makes its tables again before its next statement.
    static bool followReplacement(QSqlDatabase &database, const QString &path, Holds holds = Holds::UserData);

    // Runs the statement with its values on the store's connection. A file
    // that another connection set aside is followed first, and a failure
    // that comes from such a set-aside (whatever error tells it) is followed
    // too. Damage it finds takes the file aside as reopenDamaged() does.
    // Either way remakeTables runs on the fresh file and the statement runs
    // once more there. False, with the query's last error, when it still
    // fails.
    static bool run(QSqlDatabase &database, const QString &path, QSqlQuery &query, const QString &statement,
                    const QVariantList &values, const std::function<void(QSqlDatabase &)> &remakeTables);

    // What a store does about a statement that failed once. It reads the
    // failure from the query and, before it closes or replaces the
    // connection, lets the query go. True when the statement may run once
    // more; false leaves the query with its failure for the caller.
    using Recovery = std::function<bool(QSqlQuery &failed)>;
    // Runs the statement with its values; a failure goes to recover, and
    // the statement runs once more when recover says so. False, with the
    // query's last error, when it still fails.
    static bool runWithRecovery(QSqlDatabase &database, QSqlQuery &query, const QString &statement,
                                const QVariantList &values, const Recovery &recover);

    // Moves the store file at path, and a journal SQLite left beside it, to
    // the set-aside name (SetAsideFile). Returns where the file now is, or
    // an empty string when it could not be moved.
    static QString setAside(const QString &path);

    // The suffix of a damaged file moved aside.
    static constexpr const char *SetAsideSuffix = ".damaged";
};
