/*
 * Keeps firmware images and release metadata in an SQLite file under a named Qt connection. The
 * constructor opens the file, checks its pages, creates or migrates the tables and trims old rows.
 * Each public call holds a DamageCheck; when an exception escapes the call, replaceIfDamaged swaps
 * a damaged file for a fresh one. Images are stored whole or streamed through SQLite's incremental
 * blob API, each with a SHA-256 row written in the same transaction. Reads compare the bytes with
 * that digest before returning them. Metadata is stored as CBOR under a model-and-version key.
 */
#include "components/firmwarecache.h"

#include "constants.h"
#include "logging.h"
#include "models/db_utils/sqlitestorefile.h"
#include "models/db_utils/vxsqldatabase.h"
#include "models/db_utils/vxsqlquery.h"
#include "tracecontext.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSqlDriver>
#include <QVariant>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <exception>
#include <stdexcept>

using nlohmann::json;

namespace {

// Each image's SHA-256, written in the image's transaction and trimmed with it.
const QString digestTableStatement = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS firmware_image_digests (\n"
    "\timage_id\tINTEGER NOT NULL,\n"
    "\timage_type\tINTEGER NOT NULL,\n"
    "\tsha256\tBLOB NOT NULL,\n"
    "    PRIMARY KEY(image_id, image_type)\n"
    ")\n");

// Files are copied into the blob 64 KiB per write, so memory use stays bounded.
constexpr qint64 blobChunkSize = 64 * 1024;

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString metadataKey(const QString &model, const QByteArray &versionText)
{
    // Model "A" and version text "2.1.3" give "A:2.1.3", so one version stored for two models
    // takes two rows.
    return model + QLatin1Char(':') + QString::fromUtf8(versionText);
}

// A cache written before the image bytes moved to the last column gets the
// new layout, its rows (ids included) copied over in one transaction.
void moveContentsToLastColumn(QSqlDatabase &db)
{
    // table_info lists the columns in declaration order, with the name in column 1, so after the
    // loop lastColumn holds the final column's name.
    VXSqlQuery columns(db);
    columns.executeOrThrow(QStringLiteral("PRAGMA table_info(firmware_images)"));
    QString lastColumn;
    while (columns.next())
        lastColumn = columns.value(1).toString();
    columns.finish();
    if (lastColumn == QLatin1String("contents"))
        return;
    SPDLOG_INFO("Moving the firmware image bytes to the last column");
    // The ids are copied explicitly, so every row keeps its id in the rebuilt table.
    VXSqlDatabase::callOnTransaction(db, [&] {
        VXSqlQuery query(db);
        query.executeOrThrow(QStringLiteral("ALTER TABLE firmware_images RENAME TO firmware_images_old"));
        query.executeOrThrow(Constants::FirmwareImagesTableStatement);
        query.executeOrThrow(QStringLiteral(
            "INSERT INTO firmware_images (id, image_id, image_type, downloaded_at, contents) "
            "SELECT id, image_id, image_type, downloaded_at, contents FROM firmware_images_old ORDER BY id"));
        query.executeOrThrow(QStringLiteral("DROP TABLE firmware_images_old"));
    });
}

// Takes SQLite's message for the handle's last failure, logs it and throws an Error carrying what;
// it does not return.
[[noreturn]] void throwSqlite(sqlite3 *handle, const char *what)
{
    const QString detail = QString::fromUtf8(sqlite3_errmsg(handle));
    SPDLOG_CRITICAL("Failed to execute query - {}", detail);
    Error(VaxonErrorCodes::VaxonError::GeneralError, QString::fromLatin1(what), detail).throwAsException();
}

} // namespace

// Within a public call: when the call ends in an exception, a damaged file
// behind it is set aside so that the next call finds a fresh cache.
class FirmwareCache::DamageCheck
{
public:
    // Records how many exceptions are already in flight, so the destructor can tell an exception
    // leaving the guarded call apart from unwinding that was already under way.
    explicit DamageCheck(FirmwareCache &cache)
        : m_cache(cache)
        , m_exceptions(std::uncaught_exceptions())
    {
    }
    ~DamageCheck()
    {
        // Only a higher count means the guarded call itself is throwing; on a normal return
        // nothing is checked.
        if (std::uncaught_exceptions() > m_exceptions)
            m_cache.replaceIfDamaged();
    }
    DamageCheck(const DamageCheck &) = delete;
    DamageCheck &operator=(const DamageCheck &) = delete;

private:
    FirmwareCache &m_cache;
    const int m_exceptions;
};

FirmwareCache::FirmwareCache(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
    // Every failure path below, and the destructor, clear m_db before removeDatabase, so no handle
    // to the removed connection stays alive.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(ConnectionName));
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        SPDLOG_CRITICAL("Could not open DB: {}", m_db.lastError().text());
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QString::fromLatin1(ConnectionName));
        VAXON_THROW(std::runtime_error("Can't open database"));
    }
    try {
        // A damaged page anywhere in the file is found now, not by the
        // download that reads it: the cache is then set aside by its owner.
        VXSqlQuery check(m_db);
        // quick_check(1) reports at most one problem: a single "ok" row means no damage was found;
        // any other text describes the first fault.
        check.executeOrThrow(QStringLiteral("PRAGMA quick_check(1)"));
        if (check.next() && check.value(0).toString() != QLatin1String("ok")) {
            const QString verdict = check.value(0).toString();
            SPDLOG_CRITICAL("Firmware cache is damaged - {}", verdict);
            Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("Damaged database"), verdict)
                .throwAsException();
        }
        check.finish();
        makeTables();
    } catch (...) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QString::fromLatin1(ConnectionName));
        throw;
    }
}

void FirmwareCache::makeTables()
{
    {
        VXSqlQuery query(m_db);
        // The images table must exist before the migration, so that table_info has columns to
        // read.
        query.executeOrThrow(Constants::FirmwareImagesTableStatement);
        moveContentsToLastColumn(m_db);
        query.executeOrThrow(Constants::FirmwareMetadataTableStatement);
        query.executeOrThrow(digestTableStatement);
        // LIMIT -1 OFFSET 16 selects every row except the 16 with the highest ROWID. With 20
        // images, the four inserted earliest are deleted; metadata keeps 32 the same way.
        query.executeOrThrow(QStringLiteral("DELETE FROM firmware_images WHERE ROWID IN (SELECT ROWID FROM "
                                            "firmware_images ORDER BY ROWID DESC LIMIT -1 OFFSET 16)"));
        query.executeOrThrow(QStringLiteral("DELETE FROM firmware_metadata WHERE ROWID IN (SELECT ROWID FROM "
                                            "firmware_metadata ORDER BY ROWID DESC LIMIT -1 OFFSET 32)"));
        // Digests of trimmed images are deleted too, so each remaining digest has an image row.
        query.executeOrThrow(QStringLiteral(
            "DELETE FROM firmware_image_digests WHERE NOT EXISTS (SELECT 1 FROM firmware_images i WHERE "
            "i.image_id = firmware_image_digests.image_id AND i.image_type = firmware_image_digests.image_type)"));
    }
}

void FirmwareCache::replaceIfDamaged()
{
    // The failed statement's error is gone with its query: SQLite's quick
    // check of the file tells whether it was damage.
    QString verdict;
    {
        // A plain QSqlQuery returns false instead of throwing. That matters because this runs from
        // DamageCheck's destructor during unwinding, where a second escaping exception would end
        // the program.
        QSqlQuery check(m_db);
        // If the check itself fails, only an error that SqliteStoreFile classes as damage counts;
        // any other error leaves the file as it is.
        if (check.exec(QStringLiteral("PRAGMA quick_check(1)")) && check.next())
            verdict = check.value(0).toString();
        else if (SqliteStoreFile::isDamage(check.lastError()))
            verdict = check.lastError().text();
        else
            return;
    }
    if (verdict == QLatin1String("ok"))
        return;
    // The damaged file is set aside and a fresh one is opened at the same path; its tables must
    // then be made again.
    m_db = SqliteStoreFile::reopenDamaged(m_db, m_path, verdict, SqliteStoreFile::Holds::Copies).database;
    // Caught for the same reason as the unthrowing check above: this code runs inside a
    // destructor.
    try {
        makeTables();
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Firmware cache tables not made again: {}", exception.what());
    }
}

FirmwareCache::~FirmwareCache()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QString::fromLatin1(ConnectionName));
}

void FirmwareCache::writeDigest(int imageId, int imageType, const QByteArray &sha256)
{
    VXSqlQuery digest(m_db);
    // Keyed by image_id and image_type, so storing an image again overwrites its old digest.
    digest.prepareOrThrow(QStringLiteral(
        "INSERT OR REPLACE INTO firmware_image_digests (image_id, image_type, sha256) VALUES (?, ?, ?)"));
    digest.addBindValue(imageId);
    digest.addBindValue(imageType);
    digest.addBindValue(sha256);
    digest.executeOrThrow();
}

void FirmwareCache::addFirmwareImage(const FirmwareImage &image, int imageId, int imageType)
{
    const DamageCheck damageCheck(*this);
    SPDLOG_INFO("Add firmware image {} type {}", imageId, imageType);
    VXSqlDatabase::callOnTransaction(m_db, [&] {
        // Deleting before inserting gives a re-stored image a fresh, highest ROWID, so trimming
        // counts it as the newest.
        VXSqlQuery remove(m_db);
        remove.prepareOrThrow(QStringLiteral("DELETE FROM firmware_images WHERE image_id=? AND image_type=?"));
        remove.addBindValue(imageId);
        remove.addBindValue(imageType);
        remove.executeOrThrow();
        VXSqlQuery insert(m_db);
        insert.prepareOrThrow(QStringLiteral(
            "INSERT INTO firmware_images (image_id, image_type, contents, downloaded_at) VALUES (?, ?, ?, ?)"));
        insert.addBindValue(imageId);
        insert.addBindValue(imageType);
        // A blob even when empty: the column is declared INTEGER.
        insert.addBindValue(image.data.isNull() ? QByteArray("") : image.data);
        insert.addBindValue(nowSeconds());
        insert.executeOrThrow();
        // The digest is taken from the same bytes and written in the same transaction as the
        // image.
        writeDigest(imageId, imageType, QCryptographicHash::hash(image.data, QCryptographicHash::Sha256));
    });
}

void FirmwareCache::addFirmwareImageFile(const QString &filePath, const QByteArray &sha256, int imageId,
                                         int imageType)
{
    const DamageCheck damageCheck(*this);
    SPDLOG_INFO("Add firmware image {} type {}", imageId, imageType);
    QFile file(filePath);
    // An unreadable file throws before the transaction starts, so the earlier row for the pair
    // stays.
    if (!file.open(QIODevice::ReadOnly))
        Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("Failed to read downloaded image"),
              file.errorString())
            .throwAsException();
    // The size is read once; the zeroblob gets that size and the loop reads only up to it.
    const qint64 size = file.size();
    VXSqlDatabase::callOnTransaction(m_db, [&] {
        VXSqlQuery remove(m_db);
        remove.prepareOrThrow(QStringLiteral("DELETE FROM firmware_images WHERE image_id=? AND image_type=?"));
        remove.addBindValue(imageId);
        remove.addBindValue(imageType);
        remove.executeOrThrow();
        // The row is made with room for the bytes, which are then written
        // into it piece by piece.
        VXSqlQuery insert(m_db);
        insert.prepareOrThrow(QStringLiteral("INSERT INTO firmware_images (image_id, image_type, contents, "
                                             "downloaded_at) VALUES (?, ?, zeroblob(?), ?)"));
        insert.addBindValue(imageId);
        insert.addBindValue(imageType);
        insert.addBindValue(size);
        insert.addBindValue(nowSeconds());
        insert.executeOrThrow();
        // The new row's ROWID is what sqlite3_blob_open needs to find the blob.
        const qint64 rowId = insert.lastInsertId().toLongLong();

        const QVariant handleVariant = m_db.driver()->handle();
        // The QSQLITE driver returns its sqlite3 pointer inside a QVariant, and it is read from
        // the variant's storage.
        sqlite3 *handle = *static_cast<sqlite3 *const *>(handleVariant.constData());
        sqlite3_blob *blob = nullptr;
        // Flag 1 opens the blob for writing.
        if (sqlite3_blob_open(handle, "main", "firmware_images", "contents", rowId, 1, &blob) != SQLITE_OK)
            throwSqlite(handle, "Failed to execute SQL query");
        // The unique_ptr closes the blob on every exit, the throws inside the loop included.
        std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob *)> closer(blob, &sqlite3_blob_close);
        QByteArray chunk;
        qint64 offset = 0;
        while (offset < size) {
            chunk = file.read(std::min(blobChunkSize, size - offset));
            // An empty read before size bytes have arrived, from a truncated file or a read error,
            // throws instead of looping forever.
            if (chunk.isEmpty())
                Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("Failed to read downloaded image"),
                      file.errorString())
                    .throwAsException();
            // sqlite3_blob_write cannot grow a blob, so every write must stay inside the space
            // reserved by zeroblob.
            if (sqlite3_blob_write(blob, chunk.constData(), int(chunk.size()), int(offset)) != SQLITE_OK)
                throwSqlite(handle, "Failed to execute SQL query");
            offset += chunk.size();
        }
        // The blob is closed before the digest row is written, ending the incremental write inside
        // the transaction.
        closer.reset();
        // The caller's digest is stored as given; queryFirmwareImage compares it with the hash of
        // the stored bytes, so a wrong digest makes the image read back as absent.
        writeDigest(imageId, imageType, sha256);
    });
}

void FirmwareCache::addFirmwareMetaData(const FirmwareMeta &meta, const QString &model)
{
    const DamageCheck damageCheck(*this);
    SPDLOG_INFO("Add firmware image {} meta {}", meta.id(), meta.version());
    // The record goes through its JSON form into CBOR, which queryFirmwareMeta parses strictly.
    const std::vector<std::uint8_t> cbor = json::to_cbor(json(meta));
    VXSqlQuery query(m_db);
    query.prepareOrThrow(QStringLiteral(
        "INSERT OR REPLACE INTO firmware_metadata (image_version, downloaded_at, serialized_data) VALUES (?,?,?)"));
    query.addBindValue(metadataKey(model, meta.version().rawText));
    query.addBindValue(nowSeconds());
    query.addBindValue(QByteArray(reinterpret_cast<const char *>(cbor.data()), qsizetype(cbor.size())));
    query.executeOrThrow();
}

void FirmwareCache::dropImage(int imageId, int imageType)
{
    // Not guarded by its own DamageCheck; it runs inside the guarded queryFirmwareImage. Image and
    // digest are deleted in one transaction.
    VXSqlDatabase::callOnTransaction(m_db, [&] {
        for (const char *statement : {"DELETE FROM firmware_images WHERE image_id=? AND image_type=?",
                                      "DELETE FROM firmware_image_digests WHERE image_id=? AND image_type=?"}) {
            VXSqlQuery query(m_db);
            query.prepareOrThrow(QString::fromLatin1(statement));
            query.addBindValue(imageId);
            query.addBindValue(imageType);
            query.executeOrThrow();
        }
    });
}

std::optional<FirmwareImage> FirmwareCache::queryFirmwareImage(int imageId, int imageType)
{
    const DamageCheck damageCheck(*this);
    QByteArray contents;
    QByteArray digest;
    {
        // Each query sits in its own scope, so it is done before the next statement runs.
        VXSqlQuery query(m_db);
        query.prepareOrThrow(QStringLiteral("SELECT contents FROM firmware_images WHERE image_id=? AND image_type=?"));
        query.addBindValue(imageId);
        query.addBindValue(imageType);
        query.executeOrThrow();
        // No row for the pair: the image is not cached, and nothing is checked or deleted.
        if (!query.next())
            return std::nullopt;
        contents = query.value(0).toByteArray();
    }
    {
        VXSqlQuery query(m_db);
        query.prepareOrThrow(
            QStringLiteral("SELECT sha256 FROM firmware_image_digests WHERE image_id=? AND image_type=?"));
        query.addBindValue(imageId);
        query.addBindValue(imageType);
        query.executeOrThrow();
        if (query.next())
            digest = query.value(0).toByteArray();
    }
    if (digest.isEmpty() || QCryptographicHash::hash(contents, QCryptographicHash::Sha256) != digest) {
        // Damaged on disk, or written without its digest: fetch it again.
        SPDLOG_WARN("Cached firmware image {} type {} does not match its digest; dropping it", imageId, imageType);
        dropImage(imageId, imageType);
        return std::nullopt;
    }
    // The checked bytes are moved into the result rather than copied.
    return FirmwareImage(std::move(contents));
}

std::optional<FirmwareMeta> FirmwareCache::queryFirmwareMeta(const vaxon::SemanticVersion &version,
                                                             const QString &model)
{
    const DamageCheck damageCheck(*this);
    // Built the same way as in addFirmwareMetaData, so a record is found only under the model it
    // was stored for.
    const QString key = metadataKey(model, version.rawText);
    QByteArray bytes;
    {
        VXSqlQuery query(m_db);
        query.prepareOrThrow(QStringLiteral("SELECT serialized_data FROM firmware_metadata WHERE image_version=?"));
        query.addBindValue(key);
        query.executeOrThrow();
        if (!query.next())
            return std::nullopt;
        bytes = query.value(0).toByteArray();
    }
    try {
        // Strict: the whole blob must be one CBOR item.
        const json record = json::from_cbor(bytes.cbegin(), bytes.cend(), true, true);
        // A conversion that throws ends up in the same handler as a parse failure.
        return record.get<FirmwareMeta>();
    } catch (const std::exception &exception) {
        // Written by another version, or damaged: the service answers again.
        SPDLOG_WARN("Dropping cached release record {} that cannot be read: {}", key, exception.what());
    }
    // Reached only after a failed read: the row is deleted, so later queries return empty without
    // parsing it again.
    VXSqlQuery remove(m_db);
    remove.prepareOrThrow(QStringLiteral("DELETE FROM firmware_metadata WHERE image_version=?"));
    remove.addBindValue(key);
    remove.executeOrThrow();
    return std::nullopt;
}
