#pragma once

#include "error.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// Opens the SQLite file of one of the program's stores so that a bad file
// never stops the program:
// - a file that is not a database, or is damaged, is moved aside to
//   "<file>.<yyyyMMdd-hhmmss>.damaged" (kept for the user and for support)
//   and an empty store is made in its place;
// - a file that cannot be read or written (no permission, a folder in its
//   place, a read-only folder) is left as it is and the store lives in
//   memory for this run.
// Either way one error naming the file is logged and returned.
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
    };

    SqliteStoreFile() = delete;

    // Adds the connection (Qt SQLite driver) and opens it on the file.
    static Opened open(const QString &connectionName, const QString &path);

    // The suffix of a damaged file moved aside.
    static constexpr const char *SetAsideSuffix = ".damaged";
};
