/*
 * Tests RingLogSqlDatabase, a SQLite-backed queue of RingLogRecord entries, with a fresh database
 * file for each test function. Each test appends records built by makeRecord. It then checks the
 * store through its own calls (countRecords, query by index, removeFirst, removeRecord by row id,
 * setAside) and through the sqlite helper, which reads the file the store writes. The CBOR
 * metadata is judged in two ways: by an external Python cbor2 check, and by a table of malformed
 * inputs given to the RingLogRecord constructor. init builds the store the tests use and cleanup
 * destroys it.
 */
#include "models/ringlogsqldatabase.h"
#include "ringlogtestsupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

using ringlogtest::run;
using ringlogtest::sqlite;

namespace {

// Builds a record with every field except the translated log set. createdMs defaults to a fixed
// millisecond instant so rows are reproducible, and the firmware revision is always "6.2.1", which
// metadataIsPlainCbor expects hex-encoded in the decoded map.
RingLogRecord makeRecord(const QByteArray &serial, const QByteArray &logs, qint64 createdMs = 1700000000000)
{
    RingLogRecord record;
    // The time is made in UTC from milliseconds, but the store keeps only whole seconds (see
    // timesAreKeptToTheSecond).
    record.created = QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC);
    record.setRingSerial(serial);
    record.setLogContents(logs);
    record.setFirmwareRevision("6.2.1");
    return record;
}

} // namespace

class TestRingLogStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tableHasItsColumns();
    void queueGivesRecordsInOrder();
    void metadataIsPlainCbor();
    void emptyValuesReadAsAbsent();
    void timesAreKeptToTheSecond();
    void emptyStoreRefusesRemoveFirst();
    void reopeningKeepsRows();
    void strictDecoding_data();
    void strictDecoding();
    void unreadableRowIsSetAside();
    void removingByRowLeavesOthers();

private:
    // One temporary directory serves the whole test object; each test function gets its own
    // database file inside it.
    QTemporaryDir m_dir;
    QString m_path;
    // init recreates this and cleanup releases it, so each test starts with a store on a file no
    // other test function wrote.
    std::unique_ptr<RingLogSqlDatabase> m_store;
};

void TestRingLogStore::init()
{
    QVERIFY(m_dir.isValid());
    // The file name carries the test function's name, e.g. ringlogs-queueGivesRecordsInOrder.db.
    // The rows of a data-driven function share one name, so the remove below clears what an
    // earlier row left.
    m_path = m_dir.filePath(QStringLiteral("ringlogs-%1.db").arg(QTest::currentTestFunction()));
    QFile::remove(m_path);
    m_store = std::make_unique<RingLogSqlDatabase>(m_path);
}

void TestRingLogStore::cleanup()
{
    // Dropping the store closes its database before the next init removes or reopens a file.
    m_store.reset();
}

void TestRingLogStore::tableHasItsColumns()
{
    m_store->append(makeRecord("XJ3-0001", "raw"));
    // cid|name|type|notnull|dflt_value|pk
    QCOMPARE(sqlite(m_path, "PRAGMA table_info(serialized_ring_logs);"),
             QStringLiteral("0|id|INTEGER|0||1\n1|created_at|INTEGER|0||0\n2|metadata|BLOB|0||0"));
    // AUTOINCREMENT shows only in the stored CREATE statement, not in table_info, so it is checked
    // on its own; with it SQLite does not reuse the ids of removed rows.
    QVERIFY(sqlite(m_path, "SELECT sql FROM sqlite_master WHERE name = 'serialized_ring_logs';").contains("AUTOINCREMENT"));
    // The values must be stored as integer and blob, not as text.
    QCOMPARE(sqlite(m_path, "SELECT typeof(created_at), typeof(metadata) FROM serialized_ring_logs;"),
             QStringLiteral("integer|blob"));
}

void TestRingLogStore::queueGivesRecordsInOrder()
{
    // Appended in this order, so query(0) is the oldest record and the store acts as a first-in,
    // first-out queue.
    for (const char *serial : {"first", "second", "third"})
        m_store->append(makeRecord(serial, QByteArray("logs of ") + serial));
    QCOMPARE(m_store->countRecords(), 3);
    QCOMPARE(m_store->query(0).ringSerial(), QByteArray("first"));
    QCOMPARE(m_store->query(2).logContents(), QByteArray("logs of third"));
    // removeFirst drops the oldest row, so every index shifts down by one and index 0 now shows
    // "second".
    m_store->removeFirst();
    QCOMPARE(m_store->query(0).ringSerial(), QByteArray("second"));
    QCOMPARE(m_store->countRecords(), 2);
    // An index equal to the count is one past the end and must throw invalid_argument instead of
    // returning an empty record.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, m_store->query(m_store->countRecords()));
    // The raw table count shows the removal reached the file, not only the store's view.
    QCOMPARE(sqlite(m_path, "SELECT COUNT(*) FROM serialized_ring_logs;"), QStringLiteral("2"));
}

void TestRingLogStore::metadataIsPlainCbor()
{
    // The log contents include 0x00 and 0xff bytes, which a text column could not keep unchanged;
    // the Python check expects them as 0001feff.
    RingLogRecord record = makeRecord("XJ3-0001", QByteArray("\x00\x01\xfe\xff", 4));
    record.setTranslatedLog(QByteArray()); // stored as null
    m_store->append(record);
    // hex() makes the blob printable for the command line; an empty result would mean there is no
    // row or the blob is null.
    const QString hex = sqlite(m_path, "SELECT hex(metadata) FROM serialized_ring_logs;");
    QVERIFY(!hex.isEmpty());
    // cbor2 judges the blob: one map, text keys in byte order, byte strings
    // without tags, null for the empty value.
    const QByteArray decoded = run(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"), QStringLiteral(R"(
import cbor2, sys
blob = bytes.fromhex(sys.argv[1])
value = cbor2.loads(blob)
assert blob[0] == 0xa4, "a definite-length map of four"
assert list(value) == sorted(value), "keys in order"
for key, item in value.items():
    assert item is None or type(item) is bytes, (key, type(item))
print(";".join("%s=%s" % (key, "null" if item is None else item.hex()) for key, item in value.items()))
)"),
                                    hex});
    // The keys come back sorted, with each byte value hex-encoded, so the expected string
    // hex-encodes the two text fields that makeRecord set.
    QCOMPARE(QString::fromUtf8(decoded).trimmed(),
             QStringLiteral("firmwareRevision=%1;logContents=0001feff;ringSerial=%2;translatedLog=null")
                 .arg(QString::fromLatin1(QByteArray("6.2.1").toHex()), QString::fromLatin1(QByteArray("XJ3-0001").toHex())));
}

void TestRingLogStore::emptyValuesReadAsAbsent()
{
    // A default record serializes to the empty CBOR map, so unset fields are left out rather than
    // written as null.
    RingLogRecord fresh;
    QCOMPARE(fresh.toCbor(), QByteArray("\xa0", 1)); // the empty map
    RingLogRecord record;
    // Setting an empty value explicitly is a different case from leaving it unset; both must read
    // back as empty.
    record.setFirmwareRevision(QByteArray());
    m_store->append(fresh);
    m_store->append(record);
    // Index 0 is the untouched record and index 1 the one with an explicitly empty firmware
    // revision.
    for (int index : {0, 1}) {
        const RingLogRecord back = m_store->query(index);
        QVERIFY(back.firmwareRevision().isEmpty());
        QVERIFY(back.logContents().isEmpty());
        QVERIFY(back.ringSerial().isEmpty());
        QVERIFY(back.translatedLog().isEmpty());
    }
}

void TestRingLogStore::timesAreKeptToTheSecond()
{
    // 1700000123456 ms is stored as 1700000123 seconds, so the milliseconds are dropped.
    m_store->append(makeRecord("s", "l", 1700000123456));
    QCOMPARE(sqlite(m_path, "SELECT created_at FROM serialized_ring_logs;"), QStringLiteral("1700000123"));
    const QDateTime back = m_store->query(0).created;
    // Reading back multiplies by 1000, giving 1700000123000; the 456 ms are lost.
    QCOMPARE(back.toMSecsSinceEpoch(), 1700000123000);
}

void TestRingLogStore::emptyStoreRefusesRemoveFirst()
{
    // try/catch is used rather than QVERIFY_THROWS_EXCEPTION so that the message can be compared
    // as well as the type.
    try {
        m_store->removeFirst();
        QFAIL("removeFirst on an empty store returned");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("Database empty"));
    }
}

void TestRingLogStore::reopeningKeepsRows()
{
    m_store->append(makeRecord("kept", "l"));
    // Releasing the store closes its connection before a second store opens the same file.
    m_store.reset();
    // The second construction finds the table already there and logs this debug line;
    // ignoreMessage expects the line and fails the test if it never comes.
    QTest::ignoreMessage(QtDebugMsg, "Database already created");
    m_store = std::make_unique<RingLogSqlDatabase>(m_path);
    QCOMPARE(m_store->countRecords(), 1);
    QCOMPARE(m_store->query(0).ringSerial(), QByteArray("kept"));
}

void TestRingLogStore::strictDecoding_data()
{
    // Each row gives the raw CBOR bytes, whether the RingLogRecord constructor accepts them, and
    // whether ringSerial() then returns without a type error.
    QTest::addColumn<QByteArray>("cbor");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<bool>("gettersWork");
    // {"ringSerial": h'41'}
    const QByteArray map = QByteArray::fromHex("a16a72696e6753657269616c4141");
    QTest::newRow("plain map") << map << true << true;
    // The same map with a tag before the byte string; a tag must be refused, not skipped.
    QTest::newRow("tagged byte string") << QByteArray::fromHex("a16a72696e6753657269616cd8184141") << false << false;
    // A valid map followed by a second item: data after the first item is refused.
    QTest::newRow("two items") << map + QByteArray::fromHex("a0") << false << false;
    // Dropping the last byte leaves the map unfinished.
    QTest::newRow("cut short") << map.left(map.size() - 1) << false << false;
    QTest::newRow("not CBOR") << QByteArray("not a record") << false << false;
    // Nesting this deep must end in a parse error rather than be accepted.
    QTest::newRow("nested 100000 deep") << QByteArray(100000, '\x81') + QByteArray(1, '\xa0') << false << false;
    // This parses, but the value is text, not bytes, so ringSerial() raises a type error.
    QTest::newRow("text value") << QByteArray::fromHex("a16a72696e6753657269616c6141") << true << false;
    // An array in place of a map parses, yet the getter cannot find a key in it and raises a type
    // error.
    QTest::newRow("array payload") << QByteArray::fromHex("80") << true << false;
}

void TestRingLogStore::strictDecoding()
{
    QFETCH(QByteArray, cbor);
    QFETCH(bool, parses);
    QFETCH(bool, gettersWork);
    try {
        // The constructor decodes the CBOR at once, so parse errors surface here; an unexpected
        // success fails through QVERIFY(parses).
        const RingLogRecord record(QDateTime::currentDateTimeUtc(), cbor);
        QVERIFY(parses);
        // Type errors surface only when a getter reads a field.
        try {
            (void)record.ringSerial();
            QVERIFY(gettersWork);
        } catch (const nlohmann::json::type_error &) {
            QVERIFY(!gettersWork);
        }
    } catch (const nlohmann::json::parse_error &) {
        // A parse error comes before any getter runs, so gettersWork is not checked on this path.
        QVERIFY(!parses);
    }
}

void TestRingLogStore::unreadableRowIsSetAside()
{
    m_store->append(makeRecord("good", "l"));
    // Uses the store's named Qt SQL connection to insert a row around the store, with metadata
    // that is not CBOR.
    QSqlQuery insert(QSqlDatabase::database(QString::fromLatin1(RingLogSqlDatabase::ConnectionName)));
    QVERIFY(insert.prepare("INSERT INTO serialized_ring_logs (created_at, metadata) VALUES (5, ?)"));
    // Nine bytes, 0xff and 0x00 included, so the file that setAside writes can be compared byte
    // for byte.
    insert.addBindValue(QByteArray("\xff\x00garbage", 9));
    QVERIFY(insert.exec());
    m_store->append(makeRecord("after", "l"));
    // Removing the good first row leaves the unreadable row at index 0 and the later good row at
    // index 1.
    m_store->removeFirst();

    // query decodes when it reads, so the bad row raises a parse error instead of returning a
    // record.
    QVERIFY_THROWS_EXCEPTION(nlohmann::json::parse_error, m_store->query(0));
    // setAside writes the row's metadata to a file beside the database, removes the row and
    // returns the file's path; the checks below confirm each of these.
    const QString kept = m_store->setAside(0);
    QVERIFY(!kept.isEmpty());
    QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(m_path).absolutePath());
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xff\x00garbage", 9));
    QCOMPARE(m_store->countRecords(), 1);
    QCOMPARE(m_store->query(0).ringSerial(), QByteArray("after"));
    // An index with no row gives an empty path rather than an exception.
    QCOMPARE(m_store->setAside(5), QString()); // nothing there
}

void TestRingLogStore::removingByRowLeavesOthers()
{
    m_store->append(makeRecord("a", "l"));
    m_store->append(makeRecord("b", "l"));
    // rowId is the database id, apart from the queue index, so it still names this row after other
    // rows move.
    const int64_t second = m_store->query(1).rowId;
    QVERIFY(m_store->removeRecord(second));
    // A second removal of the same id finds no row and returns false.
    QVERIFY(!m_store->removeRecord(second));
    QCOMPARE(m_store->countRecords(), 1);
    QCOMPARE(m_store->query(0).ringSerial(), QByteArray("a"));
}

QTEST_GUILESS_MAIN(TestRingLogStore)
#include "tst_ringlogstore.moc"
