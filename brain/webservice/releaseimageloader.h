#pragma once

#include "error.h"
#include "webservice/asyncreply.h"
#include "webservice/firmwaremeta.h"

#include <QObject>
#include <QProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

// Fetches the bytes of one release image, by release id or by blob hash,
// through the release service client, and keeps the last one until the next
// request. The update controllers own one per kind of image and tell them
// apart by object name ("BootloaderImageLoader", "SecureElementImageLoader").
// A failed download is reported once; nothing is retried.
class ReleaseImageLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool loadInProgress READ loadInProgress NOTIFY loadInProgressChanged)
    Q_PROPERTY(bool mfgImageAvailable READ mfgImageAvailable NOTIFY imageMetaDataChanged)
    Q_PROPERTY(float downloadProgress READ downloadProgress NOTIFY downloadProgressChanged BINDABLE
                   bindableDownloadProgress)

public:
    static constexpr const char *BootloaderLoaderName = "BootloaderImageLoader";
    static constexpr const char *SecureElementLoaderName = "SecureElementImageLoader";
    static constexpr int BootloaderImageType = 23;
    static constexpr int SecureElementImageType = 25;

    explicit ReleaseImageLoader(QObject *parent = nullptr);
    ~ReleaseImageLoader() override;

    bool loadInProgress() const { return m_loadInProgress; }
    // There is no manufacturing image source.
    bool mfgImageAvailable() const { return false; }
    float downloadProgress() const { return m_downloadProgress.value(); }
    QBindable<float> bindableDownloadProgress() { return &m_downloadProgress; }

    std::optional<FirmwareImage> standardImage() const { return m_image; }
    // Why the last request brought no image; empty while one runs or after
    // one that succeeded.
    const std::optional<Error> &lastError() const { return m_lastError; }
    std::optional<FirmwareImage> mfgImage() const { return std::nullopt; }

    // The current request (for inspection): release id, data type and hash.
    std::int32_t releaseId() const { return m_releaseId; }
    std::int32_t dataType() const { return m_dataType; }
    QString hash() const { return m_hash; }

public slots:
    void loadReleaseVersion(bool allowMfg, int releaseId);
    void loadBinaryBlob(const QString &hash, int dataType);
    void clearReleaseVersion();

signals:
    void loadInProgressChanged();
    void imageMetaDataChanged();
    void imageDownloadFinished();
    void downloadProgressChanged();

private:
    // Steps shared by both kinds of request: the old request is dropped and
    // the loader shows a fresh, empty load.
    void beginRequest();
    void loadNormal(std::uint64_t requestNumber);
    void finished(std::uint64_t requestNumber, std::variant<Error, FirmwareImage> result);
    void cancelReply();
    void setProgressReported(float value);

    std::shared_ptr<AsyncReply> m_reply;
    std::optional<FirmwareImage> m_image;
    std::optional<Error> m_lastError;
    bool m_loadInProgress = false;
    std::int32_t m_releaseId = -1;
    std::int32_t m_dataType = -1;
    QString m_hash;
    std::uint64_t m_requestCounter = 0;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ReleaseImageLoader, float, m_downloadProgress, 0.0f,
                                         &ReleaseImageLoader::downloadProgressChanged)
};
