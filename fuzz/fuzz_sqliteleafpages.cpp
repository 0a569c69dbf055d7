// SQLite database files as the carry-over of a damaged store reads them page
// by page: the header, the schema and the rows of every table, with leaf
// pages that no b-tree reaches. Input: one byte choosing the declared columns
// the tables are read with, then the file. Any file may read as nothing;
// none may crash or take more than linear time.
#include "models/db_utils/sqliteleafpages.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int choice = data[0];
    const SqliteLeafPages pages(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    const QList<SqliteLeafPages::SchemaEntry> entries = pages.schema();
    // Each table of the schema, and one it does not name, with 1 to 6
    // columns, an INTEGER PRIMARY KEY or none, some of TEXT affinity.
    QHash<QString, SqliteLeafPages::Shape> shapes;
    QStringList names;
    for (const SqliteLeafPages::SchemaEntry &entry : entries)
        names << entry.name;
    names << QStringLiteral("unnamed");
    for (int i = 0; i < names.size(); ++i) {
        SqliteLeafPages::Shape shape;
        shape.columns = 1 + (choice + i) % 6;
        shape.rowidColumn = ((choice >> 3) + i) % (shape.columns + 1) - 1;
        for (int column = 0; column < shape.columns; ++column)
            shape.textColumns << bool((choice >> (column % 8)) & 1);
        shapes.insert(names.at(i), shape);
    }
    const QHash<QString, SqliteLeafPages::Table> tables = pages.tables(shapes);
    qsizetype length = 0;
    for (const SqliteLeafPages::Table &table : tables) {
        for (const SqliteLeafPages::Row &row : table.rows) {
            for (const QVariant &value : row.values)
                length += value.toString().size();
        }
    }
    return length < 0 ? 1 : 0;
}
