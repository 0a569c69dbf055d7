#pragma once

#include "webservice/firmwaremeta.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Downloaded firmware images and release metadata in a local SQLite file, so
// that what was fetched once is not fetched again. Keeps the 16 newest images
// and the 32 newest metadata rows, counted at start. Every image row has its
// SHA-256 beside it; an image whose bytes no longer match is dropped, so that
// a damaged file makes the client fetch the image again.
class FirmwareCache : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *ConnectionName = "FirmwareCache";

    // Opens or creates the file, checks its pages, creates the tables and
    // trims them. Throws std::runtime_error "Can't open database", the Error
    // "Damaged database" for a file with a damaged page, or the Error of a
    // failing statement. A public call that throws on a file found damaged
    // later sets the file aside and goes on with a fresh one.
    FirmwareCache(const QString &path, QObject *parent = nullptr);
    ~FirmwareCache() override;

    // Stores the bytes for the pair, replacing an earlier row of it.
    void addFirmwareImage(const FirmwareImage &image, int imageId, int imageType);
    // Stores the bytes of a file for the pair, streamed into the row (the
    // whole image is never held in memory); sha256 is the file's digest.
    void addFirmwareImageFile(const QString &filePath, const QByteArray &sha256, int imageId, int imageType);
    void addFirmwareMetaData(const FirmwareMeta &meta, const QString &model);

    // The stored bytes (read position 0), or empty when the pair is not
    // stored or its bytes do not match their digest (the row is then deleted).
    std::optional<FirmwareImage> queryFirmwareImage(int imageId, int imageType);
    // The stored record, or empty when none is stored or the stored one cannot
    // be read (that row is then deleted).
    std::optional<FirmwareMeta> queryFirmwareMeta(const vaxon::SemanticVersion &version, const QString &model);

private:
    class DamageCheck;

    void makeTables();
    void replaceIfDamaged();
    void writeDigest(int imageId, int imageType, const QByteArray &sha256);
    void dropImage(int imageId, int imageType);

    QString m_path;
    QSqlDatabase m_db;
};
