#pragma once

#include "error.h"
#include "semanticversion.h"
#include "webservice/asyncreply.h"
#include "webservice/firmwaremeta.h"
#include "webservice/releasemanifest.h"
#include "webservice/webrequest.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class ChainedAsyncReply;
class FirmwareCache;
class ImageDownloadFile;
class QNetworkReply;
class QNetworkRequest;

// The application's one gateway to the release service: images by release or
// by blob hash, release metadata by version or by channel, and bundles. Every
// operation returns its reply at once and calls its callback once, on the GUI
// thread, after it has returned: with an Error or the result.
class ReleaseRequesters : public QObject
{
    Q_OBJECT

public:
    template<typename R>
    using Result = std::variant<Error, R>;
    template<typename R>
    using Callback = std::function<void(Result<R>)>;

    using FirmwareImageResult = Result<FirmwareImage>;
    using FirmwareImageCallback = Callback<FirmwareImage>;
    using FirmwareMetaResult = Result<FirmwareMeta>;
    using FirmwareMetaCallback = Callback<FirmwareMeta>;
    using BundleResult = Result<LatestFirmwareBundle>;
    using BundleCallback = Callback<LatestFirmwareBundle>;

    // The file type of application firmware releases.
    static constexpr int FirmwareFileType = 17;

    ~ReleaseRequesters() override = default;

    // The process-wide client, a child of the application object; null once
    // that has destroyed it.
    static ReleaseRequesters *instance();

    virtual std::shared_ptr<AsyncReply> requestFirmware(const FirmwareKey &key, FirmwareImageCallback callback) = 0;
    virtual std::shared_ptr<AsyncReply> requestBinaryBlob(const QString &hash, int dataType,
                                                          FirmwareImageCallback callback) = 0;
    virtual std::shared_ptr<AsyncReply> requestFirmwareMeta(const vaxon::SemanticVersion &version,
                                                            const QString &model, FirmwareMetaCallback callback,
                                                            int fileType) = 0;
    virtual std::shared_ptr<AsyncReply> requestLatestFirmwareMeta(const QString &channel, const QString &model,
                                                                  FirmwareMetaCallback callback, int fileType) = 0;
    virtual std::shared_ptr<AsyncReply> queryLatestFirmwareBundle(const QString &channel, const QString &model,
                                                                  BundleCallback callback, int fileType) = 0;
    virtual std::shared_ptr<AsyncReply> queryFirmwareBundleByVersion(const QString &bundleVersion,
                                                                     const QString &model, BundleCallback callback,
                                                                     int fileType) = 0;

protected:
    using QObject::QObject;
};

// The client over HTTP, with its firmware cache. Every request goes to the
// release service's address of the settings (the built-in one unless
// Settings::ReleaseServiceVariable overrides it). A cache file that cannot be
// used is set aside and made anew; when that fails too the client works
// without a cache.
class ReleaseRequestersImpl : public ReleaseRequesters
{
    Q_OBJECT

public:
    static constexpr int ManifestDataType = 29;
    static constexpr const char *CacheFileName = "firmware_cache.db";
    static constexpr int TolerantFileType = 18;
    // How long nothing may move on a request, either way, before it ends as a
    // network error.
    static constexpr int DefaultTransferTimeoutMs = 30000;

    // cacheFolder: where the cache file and partial downloads live; empty:
    // "Vaxon" in the writable cache location.
    explicit ReleaseRequestersImpl(QObject *parent = nullptr, const QString &cacheFolder = {});
    ~ReleaseRequestersImpl() override;

    std::shared_ptr<AsyncReply> requestFirmware(const FirmwareKey &key, FirmwareImageCallback callback) override;
    std::shared_ptr<AsyncReply> requestBinaryBlob(const QString &hash, int dataType,
                                                  FirmwareImageCallback callback) override;
    std::shared_ptr<AsyncReply> requestFirmwareMeta(const vaxon::SemanticVersion &version, const QString &model,
                                                    FirmwareMetaCallback callback, int fileType) override;
    std::shared_ptr<AsyncReply> requestLatestFirmwareMeta(const QString &channel, const QString &model,
                                                          FirmwareMetaCallback callback, int fileType) override;
    std::shared_ptr<AsyncReply> queryLatestFirmwareBundle(const QString &channel, const QString &model,
                                                          BundleCallback callback, int fileType) override;
    std::shared_ptr<AsyncReply> queryFirmwareBundleByVersion(const QString &bundleVersion, const QString &model,
                                                             BundleCallback callback, int fileType) override;

    std::shared_ptr<AsyncReply> queryChannelFirmwareMeta(const QString &channel, const QString &model,
                                                         FirmwareMetaCallback callback, int fileType);

    // Null when the client runs without a cache.
    FirmwareCache *cache() const { return m_cache; }
    const QString &cacheFolder() const { return m_cacheFolder; }

    // The limit of silence for every request of this process (milliseconds).
    static void setTransferTimeout(int milliseconds);
    static int transferTimeout();
    // How long one release, channel or manifest look-up may take in all,
    // however steadily the service keeps sending (milliseconds).
    static constexpr int DefaultLookupDeadlineMs = 30000;
    static void setLookupDeadline(int milliseconds);
    // The limits of one look-up: the limit of silence and the deadline above.
    static vaxon::web::RequestLimits lookupLimits();

    // Answer readers (exposed for their tests and fuzzers).
    // The image of an in-memory answer: raw bytes, or {"data": Base64}.
    static QByteArray decodeImagePayload(const QByteArray &body);
    // The newest release of a release-search answer; empty when it holds no
    // usable release. Throws on an answer that is not a release search.
    static std::optional<FirmwareMeta> parseNewestFirmwareMetaFromReleaseSearchResponse(const QByteArray &body);
    // The manifest of a manifest-blob answer ({"data": Base64 of the manifest JSON}).
    static FirmwareBundleManifest parseManifestBlobResponse(const QByteArray &body);
    static QString describeNetworkError(QNetworkReply *reply);

private:
    struct BundleQuery;

    QNetworkRequest makeRequest(const QString &pathAndQuery, bool http2Off) const;
    // A request for a look-up: it ends at the look-up deadline.
    QNetworkRequest makeLookupRequest(const QString &pathAndQuery) const;
    FirmwareCache *openCache(const QString &path);
    // Cache lookups; a failing cache reads as a miss.
    std::optional<FirmwareImage> cachedImage(const FirmwareKey &key);
    std::optional<FirmwareMeta> cachedMeta(const vaxon::SemanticVersion &version, const QString &model);

    using ImageDone = std::function<void(QNetworkReply *, ImageDownloadFile &)>;
    std::shared_ptr<AsyncReply> fetchImage(QNetworkRequest request, const QString &partialPath, bool resumable,
                                           ImageDone done);
    void finishFirmware(QNetworkReply *reply, ImageDownloadFile &file, const FirmwareKey &key,
                        const FirmwareImageCallback &callback);
    void finishBinaryBlob(QNetworkReply *reply, ImageDownloadFile &file, const QString &hash, int dataType,
                          bool checked, const FirmwareImageCallback &callback);
    void finishFirmwareMeta(QNetworkReply *reply, const vaxon::SemanticVersion &version, const QString &model,
                            const FirmwareMetaCallback &callback);

    std::shared_ptr<AsyncReply> startBundleQuery(BundleQuery query);
    void bundleStep1(QNetworkReply *reply, const BundleQuery &query);
    void bundleStep2(QNetworkReply *reply, const BundleQuery &query, int releaseId, const QString &releaseVersion);
    void bundleStep3(const BundleQuery &query, int releaseId, const QString &applicationVersion,
                     const std::optional<FirmwareBundleManifest> &manifest);
    QString partialPath(const QString &name) const;
    // Issues a request that lives until it ends, whether or not the caller
    // keeps its reply (callers that only warm the cache drop it at once);
    // cancelling the reply, or the end of this client, still ends it. issue
    // gets the call that lets the request go.
    std::shared_ptr<AsyncReply>
    keepUntilDone(const std::function<std::shared_ptr<AsyncReply>(std::function<void()> release)> &issue);

    FirmwareCache *m_cache = nullptr;
    QString m_cacheFolder;
    // The requests issued and not yet ended, to end with the client.
    std::vector<std::weak_ptr<AsyncReply>> m_unfinished;
};
