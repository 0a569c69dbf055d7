/*
 * Recovers rows from a damaged SQLite file into a freshly built database. The damaged file is read
 * into memory once, on first need, and parsed by SqliteLeafPages, which schema() and carry() then
 * share. carry() learns each rowid table's columns from the fresh database, asks the parsed pages
 * for those tables' rows, and inserts every row whose rowid is not already listed for its table.
 * It counts the rows it inserts and names the tables that came back whole.
 */
#include "models/db_utils/sqliteleafcarry.h"

#include "logging.h"
#include "models/db_utils/sqlitestatement.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace {

// A declared type of TEXT affinity, by SQLite's rules (a type naming INT is
// an integer's first).
bool textAffinity(const QString &declared)
{
    // "VARCHAR(20)" and "TEXT" are text, while "BIGINT" and "BLOB" are not.
    const QString type = declared.toUpper();
    return !type.contains(QLatin1String("INT"))
           && (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
               || type.contains(QLatin1String("TEXT")));
}

struct Columns
{
    SqliteLeafPages::Shape shape;
    QStringList names;
};

// The declared columns of every rowid table made in the fresh file.
QHash<QString, Columns> columnsOfTables(QSqlDatabase &into)
{
    QHash<QString, Columns> tables;
    QSqlQuery list(into);
    if (!list.exec(QStringLiteral("PRAGMA table_list")))
        return tables;
    QStringList names;
    while (list.next()) {
        // schema, name, type, ncol, wr (without rowid), strict
        const QString name = list.value(1).toString();
        // Only ordinary tables of the main schema that keep a rowid are kept.
        if (list.value(0).toString() == QLatin1String("main") && list.value(2).toString() == QLatin1String("table")
            && list.value(4).toInt() == 0 && name != QLatin1String("sqlite_schema"))
            names << name;
    }
    QSqlQuery info(into);
    for (const QString &name : std::as_const(names)) {
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(SqliteStatement::quotedName(name))))
            continue;
        Columns columns;
        int keys = 0;
        int integerKey = -1;
        // cid, name, type, notnull, dflt_value, pk
        while (info.next()) {
            const QString type = info.value(2).toString();
            columns.names << SqliteStatement::quotedName(info.value(1).toString());
            columns.shape.textColumns << textAffinity(type);
            if (info.value(5).toInt() > 0) {
                ++keys;
                // A single key column declared exactly INTEGER is the rowid itself, for example
                // "id INTEGER PRIMARY KEY". A compound key gives keys 2, and so -1.
                if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    integerKey = columns.names.size() - 1;
            }
        }
        columns.shape.columns = int(columns.names.size());
        columns.shape.rowidColumn = keys == 1 ? integerKey : -1;
        // A table whose column list could not be read is left out.
        if (columns.shape.columns > 0)
            tables.insert(name, columns);
    }
    return tables;
}

} // namespace

SqliteLeafCarry::SqliteLeafCarry(QString damagedPath)
    : m_path(std::move(damagedPath))
{
}

const SqliteLeafPages &SqliteLeafCarry::pages()
{
    // A file that cannot be opened is parsed as empty bytes.
    if (!m_pages) {
        QFile file(m_path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        m_pages.emplace(std::move(bytes));
    }
    return *m_pages;
}

bool SqliteLeafCarry::schema(QList<SqliteLeafPages::SchemaEntry> &entries, qint64 &userVersion)
{
    // The entries and user version are returned through the parameters, and the result says
    // whether the schema was read completely.
    bool complete = false;
    entries = pages().schema(&complete);
    userVersion = pages().userVersion();
    return complete;
}

SqliteLeafCarry::Carried SqliteLeafCarry::carry(QSqlDatabase &into, const QHash<QString, QSet<qint64>> &stopped)
{
    Carried carried;
    // Returns before the file is even read.
    if (stopped.isEmpty())
        return carried;
    const QHash<QString, Columns> columns = columnsOfTables(into);
    QHash<QString, SqliteLeafPages::Shape> shapes;
    for (auto table = columns.cbegin(); table != columns.cend(); ++table)
        shapes.insert(table.key(), table->shape);
    const QHash<QString, SqliteLeafPages::Table> tables = pages().tables(shapes, stopped);

    for (auto table = stopped.cbegin(); table != stopped.cend(); ++table) {
        const auto read = tables.constFind(table.key());
        if (read == tables.cend())
            continue;
        const QStringList &names = columns.value(table.key()).names;
        qint64 rows = 0;
        bool refused = false;
        QString refusal;
        std::optional<SqliteStatement> insert;
        qsizetype prepared = -1;
        for (const SqliteLeafPages::Row &row : read->rows) {
            // Rowids listed for the table are already present, so they are skipped. A table with
            // no entry in the map is not carried at all.
            if (table->contains(row.rowid))
                continue;
            // A row written before columns were added holds fewer: the others
            // take their defaults.
            if (row.values.size() != prepared) {
                prepared = row.values.size();
                insert.emplace(into, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(SqliteStatement::quotedName(table.key()),
                                              names.first(prepared).join(QLatin1Char(',')),
                                              QStringList(prepared, QStringLiteral("?")).join(QLatin1Char(','))));
            }
            for (qsizetype i = 0; i < prepared; ++i)
                insert->bind(int(i) + 1, row.values.at(i));
            // Only rows that finish are counted, and only the first refusal's text is kept.
            if (insert->step() == SQLITE_DONE) {
                ++rows;
            } else if (!refused) {
                refused = true;
                refusal = insert->errorText();
            }
            // Reset so the same statement can be bound again for the next row.
            insert->reset();
        }
        if (refused)
            SPDLOG_WARN("Store file {}: rows of {} read from its intact pages were refused: {}", m_path, table.key(),
                        refusal);
        SPDLOG_INFO("Store file {}: {} row(s) of {} read from its intact pages ({})", m_path, rows, table.key(),
                    read->complete ? "every page read" : "not every page read");
        carried.rows += rows;
        // A table counts as whole only if every page was read and no row was refused.
        if (read->complete && !refused)
            carried.whole << table.key();
    }
    return carried;
}
