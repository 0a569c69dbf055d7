#pragma once

#include "error.h"
#include "firmwaremeta.h"
#include "semanticversion.h"

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

class QNetworkAccessManager;

// The caller's handle of one release-service operation. The request lives on
// whether or not the handle is kept; cancel() ends it without a callback.
class ReleaseReply
{
public:
    explicit ReleaseReply(QNetworkReply *reply = nullptr);
    void cancel();
    bool isFinished() const;

private:
    QPointer<QNetworkReply> m_reply;
};

// The application's gateway to the release service for release metadata.
// Completion callbacks run once, on the GUI thread, after the operation has
// returned.
class ReleaseRequesters : public QObject
{
    Q_OBJECT

public:
    using FirmwareMetaResult = std::variant<Error, FirmwareMeta>;
    using FirmwareMetaCallback = std::function<void(FirmwareMetaResult)>;

    // The file type of application firmware releases.
    static constexpr int FirmwareFileType = 17;

    // The process-wide client, a child of the application object; null once
    // that has destroyed it.
    static ReleaseRequesters *instance();

    // The release of that version and model: from the metadata cache, or
    // asked of the release service. The file type takes no part in the
    // request.
    virtual std::shared_ptr<ReleaseReply> requestFirmwareMeta(const vaxon::SemanticVersion &version,
                                                              const QString &model, FirmwareMetaCallback callback,
                                                              int fileType) = 0;

protected:
    using QObject::QObject;
};

// The client over HTTP. The release service is reached only when its address
// is configured (Settings::ReleaseServiceVariable); otherwise every lookup
// ends in "no metadata".
class ReleaseRequestersImpl : public ReleaseRequesters
{
    Q_OBJECT

public:
    explicit ReleaseRequestersImpl(QObject *parent = nullptr);
    ~ReleaseRequestersImpl() override;

    std::shared_ptr<ReleaseReply> requestFirmwareMeta(const vaxon::SemanticVersion &version, const QString &model,
                                                      FirmwareMetaCallback callback, int fileType) override;

    // The newest release of a release-search answer; empty when it holds no
    // usable release. Throws on an answer that is not a release search.
    static std::optional<FirmwareMeta> parseNewestFirmwareMetaFromReleaseSearchResponse(const QByteArray &body);

    // How many releases the metadata cache holds.
    int cachedMetaCount() const { return int(m_metaCache.size()); }

private:
    void finishMetaRequest(QNetworkReply *reply, const vaxon::SemanticVersion &version, const QString &model,
                           const FirmwareMetaCallback &callback);
    void answerLater(FirmwareMetaCallback callback, FirmwareMetaResult result);

    QNetworkAccessManager *m_network = nullptr;
    // Release metadata by (version text, model).
    QMap<QPair<QByteArray, QString>, FirmwareMeta> m_metaCache;
};
