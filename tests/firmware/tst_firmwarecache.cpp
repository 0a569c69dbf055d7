// The firmware cache: replacing, trimming at start, exact metadata keys,
// digests that catch damaged rows, and the file as other tools read it.
#include "firmwaretest.h"

#include "components/firmwarecache.h"
#include "error.h"

#include <QCryptographicHash>
#include <QFile>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

using nlohmann::json;

namespace {

// "image-" and n, followed by 100 + n copies of one letter; n = 1 gives "image-1" and 101 'b's, so
// different n give different lengths and bytes.
QByteArray imageBytes(int n)
{
    return QByteArray("image-") + QByteArray::number(n) + QByteArray(100 + n, char('a' + n % 26));
}

// Even ids also get releaseMeta with protocol 6.1.0 and fingerprint template 3; odd ids have none,
// which the decoder test sees as None.
FirmwareMeta release(int id, const char *version, const char *notes = "")
{
    json object{{"id", id}, {"version", version}, {"releaseNotes", notes}};
    if (id % 2 == 0)
        object["releaseMeta"] = {{"protocol_version", "6.1.0"}, {"fingerprint_template_version", 3}};
    return FirmwareMeta(object);
}

// Runs the sqlite3 command-line tool on the file outside FirmwareCache, to inspect or alter it;
// multi-column results come back joined by "|", as in "16|16|5".
QString sqlite(const QString &path, const QString &statement)
{
    return QString::fromUtf8(runTool(QStringLiteral("sqlite3"), {path, statement})).trimmed();
}

} // namespace

class TestFirmwareCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sameKeyTwiceKeepsOneNewerRow();
    void restartKeepsTheSixteenNewestImages();
    void metadataKeysAreExact();
    void storedMetadataReadsWithAnotherDecoder();
    void emptyTablesAnswerNothingSilently();
    void damagedImageIsDropped();
    void streamedFileEqualsItsBytes();
    void streamedImageIsNotBuiltInMemory();
    void cacheOfTheEarlierLayoutKeepsItsImages();
    void unopenableFileThrows();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("firmware_cache.db")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test slot; replacing the previous directory gives every test a fresh location
// with no database file.
void TestFirmwareCache::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestFirmwareCache::sameKeyTwiceKeepsOneNewerRow()
{
    FirmwareCache cache(path());
    cache.addFirmwareImage(FirmwareImage(imageBytes(1)), 7, 23);
    cache.addFirmwareImage(FirmwareImage(imageBytes(9)), 8, 23);
    // Image 7's row id before it is stored again.
    const QString before = sqlite(path(), QStringLiteral("SELECT id FROM firmware_images WHERE image_id=7"));
    FirmwareImage second(imageBytes(2));
    // Moves the read position to 5; the stored copy still reads back from position 0.
    second.read(5); // the read position is not stored
    cache.addFirmwareImage(second, 7, 23);
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT COUNT(*) FROM firmware_images WHERE image_id=7 AND image_type=23")),
             QStringLiteral("1"));
    // Storing the same image id and type again leaves one row whose id is larger, so the old row
    // is replaced rather than updated in place.
    QVERIFY(sqlite(path(), QStringLiteral("SELECT id FROM firmware_images WHERE image_id=7")).toInt() > before.toInt());
    const std::optional<FirmwareImage> found = cache.queryFirmwareImage(7, 23);
    QVERIFY(found);
    QCOMPARE(found->data, imageBytes(2));
    QCOMPARE(found->position, 0);
    // Lookups key on the pair of id and type, so the same id with another type finds nothing.
    QVERIFY(!cache.queryFirmwareImage(7, 17));
}

void TestFirmwareCache::restartKeepsTheSixteenNewestImages()
{
    {
        // Inside its own block so this cache is destroyed before the file is reopened.
        FirmwareCache cache(path());
        for (int n = 1; n <= 20; ++n)
            cache.addFirmwareImage(FirmwareImage(imageBytes(n)), n, 17);
        for (int n = 1; n <= 40; ++n)
            cache.addFirmwareMetaData(release(n, "6.0.0"), QString::number(n));
    }
    {
        // Opening the file again trims it: 20 images leave 16 (ids 5 to 20), and 40 metadata rows
        // leave 32, dropping keys 1 to 8, so "8" is gone and "9" remains.
        FirmwareCache restarted(path());
        for (int n = 1; n <= 4; ++n)
            QVERIFY(!restarted.queryFirmwareImage(n, 17));
        for (int n = 5; n <= 20; ++n)
            QCOMPARE(restarted.queryFirmwareImage(n, 17)->data, imageBytes(n));
        QVERIFY(!restarted.queryFirmwareMeta(vaxon::SemanticVersion("6.0.0"), QStringLiteral("8")));
        QVERIFY(restarted.queryFirmwareMeta(vaxon::SemanticVersion("6.0.0"), QStringLiteral("9")));
    }
    // As another reader of the file sees it: the tables as their statements
    // wrote them, 16 images stored as blobs, each with its digest.
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name='firmware_images'")),
             QStringLiteral("CREATE TABLE firmware_images (\n    id          INTEGER,\n\timage_id\tINTEGER NOT NULL,\n"
                            "\timage_type\tINTEGER NOT NULL,\n\tdownloaded_at\tINTEGER NOT NULL,\n"
                            "\tcontents\tINTEGER NOT NULL,\n    PRIMARY KEY(id AUTOINCREMENT)\n)"));
    // Both schema checks compare the stored CREATE text verbatim, tabs and newlines included.
    // contents is declared INTEGER, yet the next check requires every stored value to be a blob.
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name='firmware_metadata'")),
             QStringLiteral("CREATE TABLE firmware_metadata (\n\timage_version TEXT NOT NULL,\n"
                            "\tdownloaded_at INTEGER NOT NULL,\n\tserialized_data BLOB NOT NULL,\n"
                            "    PRIMARY KEY(image_version)\n)"));
    // 16 rows, all 16 with blob contents, and 5 as the lowest image id left.
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT COUNT(*), SUM(typeof(contents)='blob'), MIN(image_id) FROM "
                                           "firmware_images")),
             QStringLiteral("16|16|5"));
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT COUNT(*) FROM firmware_metadata")), QStringLiteral("32"));
    // Each remaining image has a digest row matched on image id and type, 32 bytes long, the size
    // of a SHA-256 digest.
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT COUNT(*) FROM firmware_image_digests d JOIN firmware_images i "
                                           "USING (image_id, image_type) WHERE length(d.sha256) = 32")),
             QStringLiteral("16"));
    // The digest is the SHA-256 of the stored bytes.
    const QString stored = sqlite(path(), QStringLiteral("SELECT hex(sha256) FROM firmware_image_digests WHERE image_id=20"));
    // SQLite's hex() gives uppercase digits, so the Qt hex string is uppercased before comparing.
    QCOMPARE(stored, QString::fromLatin1(QCryptographicHash::hash(imageBytes(20), QCryptographicHash::Sha256).toHex().toUpper()));
}

void TestFirmwareCache::metadataKeysAreExact()
{
    FirmwareCache cache(path());
    const FirmwareMeta candidate = release(12, "6.2.1-rc", "Candidate notes");
    cache.addFirmwareMetaData(candidate, QStringLiteral("abc"));
    QVERIFY(!cache.queryFirmwareMeta(vaxon::SemanticVersion("6.2.1"), QStringLiteral("abc")));
    const std::optional<FirmwareMeta> back = cache.queryFirmwareMeta(vaxon::SemanticVersion("6.2.1-rc"), QStringLiteral("abc"));
    QVERIFY(back);
    QVERIFY(*back == candidate);
    QCOMPARE(back->releaseNotes(), QStringLiteral("Candidate notes"));
    // The stored key is the second argument, a colon and the full version string, so "6.2.1"
    // without "-rc" finds nothing.
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT image_version FROM firmware_metadata")), QStringLiteral("abc:6.2.1-rc"));
}

void TestFirmwareCache::storedMetadataReadsWithAnotherDecoder()
{
    {
        FirmwareCache cache(path());
        cache.addFirmwareMetaData(release(4, "6.3.0-beta", "Notes"), QStringLiteral("2"));
        cache.addFirmwareMetaData(release(5, "6.3.1"), QStringLiteral("2"));
    }
    // Decodes each blob with Python's cbor2 and prints whether its keys are sorted plus selected
    // fields. ORDER BY 1 fixes the output order by key, so "2:6.3.0-beta" prints before "2:6.3.1".
    const QString script = QStringLiteral(
        "import sqlite3, cbor2, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "for key, blob in db.execute('SELECT image_version, serialized_data FROM firmware_metadata ORDER BY 1'):\n"
        "    item = cbor2.loads(blob)\n"
        "    print(key, list(item.keys()) == sorted(item.keys()), repr(item['m_id']), repr(item['m_releaseNotes']),\n"
        "          repr(item['m_version']['m_string']), repr(item['m_version']['m_hash']),\n"
        "          repr(item['m_protocolVersion'] and item['m_protocolVersion']['m_string']),\n"
        "          repr(item['m_fingerprintAlgorithmVersion']))\n");
    const QString out = QString::fromUtf8(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path()}));
    // The beta release shows m_hash as b'beta'; release 5, with an odd id and no releaseMeta,
    // shows None for the hash, the protocol and the fingerprint version.
    QCOMPARE(out,
             QStringLiteral("2:6.3.0-beta True 4 'Notes' b'6.3.0-beta' b'beta' b'6.1.0' 3\n"
                            "2:6.3.1 True 5 '' b'6.3.1' None None None\n"));
}

void TestFirmwareCache::emptyTablesAnswerNothingSilently()
{
    FirmwareCache cache(path());
    // Created before the queries so it captures anything they log; the check below requires
    // nothing at all.
    FirmwareLogs logs;
    QVERIFY(!cache.queryFirmwareImage(1, 17));
    QVERIFY(!cache.queryFirmwareMeta(vaxon::SemanticVersion("6.0.0"), QStringLiteral("2")));
    QVERIFY(logs.texts().empty());
}

void TestFirmwareCache::damagedImageIsDropped()
{
    {
        FirmwareCache cache(path());
        cache.addFirmwareImage(FirmwareImage(imageBytes(3)), 3, 17);
        cache.addFirmwareImage(FirmwareImage(imageBytes(4)), 4, 17);
    }
    // One byte flipped by another program, one digest lost.
    sqlite(path(), QStringLiteral("UPDATE firmware_images SET contents = X'00' || substr(contents, 2) WHERE image_id=3"));
    // Image 4 keeps its bytes but loses its digest.
    sqlite(path(), QStringLiteral("DELETE FROM firmware_image_digests WHERE image_id=4"));
    FirmwareCache cache(path());
    FirmwareLogs logs;
    // Image 3 fails its digest check and image 4 has none; both queries return nothing, image 3's
    // mismatch is logged as a warning, and both rows are deleted.
    QVERIFY(!cache.queryFirmwareImage(3, 17));
    QVERIFY(!cache.queryFirmwareImage(4, 17));
    QVERIFY(logs.containsPrefix(spdlog::level::warn, "Cached firmware image 3 type 17 does not match its digest"));
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT COUNT(*) FROM firmware_images")), QStringLiteral("0"));
}

void TestFirmwareCache::streamedFileEqualsItsBytes()
{
    // 114 bytes (imageBytes(7)) repeated 3000 times gives 342000 bytes.
    const QByteArray bytes = imageBytes(7).repeated(3000);
    QFile file(m_dir->filePath(QStringLiteral("download.part")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    FirmwareCache cache(path());
    // The digest comes from the caller and is stored as given, not computed by the cache.
    cache.addFirmwareImageFile(file.fileName(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256), 70, 17);
    QCOMPARE(cache.queryFirmwareImage(70, 17)->data, bytes);
    // A wrong digest given with the file: the row does not survive a query.
    cache.addFirmwareImageFile(file.fileName(), QByteArray(32, '\0'), 71, 17);
    // A digest that does not match the file's bytes is only caught when the row is read, and the
    // query then returns nothing.
    QVERIFY(!cache.queryFirmwareImage(71, 17));
}

void TestFirmwareCache::streamedImageIsNotBuiltInMemory()
{
    // 8 MiB streamed from a file: SQLite's own allocations stay within its
    // page cache (2 MiB), far below the image (a row whose blob is not its
    // last column is built whole in memory).
    const QByteArray bytes = imageBytes(9).repeated(8 * 1024 * 1024 / imageBytes(9).size());
    // The data is imageBytes(9), 116 bytes, repeated 8388608 / 116 = 72315 times: 8388540 bytes,
    // just under 8 MiB.
    QFile file(m_dir->filePath(QStringLiteral("download.part")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    FirmwareCache cache(path());
    sqlite3_int64 current = 0;
    sqlite3_int64 highest = 0;
    // A reset flag of 1 sets the high-water mark to the current usage, so highest afterwards
    // measures only the insert.
    QCOMPARE(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 1), SQLITE_OK);
    QVERIFY2(current > 0, "SQLite counts its memory");
    cache.addFirmwareImageFile(file.fileName(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256), 90, 17);
    QCOMPARE(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 0), SQLITE_OK);
    // The peak must stay under 4 MiB, half the size of the image.
    QVERIFY2(highest < 4 * 1024 * 1024, qPrintable(QStringLiteral("SQLite peaked at %1 bytes").arg(highest)));
    QCOMPARE(cache.queryFirmwareImage(90, 17)->data, bytes);
}

void TestFirmwareCache::cacheOfTheEarlierLayoutKeepsItsImages()
{
    {
        FirmwareCache cache(path());
        cache.addFirmwareImage(FirmwareImage(imageBytes(5)), 5, 17);
        cache.addFirmwareImage(FirmwareImage(imageBytes(6)), 6, 17);
    }
    // The file as the earlier layout left it: the image bytes before the time.
    sqlite(path(), QStringLiteral(
        "BEGIN; ALTER TABLE firmware_images RENAME TO newer;"
        "CREATE TABLE firmware_images (\n    id          INTEGER,\n\timage_id\tINTEGER NOT NULL,\n"
        "\timage_type\tINTEGER NOT NULL,\n\tcontents\tINTEGER NOT NULL,\n"
        "\tdownloaded_at\tINTEGER NOT NULL,\n    PRIMARY KEY(id AUTOINCREMENT)\n);"
        "INSERT INTO firmware_images SELECT id, image_id, image_type, contents, downloaded_at FROM newer;"
        "DROP TABLE newer; COMMIT;"));
    // The layout above places contents before downloaded_at; opening the cache must keep each
    // row's id, image id, time and bytes.
    const QString rows = QStringLiteral("SELECT id, image_id, downloaded_at, hex(contents) FROM firmware_images ORDER BY id");
    const QString before = sqlite(path(), rows);
    // Checks that the rebuilt table still holds image 6's bytes before the cache opens it.
    QVERIFY(before.contains(QString::fromLatin1(imageBytes(6).toHex().toUpper())));

    FirmwareCache cache(path());
    QCOMPARE(cache.queryFirmwareImage(5, 17)->data, imageBytes(5));
    QCOMPARE(cache.queryFirmwareImage(6, 17)->data, imageBytes(6));
    QCOMPARE(sqlite(path(), rows), before);
    // After opening, contents is the last column again, the order the streaming test depends on.
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT name FROM pragma_table_info('firmware_images') ORDER BY cid DESC LIMIT 1")),
             QStringLiteral("contents"));
    // Only one table whose name starts with firmware_images remains, so no renamed copy is left
    // behind.
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'firmware_images%'")),
             QStringLiteral("1"));
    // New rows come after the kept ones.
    cache.addFirmwareImage(FirmwareImage(imageBytes(7)), 7, 17);
    // The new row gets the highest id, so ids continue after the kept rows.
    QCOMPARE(sqlite(path(), QStringLiteral("SELECT image_id FROM firmware_images ORDER BY id DESC LIMIT 1")),
             QStringLiteral("7"));
}

void TestFirmwareCache::unopenableFileThrows()
{
    FirmwareLogs logs;
    try {
        // The parent folders do not exist, so opening fails inside the constructor.
        FirmwareCache cache(m_dir->filePath(QStringLiteral("missing/folder/firmware_cache.db")));
        QFAIL("opened");
    } catch (const std::runtime_error &error) {
        // The constructor throws std::runtime_error with this exact text after logging a critical
        // message.
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Can't open database"));
    }
    QVERIFY(logs.containsPrefix(spdlog::level::critical, "Could not open DB: "));
    // The connection name is free again.
    FirmwareCache cache(path());
    // A cache on a valid path in the same process opens and answers normally.
    QVERIFY(!cache.queryFirmwareImage(1, 1));
}

VAXON_FIRMWARE_TEST_MAIN(TestFirmwareCache)
#include "tst_firmwarecache.moc"
