#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <vector>

// Reads an SQLite database file page by page, by the file format's own rules
// and without SQLite: what SQLite stops reading at the first damaged page, or
// refuses outright in a file cut short, may still sit on intact pages. Only
// the schema and the rowid tables' rows are read. Nothing of what the pages
// hold is logged.
//
// A table's leaf pages are those reached from its root page through interior
// pages that read. When a table's b-tree does not read to the end, a table
// leaf page that no b-tree reaches and that is not free is taken as that
// table's when every cell on it decodes, its rowids rise, and its rows fit
// that table's declared columns and no other incomplete table's; a page that
// fits several is left out, so that no row goes into the wrong table.
// The work is linear in the file's size: every page is read at most once as
// a b-tree page and once as an overflow page.
class SqliteLeafPages
{
public:
    // What a table's rows look like, from its declared columns.
    struct Shape
    {
        int columns = 0;
        // The INTEGER PRIMARY KEY column, whose value is the rowid (NULL in
        // the record); -1 when there is none.
        int rowidColumn = -1;
        // Columns of TEXT affinity: SQLite stores text, blobs or NULL in
        // them, never a number.
        QList<bool> textColumns;
    };

    struct Row
    {
        qint64 rowid = 0;
        // As many values as the record holds (a row written before columns
        // were added holds fewer than the table declares).
        QVariantList values;
    };

    struct Table
    {
        // In rowid order, each rowid once.
        QList<Row> rows;
        // Every page of the table's b-tree and every row on it read.
        bool complete = false;
    };

    struct SchemaEntry
    {
        QString type;
        QString name;
        QString tableName;
        qint64 rootPage = 0;
        QString sql;
    };

    explicit SqliteLeafPages(QByteArray file);

    // Whether the header reads (the format's magic text, a valid page size).
    bool readsHeader() const { return m_pageCount > 0; }
    qint64 userVersion() const { return m_userVersion; }

    // The rows of sqlite_schema that decode, in rowid order; complete tells
    // whether every one did.
    QList<SchemaEntry> schema(bool *complete = nullptr) const;

    // The rows of the schema's tables named in shapes (every rowid table of
    // the file should be named: a leaf page that fits one table is taken as
    // its only when no other incomplete one fits). Rows of a table's b-tree
    // whose rowid is in known (read already) are left out.
    QHash<QString, Table> tables(const QHash<QString, Shape> &shapes,
                                 const QHash<QString, QSet<qint64>> &known = {}) const;

private:
    enum class Encoding { Utf8, Utf16le, Utf16be };
    struct PageHeader;
    struct Cell;
    // Who holds a page, while tables() reads.
    struct Claims;

    const uchar *page(qint64 number) const;
    bool readPageHeader(qint64 number, PageHeader &header) const;
    bool readLeafCell(const PageHeader &header, int index, Claims &claims, std::vector<qint64> &overflow,
                      Cell &cell, const QSet<qint64> *known = nullptr) const;
    bool decodeRecord(const QByteArray &payload, QVariantList &values) const;
    QString text(const char *bytes, qint64 size) const;
    // Reads the b-tree at root: its leaf pages, or false when a page of it
    // does not read.
    bool walk(qint64 root, Claims &claims, QList<qint64> &leaves) const;
    void markFreePages(Claims &claims) const;

    QByteArray m_file;
    qint64 m_pageSize = 0;
    qint64 m_usableSize = 0;
    qint64 m_pageCount = 0;
    qint64 m_userVersion = 0;
    Encoding m_encoding = Encoding::Utf8;
};
