/*
 * Wraps one SQLite prepared statement on the native connection behind an open Qt SQL database, so
 * callers can step rows and bind values through the C API directly. The constructor prepares the
 * statement. Every later call checks for a missing statement and returns a neutral value or
 * SQLITE_MISUSE in its place. The statement is finalized on destruction, and errors are read from
 * the connection.
 */
#include "models/db_utils/sqlitestatement.h"

#include <QSqlDriver>

#include <sqlite3.h>

SqliteStatement::SqliteStatement(const QSqlDatabase &database, const QString &sql)
{
    if (!database.isOpen() || !database.driver())
        return;
    const QVariant handle = database.driver()->handle();
    // Only a driver whose handle has the type name sqlite3* is used; any other leaves the
    // statement empty.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    m_handle = *static_cast<sqlite3 *const *>(handle.constData());
    if (!m_handle)
        return;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &m_statement, nullptr)
        != SQLITE_OK) {
        // A failed prepare leaves the object empty, so step() returns SQLITE_MISUSE.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

int SqliteStatement::step()
{
    return m_statement ? sqlite3_step(m_statement) : SQLITE_MISUSE;
}

void SqliteStatement::reset()
{
    if (m_statement)
        sqlite3_reset(m_statement);
}

int SqliteStatement::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

QString SqliteStatement::columnName(int column) const
{
    return m_statement ? QString::fromUtf8(sqlite3_column_name(m_statement, column)) : QString();
}

qint64 SqliteStatement::integer(int column) const
{
    return m_statement ? sqlite3_column_int64(m_statement, column) : 0;
}

void SqliteStatement::bindColumn(int parameter, const SqliteStatement &row, int column)
{
    // Binds the value of column in row's current row, as stepped by the caller; SQLite binds a
    // copy of that value.
    if (m_statement && row.m_statement)
        sqlite3_bind_value(m_statement, parameter, sqlite3_column_value(row.m_statement, column));
}

void SqliteStatement::bind(int parameter, const QVariant &value)
{
    if (!m_statement)
        return;
    if (value.isNull()) {
        sqlite3_bind_null(m_statement, parameter);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(m_statement, parameter, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(m_statement, parameter, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes before the local array goes out of scope.
        sqlite3_bind_blob64(
            m_statement, parameter, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QString text = value.toString();
        // Any other type is bound as its string, in UTF-16 with a length in bytes: 5 characters
        // give 10.
        sqlite3_bind_text16(
            m_statement, parameter, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
        return;
    }
    }
}

int SqliteStatement::errorCode() const
{
    return m_handle ? sqlite3_extended_errcode(m_handle) : SQLITE_MISUSE;
}

QString SqliteStatement::errorText() const
{
    if (!m_handle)
        return QStringLiteral("no open SQLite connection");
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(m_handle))).arg(errorCode());
}

bool SqliteStatement::isDamage(int code)
{
    // Extended codes keep the primary code in their low byte, so 267 & 0xff is 11, which is
    // SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString SqliteStatement::quotedName(const QString &name)
{
    // Embedded quotes are doubled, so a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}
