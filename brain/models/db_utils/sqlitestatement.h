#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// A statement prepared straight on the SQLite handle of a Qt connection, for
// copying many rows: a Qt query costs a variant per value and a record per
// statement, several times what SQLite itself does for a row. It runs inside
// whatever transaction the connection has open.
class SqliteStatement
{
public:
    // Prepared on the connection's handle; not prepared (errorCode() tells
    // why) when SQLite refuses it or the connection is no open SQLite one.
    SqliteStatement(const QSqlDatabase &database, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isPrepared() const { return m_statement != nullptr; }

    // SQLITE_ROW, SQLITE_DONE, or the error's result code.
    int step();
    // Ready to run again; the values bound stay until bound anew.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    qint64 integer(int column) const;

    // The parameter (from 1) takes the row's column value exactly as SQLite
    // holds it: its type, text encoding and bytes.
    void bindColumn(int parameter, const SqliteStatement &row, int column);
    // The parameter (from 1) takes the value as Qt's SQLite driver binds it:
    // null, an integer, a real, a blob (QByteArray) or text.
    void bind(int parameter, const QVariant &value);

    // The result code of the connection's last failure (extended), and its
    // words with that code.
    int errorCode() const;
    QString errorText() const;

    // Whether SQLite's result code tells a file that is not a database or
    // whose pages do not hold together.
    static bool isDamage(int code);

    // The name of a table or column, quoted for a statement.
    static QString quotedName(const QString &name);

private:
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};
