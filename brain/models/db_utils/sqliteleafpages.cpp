/*
 * Reads an SQLite file's b-trees straight from its bytes. The constructor checks the header and
 * fixes the page size, usable size, page count and text encoding; page() and readPageHeader() give
 * bounds-checked access for everything else. walk() collects a b-tree's leaf pages, and
 * readLeafCell() and decodeRecord() turn cells into values. A shared Claims records which pages
 * each walk, the free list and the overflow chains hold. tables() relies on a fixed order: walk
 * every b-tree, mark free pages, drop shared leaves, read rows, give unreached leaves to the one
 * table they fit, then sort and deduplicate.
 */
#include "models/db_utils/sqliteleafpages.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Compared with sizeof, so the terminating zero byte is checked too: the format's header starts
// with these 16 bytes.
constexpr char Magic[] = "SQLite format 3";
constexpr qint64 FileHeaderSize = 100;
// The b-tree page kinds.
constexpr uchar TableInterior = 0x05;
constexpr uchar TableLeaf = 0x0D;
constexpr uchar IndexInterior = 0x02;
constexpr uchar IndexLeaf = 0x0A;
// sqlite_schema: type, name, tbl_name, rootpage, sql.
constexpr int SchemaColumns = 5;

quint32 read32(const uchar *bytes)
{
    return qFromBigEndian<quint32>(bytes);
}

quint16 read16(const uchar *bytes)
{
    return qFromBigEndian<quint16>(bytes);
}

// A varint at bytes, of at most 9 bytes before end; its length, or 0 when it
// runs past end.
int readVarint(const uchar *bytes, const uchar *end, quint64 &value)
{
    // Each byte gives seven bits, and a set high bit means more follow; the ninth byte gives all
    // eight bits. For example, 0x81 0x00 gives (1 << 7) | 0 = 128 with length 2.
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (bytes + i >= end)
            return 0;
        if (i == 8) {
            value = (value << 8) | bytes[i];
            return 9;
        }
        value = (value << 7) | (bytes[i] & 0x7f);
        if (!(bytes[i] & 0x80))
            return i + 1;
    }
    return 0;
}

// The size in the record's body of a value of the serial type; -1 for the
// reserved types.
qint64 serialSize(quint64 type)
{
    // Types 0 to 11 are NULL, integers of 1, 2, 3, 4, 6 and 8 bytes, a double, the constants 0 and
    // 1, and two reserved types. From 12 on, even types are blobs and odd types are text of (type
    // - 12) / 2 bytes: type 19 is 3 bytes of text.
    static constexpr qint64 sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    if (type < 12)
        return sizes[type];
    return qint64((type - 12) / 2);
}

} // namespace

struct SqliteLeafPages::PageHeader
{
    qint64 number = 0;
    uchar kind = 0;
    int cells = 0;
    // Where the cell pointer array starts on the page.
    qint64 pointers = 0;
    // Start of the cell content area, where a stored 0 reads as 65536; every cell offset must be
    // at or past it.
    qint64 contentStart = 0;
    quint32 rightChild = 0;
};

struct SqliteLeafPages::Cell
{
    qint64 rowid = 0;
    QByteArray payload;
    // Its rowid was read already: the payload is not copied.
    bool known = false;
};

struct SqliteLeafPages::Claims
{
    explicit Claims(qint64 pages)
        : reached(size_t(pages) + 1, 0)
          , walkOfPage(size_t(pages) + 1, -1)
          , free(size_t(pages) + 1, false)
          , overflow(size_t(pages) + 1, false)
    {
    }
    // How many b-trees reach each page.
    std::vector<int> reached;
    // The walk that last visited the page (a page reached twice in one walk
    // is a loop).
    std::vector<int> walkOfPage;
    std::vector<bool> free;
    // Pages taken by an overflow chain; a chain may not step onto any page already held, which
    // also ends chains that loop back on themselves.
    std::vector<bool> overflow;
    int walks = 0;

    // Whether nothing holds the page yet: no b-tree, the free list, or an
    // overflow chain.
    bool unclaimed(qint64 page) const { return reached[page] == 0 && !free[page] && !overflow[page]; }
};

SqliteLeafPages::SqliteLeafPages(QByteArray file)
    : m_file(std::move(file))
{
    // A file shorter than the header or without the magic leaves m_pageCount at 0, so
    // readsHeader() is false and every reader returns nothing.
    if (m_file.size() < FileHeaderSize || std::memcmp(m_file.constData(), Magic, sizeof Magic) != 0)
        return;
    const auto *header = reinterpret_cast<const uchar *>(m_file.constData());
    // The two-byte field cannot hold 65536, so the format stores 1 for it. Other sizes must be
    // powers of two from 512: 4096 passes because 4096 & 4095 is 0.
    const qint64 pageSize = read16(header + 16) == 1 ? 65536 : read16(header + 16);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return;
    // Byte 20 counts the reserved bytes at the end of each page; they are never read as cell
    // content.
    const qint64 usable = pageSize - header[20];
    if (usable < 480)
        return;
    // The text encoding is at offset 56, and 0 is taken as UTF-8; any value above 3 rejects the
    // file.
    switch (read32(header + 56)) {
    case 0:
    case 1:
        m_encoding = Encoding::Utf8;
        break;
    case 2:
        m_encoding = Encoding::Utf16le;
        break;
    case 3:
        m_encoding = Encoding::Utf16be;
        break;
    default:
        return;
    }
    m_pageSize = pageSize;
    m_usableSize = usable;
    // The pages that are there in full, whatever the header counts: a page
    // cut short is not read.
    m_pageCount = m_file.size() / pageSize;
    m_userVersion = qint32(read32(header + 60));
}

const uchar *SqliteLeafPages::page(qint64 number) const
{
    if (number < 1 || number > m_pageCount)
        return nullptr;
    return reinterpret_cast<const uchar *>(m_file.constData()) + (number - 1) * m_pageSize;
}

bool SqliteLeafPages::readPageHeader(qint64 number, PageHeader &header) const
{
    const uchar *bytes = page(number);
    if (!bytes)
        return false;
    const qint64 start = number == 1 ? FileHeaderSize : 0;
    header.number = number;
    header.kind = bytes[start];
    const bool leaf = header.kind == TableLeaf || header.kind == IndexLeaf;
    if (!leaf && header.kind != TableInterior && header.kind != IndexInterior)
        return false;
    header.cells = read16(bytes + start + 3);
    // The cell count is at offset 3 and the content start at 5. Interior pages hold their right
    // child at 8, so their header is 12 bytes rather than 8.
    header.contentStart = read16(bytes + start + 5) == 0 ? 65536 : read16(bytes + start + 5);
    header.pointers = start + (leaf ? 8 : 12);
    header.rightChild = leaf ? 0 : read32(bytes + start + 8);
    const qint64 pointersEnd = header.pointers + 2 * qint64(header.cells);
    // Rejects a header whose pointer array would reach the content area or run past the usable
    // size, so that later pointer reads stay on the page. For example, a leaf with 10 cells ends
    // its pointers at 8 + 20 = 28.
    return pointersEnd <= header.contentStart && header.contentStart <= m_usableSize;
}

// A table leaf's cell: payload size, rowid, the payload's bytes on the page,
// then the overflow chain's page number when the payload does not fit.
bool SqliteLeafPages::readLeafCell(const PageHeader &header, int index, Claims &claims,
                                   std::vector<qint64> &overflow, Cell &cell, const QSet<qint64> *known) const
{
    const uchar *bytes = page(header.number);
    const uchar *end = bytes + m_usableSize;
    const qint64 offset = read16(bytes + header.pointers + 2 * index);
    if (offset < header.contentStart || offset >= m_usableSize)
        return false;
    const uchar *at = bytes + offset;
    quint64 payloadSize = 0;
    quint64 rowid = 0;
    int length = readVarint(at, end, payloadSize);
    if (length == 0)
        return false;
    at += length;
    length = readVarint(at, end, rowid);
    if (length == 0)
        return false;
    at += length;
    // No payload is larger than the file.
    if (payloadSize > quint64(m_pageCount * m_usableSize))
        return false;
    const qint64 size = qint64(payloadSize);
    // The format keeps up to usable - 35 payload bytes on the page. Above that, the local part is
    // smallest plus the remainder modulo usable - 4 when that still fits, and smallest otherwise.
    // With usable 4096 and a 5000-byte payload: smallest = 4084*32/255 - 23 = 489 and k = 489 +
    // 4511 % 4092 = 908, so 908 bytes stay local and 4092 go to one overflow page.
    const qint64 largestLocal = m_usableSize - 35;
    qint64 local = size;
    if (size > largestLocal) {
        const qint64 smallest = ((m_usableSize - 12) * 32 / 255) - 23;
        const qint64 k = smallest + ((size - smallest) % (m_usableSize - 4));
        local = k <= largestLocal ? k : smallest;
    }
    // The local bytes, and the 4-byte first overflow page number when the payload overflows, must
    // all lie before the usable end.
    if (end - at < local + (local < size ? 4 : 0))
        return false;
    cell.rowid = qint64(rowid);
    // A row read already: its overflow pages are still claimed, its bytes
    // not copied.
    const bool copy = !known || !known->contains(cell.rowid);
    cell.known = !copy;
    if (copy)
        cell.payload = QByteArray(reinterpret_cast<const char *>(at), local);
    if (local == size)
        return true;
    if (copy)
        cell.payload.reserve(size);
    // Each overflow page starts with the next page's number, followed by up to usable - 4 payload
    // bytes. The loop ends by byte count, not by a zero next number.
    qint64 next = read32(at + local);
    for (qint64 taken = local; taken < size;) {
        const uchar *chain = page(next);
        // The cell fails on a missing page, on page 1, or on any page a b-tree, the free list or a
        // chain already holds. Pages claimed before that failure stay claimed and listed in
        // overflow.
        if (!chain || next == 1 || !claims.unclaimed(next))
            return false;
        claims.overflow[next] = true;
        overflow.push_back(next);
        const qint64 take = std::min(size - taken, m_usableSize - 4);
        if (copy)
            cell.payload.append(reinterpret_cast<const char *>(chain + 4), take);
        taken += take;
        next = read32(chain);
    }
    return true;
}

// A record: its header's size, the serial type of each value, then the
// values, filling the payload exactly.
bool SqliteLeafPages::decodeRecord(const QByteArray &payload, QVariantList &values) const
{
    const auto *bytes = reinterpret_cast<const uchar *>(payload.constData());
    const uchar *end = bytes + payload.size();
    quint64 headerSize = 0;
    int length = readVarint(bytes, end, headerSize);
    if (length == 0 || headerSize < quint64(length) || headerSize > quint64(payload.size()))
        return false;
    const uchar *type = bytes + length;
    const uchar *typesEnd = bytes + headerSize;
    qint64 body = qint64(headerSize);
    values.clear();
    while (type < typesEnd) {
        quint64 serial = 0;
        length = readVarint(type, typesEnd, serial);
        if (length == 0)
            return false;
        type += length;
        const qint64 size = serialSize(serial);
        if (size < 0 || size > payload.size() - body)
            return false;
        const uchar *value = bytes + body;
        body += size;
        if (serial == 0) {
            values.append(QVariant());
        } else if (serial <= 6) {
            // Big-endian two's complement of 1, 2, 3, 4, 6 or 8 bytes.
            qint64 number = (value[0] & 0x80) ? -1 : 0;
            // Starting from -1 when the top bit is set sign-extends the value: the single byte
            // 0xFF shifts into ...FF00 | 0xFF, which is -1.
            for (qint64 i = 0; i < size; ++i)
                number = qint64((quint64(number) << 8) | value[i]);
            values.append(QVariant(number));
        } else if (serial == 7) {
            const quint64 word = qFromBigEndian<quint64>(value);
            double number = 0;
            std::memcpy(&number, &word, sizeof number);
            values.append(QVariant(number));
        } else if (serial == 8 || serial == 9) {
            values.append(QVariant(qint64(serial - 8)));
        } else if (serial % 2 == 0) {
            values.append(QVariant(QByteArray(reinterpret_cast<const char *>(value), size)));
        } else {
            values.append(QVariant(text(reinterpret_cast<const char *>(value), size)));
        }
    }
    // The values must use up the body exactly; leftover bytes mean the record does not decode.
    return body == payload.size();
}

QString SqliteLeafPages::text(const char *bytes, qint64 size) const
{
    if (m_encoding == Encoding::Utf8)
        return QString::fromUtf8(bytes, size);
    // UTF-16 is decoded unit by unit without checking surrogate pairs, and an odd trailing byte is
    // dropped: 7 bytes give 3 units.
    QString decoded(size / 2, Qt::Uninitialized);
    for (qint64 i = 0; i < size / 2; ++i) {
        const auto *unit = reinterpret_cast<const uchar *>(bytes + 2 * i);
        decoded[i] = QChar(m_encoding == Encoding::Utf16le ? qFromLittleEndian<quint16>(unit)
                                                           : qFromBigEndian<quint16>(unit));
    }
    return decoded;
}

bool SqliteLeafPages::walk(qint64 root, Claims &claims, QList<qint64> &leaves) const
{
    // walkOfPage holds this number for each page this call reached. Reaching such a page again is
    // therefore a loop, which marks the walk incomplete instead of being followed.
    const int walk = claims.walks++;
    bool complete = true;
    std::vector<qint64> pending{root};
    while (!pending.empty()) {
        const qint64 number = pending.back();
        pending.pop_back();
        PageHeader header;
        if (number < 1 || number > m_pageCount || claims.walkOfPage[number] == walk
            || !readPageHeader(number, header)) {
            complete = false;
            continue;
        }
        claims.walkOfPage[number] = walk;
        if (header.kind == TableLeaf) {
            leaves.append(number);
        } else if (header.kind == TableInterior) {
            // Pushed right to left, so that the leaves come left to right
            // (in rowid order).
            pending.push_back(header.rightChild);
            const uchar *bytes = page(number);
            for (int i = header.cells - 1; i >= 0; --i) {
                // An interior cell is a 4-byte left child followed by a varint key. The key is
                // read only to check that the cell is whole; a cell that fails this is skipped
                // along with its child.
                const qint64 offset = read16(bytes + header.pointers + 2 * i);
                quint64 key = 0;
                if (offset < header.contentStart || offset + 4 >= m_usableSize
                    || readVarint(bytes + offset + 4, bytes + m_usableSize, key) == 0) {
                    complete = false;
                    continue;
                }
                pending.push_back(read32(bytes + offset));
            }
        } else {
            // Index pages, or any other kind inside a table b-tree, make the walk incomplete and
            // are not counted as reached.
            complete = false;
            continue;
        }
        // Counted once for each walk that reaches the page; tables() drops leaves that more than
        // one b-tree reaches.
        ++claims.reached[number];
    }
    return complete;
}

void SqliteLeafPages::markFreePages(Claims &claims) const
{
    const auto *header = reinterpret_cast<const uchar *>(m_file.constData());
    qint64 trunk = read32(header + 32);
    std::vector<bool> seen(size_t(m_pageCount) + 1, false);
    while (const uchar *bytes = page(trunk)) {
        if (seen[trunk])
            break;
        seen[trunk] = true;
        claims.free[trunk] = true;
        // A trunk lists its leaf pages after its next-trunk number and count. A count larger than
        // fits on the page (over 1022 with usable 4096) ends the walk after marking this trunk.
        const qint64 leaves = read32(bytes + 4);
        if (leaves > (m_usableSize - 8) / 4)
            break;
        for (qint64 i = 0; i < leaves; ++i) {
            const qint64 leaf = read32(bytes + 8 + 4 * i);
            if (leaf >= 1 && leaf <= m_pageCount)
                claims.free[leaf] = true;
        }
        trunk = read32(bytes);
    }
}

QList<SqliteLeafPages::SchemaEntry> SqliteLeafPages::schema(bool *complete) const
{
    QList<SchemaEntry> entries;
    bool whole = readsHeader();
    if (whole) {
        Claims claims(m_pageCount);
        QList<qint64> leaves;
        whole = walk(1, claims, leaves);
        std::vector<qint64> overflow;
        for (const qint64 leaf : std::as_const(leaves)) {
            PageHeader header;
            readPageHeader(leaf, header);
            for (int i = 0; i < header.cells; ++i) {
                Cell cell;
                QVariantList values;
                // A row needs five columns: text type, name and table name, an integer root page,
                // and text or NULL for sql. A NULL sql becomes an empty string.
                if (!readLeafCell(header, i, claims, overflow, cell) || !decodeRecord(cell.payload, values)
                    || values.size() != SchemaColumns || values.at(0).typeId() != QMetaType::QString
                    || values.at(1).typeId() != QMetaType::QString || values.at(2).typeId() != QMetaType::QString
                    || values.at(3).typeId() != QMetaType::LongLong
                    || (!values.at(4).isNull() && values.at(4).typeId() != QMetaType::QString)) {
                    whole = false;
                    continue;
                }
                entries.append({values.at(0).toString(), values.at(1).toString(), values.at(2).toString(),
                                values.at(3).toLongLong(), values.at(4).toString()});
            }
        }
    }
    if (complete)
        *complete = whole;
    return entries;
}

QHash<QString, SqliteLeafPages::Table> SqliteLeafPages::tables(const QHash<QString, Shape> &shapes,
                                                               const QHash<QString, QSet<qint64>> &known) const
{
    QHash<QString, Table> read;
    if (!readsHeader())
        return read;
    bool schemaComplete = false;
    // schema() walks page 1 with its own claims, so it is walked again here into these claims;
    // that way no schema page is taken for a table.
    const QList<SchemaEntry> entries = schema(&schemaComplete);

    // Every table's b-tree the schema names, so that a page two of them
    // reach is read for neither, and none of their pages is taken for
    // another table's.
    struct Walked
    {
        QString name;
        Shape shape;
        QList<qint64> leaves;
        bool complete = false;
    };
    std::vector<Walked> walked;
    // A table whose b-tree does not read to the end and whose columns are not
    // known: any leaf page no b-tree reaches might be its.
    bool unknownIncomplete = false;
    Claims claims(m_pageCount);
    QList<qint64> schemaLeaves;
    walk(1, claims, schemaLeaves);
    const auto usable = [](const Shape &shape) {
        return shape.columns >= 1 && shape.textColumns.size() == shape.columns && shape.rowidColumn < shape.columns;
    };
    for (const SchemaEntry &entry : entries) {
        if (entry.type != QLatin1String("table") || entry.rootPage < 1)
            continue;
        PageHeader root;
        // A table without rowids is an index b-tree: not read here.
        if (readPageHeader(entry.rootPage, root) && (root.kind == IndexLeaf || root.kind == IndexInterior))
            continue;
        const auto shape = shapes.constFind(entry.name);
        Walked table{entry.name, shape == shapes.cend() ? Shape() : *shape, {}, false};
        // Walked even when its shape is unknown, so that its pages count in reached and are never
        // given to another table.
        table.complete = walk(entry.rootPage, claims, table.leaves);
        // A second schema entry whose name was already read is handled like a table of unknown
        // shape.
        if (shape == shapes.cend() || !usable(*shape) || read.contains(entry.name)) {
            unknownIncomplete = unknownIncomplete || !table.complete;
            continue;
        }
        walked.push_back(std::move(table));
        read.insert(entry.name, {});
    }
    // A table the schema does not name (its row did not read) has no root:
    // it may still be given leaf pages that fit it.
    for (auto shape = shapes.cbegin(); shape != shapes.cend(); ++shape) {
        // Only done when the schema did not read whole; with a whole schema, a shape it does not
        // name has no pages here.
        if (read.contains(shape.key()) || schemaComplete || !usable(*shape))
            continue;
        walked.push_back({shape.key(), *shape, {}, false});
        read.insert(shape.key(), {});
    }
    // Free pages are marked after every walk and before the orphan scan, which takes only pages
    // that no walk, free list or chain holds.
    markFreePages(claims);
    for (Walked &table : walked) {
        const qsizetype before = table.leaves.size();
        table.leaves.removeIf([&](qint64 leaf) { return claims.reached[leaf] > 1; });
        if (table.leaves.size() != before)
            table.complete = false;
    }

    // The record of a cell, with the rowid in its INTEGER PRIMARY KEY column.
    const auto rowOf = [this](const Cell &cell, const Shape &shape, Row &row) {
        // A record with no values, or with more values than the table has columns, is not a row of
        // this table.
        if (!decodeRecord(cell.payload, row.values) || row.values.isEmpty() || row.values.size() > shape.columns)
            return false;
        row.rowid = cell.rowid;
        // An INTEGER PRIMARY KEY is stored as NULL and takes the cell's rowid, so rowid 42 fills
        // that column with 42.
        if (shape.rowidColumn >= 0 && shape.rowidColumn < row.values.size()
            && row.values.at(shape.rowidColumn).isNull())
            row.values[shape.rowidColumn] = cell.rowid;
        return true;
    };
    std::vector<qint64> overflow;
    for (Walked &table : walked) {
        Table &rows = read[table.name];
        const QSet<qint64> knownRows = known.value(table.name);
        for (const qint64 leaf : std::as_const(table.leaves)) {
            PageHeader header;
            readPageHeader(leaf, header);
            for (int i = 0; i < header.cells; ++i) {
                Cell cell;
                Row row;
                // A cell that fails to read or decode marks the table incomplete; a known rowid is
                // skipped only after its overflow pages are claimed.
                if (!readLeafCell(header, i, claims, overflow, cell, &knownRows))
                    table.complete = false;
                else if (cell.known)
                    continue;
                else if (rowOf(cell, table.shape, row))
                    rows.rows.append(std::move(row));
                else
                    table.complete = false;
            }
        }
    }

    // Leaf pages no b-tree reaches, for the tables whose b-tree does not
    // read to the end.
    const auto fits = [](const Shape &shape, const QVariantList &values) {
        // Unlike rowOf, an unreached page's row must hold exactly the declared columns. It must
        // also have NULL in the INTEGER PRIMARY KEY column and no number in a TEXT column, since
        // nothing else ties it to the table.
        if (values.size() != shape.columns)
            return false;
        if (shape.rowidColumn >= 0 && !values.at(shape.rowidColumn).isNull())
            return false;
        for (int column = 0; column < shape.columns; ++column) {
            const int type = values.at(column).typeId();
            if (shape.textColumns.at(column) && (type == QMetaType::LongLong || type == QMetaType::Double))
                return false;
        }
        return true;
    };
    const bool anyIncomplete = std::any_of(walked.cbegin(), walked.cend(), [](const Walked &t) { return !t.complete; });
    // Skipped entirely when an incomplete table has unknown columns, since any unreached leaf
    // might be that table's. Page 1 holds the schema's root and is never scanned.
    for (qint64 number = 2; anyIncomplete && !unknownIncomplete && number <= m_pageCount; ++number) {
        PageHeader header;
        if (!claims.unclaimed(number) || !readPageHeader(number, header) || header.kind != TableLeaf
            || header.cells == 0)
            continue;
        std::vector<qint64> chains;
        QList<Cell> cells;
        bool clean = true;
        for (int i = 0; clean && i < header.cells; ++i) {
            Cell cell;
            // Rowids must strictly rise across the page, as on any leaf, or the page is not taken.
            clean = readLeafCell(header, i, claims, chains, cell) && (cells.isEmpty() || cells.last().rowid < cell.rowid);
            cells.append(std::move(cell));
        }
        QList<QVariantList> records;
        for (const Cell &cell : std::as_const(cells)) {
            if (!clean)
                break;
            QVariantList values;
            clean = decodeRecord(cell.payload, values);
            records.append(std::move(values));
        }
        Walked *owner = nullptr;
        // Exactly one incomplete table must fit every record; a second match clears owner, and the
        // page goes to no table.
        for (Walked &table : walked) {
            if (!clean || table.complete
                || !std::all_of(records.cbegin(), records.cend(),
                                [&](const QVariantList &values) { return fits(table.shape, values); }))
                continue;
            if (owner) {
                owner = nullptr;
                break;
            }
            owner = &table;
        }
        if (!owner) {
            // Releases the overflow pages this page's cells claimed, so that a later page's cells
            // may still use them.
            for (const qint64 chain : chains)
                claims.overflow[chain] = false;
            continue;
        }
        Table &rows = read[owner->name];
        for (const Cell &cell : std::as_const(cells)) {
            Row row;
            if (rowOf(cell, owner->shape, row))
                rows.rows.append(std::move(row));
        }
    }

    for (const Walked &table : walked) {
        Table &rows = read[table.name];
        rows.complete = table.complete;
        // Rows of the b-tree first among equal rowids: a leaf page no b-tree
        // reaches never stands in for one it does.
        std::stable_sort(rows.rows.begin(), rows.rows.end(),
                         [](const Row &a, const Row &b) { return a.rowid < b.rowid; });
        // Duplicates left after the sort are dropped, keeping the first row of each rowid, and the
        // table is marked incomplete: rowids 3, 3, 5 keep one 3.
        const auto duplicates = std::unique(rows.rows.begin(), rows.rows.end(),
                                            [](const Row &a, const Row &b) { return a.rowid == b.rowid; });
        if (duplicates != rows.rows.end()) {
            rows.rows.erase(duplicates, rows.rows.end());
            rows.complete = false;
        }
    }
    return read;
}
