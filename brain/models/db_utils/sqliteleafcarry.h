#pragma once

#include "models/db_utils/sqliteleafpages.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The rows of a damaged store file that SQLite does not read, carried from
// the file's intact pages (SqliteLeafPages) into the fresh file made in its
// place. The file is read once, when first needed.
class SqliteLeafCarry
{
public:
    explicit SqliteLeafCarry(QString damagedPath);

    // The schema as the pages hold it (type, name and statement of each
    // entry, in their order) and the user version, for a file of which
    // SQLite reads no schema. False when not every entry read.
    bool schema(QList<SqliteLeafPages::SchemaEntry> &entries, qint64 &userVersion);

    struct Carried
    {
        qint64 rows = 0;
        // Tables of which every row was read and taken.
        QStringList whole;
    };
    // For each table whose walk through SQLite stopped early, with the rowids
    // that walk carried: inserts into the table made in `into` the rows of its
    // intact leaf pages that the walk did not carry.
    Carried carry(QSqlDatabase &into, const QHash<QString, QSet<qint64>> &stopped);

private:
    const SqliteLeafPages &pages();

    QString m_path;
    std::optional<SqliteLeafPages> m_pages;
};
