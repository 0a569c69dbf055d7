/*
 * Uploads one log block at a time by POST to the provider's service address, with stream and
 * source as query items. A block gets one of uploadFinished or uploadFailed, unless the service is
 * destroyed mid-upload. m_reply is both the request in flight and the isUploading state: upload
 * sets it, and replyFinished and the destructor clear it.
 */
#include "webservice/dashboardloggerwebservice.h"

#include "logging.h"
#include "settings.h"
#include "tracecontext.h"
#include "webservice/answerforlog.h"
#include "webservice/answerlimit.h"
#include "webservice/asyncreply.h"
#include "webservice/dashboardpropertyproviderinterface.h"
#include "webservice/webrequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

DashboardLoggerWebService::DashboardLoggerWebService(std::shared_ptr<DashboardPropertyProviderInterface> provider)
    : m_provider(std::move(provider))
    , m_manager(createNetworkAccessManager())
{
}

DashboardLoggerWebService::~DashboardLoggerWebService()
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // Disconnecting before abort keeps the finished signal that abort raises from reaching
        // replyFinished on an object being destroyed.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

bool DashboardLoggerWebService::isUploading() const
{
    // If the reply object is deleted elsewhere, the guarded pointer turns null and the service
    // counts as idle again.
    return !m_reply.isNull();
}

void DashboardLoggerWebService::upload(QByteArray data)
{
    VAXON_TRACE_SCOPE();
    if (m_reply) {
        SPDLOG_ERROR("Log upload refused: another upload is still in flight");
        // Refusal is reported through the queued failLater, never from inside upload. The caller
        // thus gets the answer after upload returns, as with a real request.
        failLater();
        return;
    }
    const QString base = m_provider ? m_provider->serviceUrl() : QString();
    QString reason;
    if (!Settings::isAcceptableServiceUrl(base, &reason)) {
        SPDLOG_ERROR("Log upload refused: unusable service address ({})", reason);
        failLater();
        return;
    }

    QUrl url(base + QLatin1String(UploadPath));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("stream"), QString::fromLatin1(streamName));
    query.addQueryItem(QStringLiteral("source"), QString::fromLatin1(sourceId));
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // A signed-in account's blocks go out under its access credential.
    if (m_provider->userIsLoggedIn())
        request.setRawHeader("Authorization", "Bearer " + m_provider->accessCredential());
    SPDLOG_DEBUG("Uploading {} bytes of log to stream {}", data.size(), streamName);
    // The transfer timeout and the deadline both go to the request's limits. The rest of the cycle
    // runs in replyFinished.
    m_reply = vaxon::web::post(*m_manager, request, data,
                               {std::chrono::milliseconds(m_transferTimeoutMs), m_deadline});
    connect(m_reply, &QNetworkReply::finished, this, &DashboardLoggerWebService::replyFinished);
}

void DashboardLoggerWebService::replyFinished()
{
    QNetworkReply *reply = m_reply;
    // Only the finished signal of the reply in flight counts. One from any other reply is ignored.
    if (!reply || reply != sender())
        return;
    // Cleared before the signals go out, so a listener may start the next block from its handler.
    m_reply = nullptr;
    reply->deleteLater();
    // An answer over its size limit is a failed block too, even when it all
    // came before the limit could end it.
    if (reply->error() != QNetworkReply::NoError || vaxon::web::answerTooLarge(reply)) {
        SPDLOG_ERROR("Upload error {} - {}",
                     vaxon::web::answerTooLarge(reply) ? vaxon::web::tooLargeDetail(reply) : reply->errorString(),
                     vaxon::web::answerForLog(reply->readAll()));
        const int networkError = reply->error();
        // QNetworkReply's error numbers all lie below 500, so every error ends
        // here as a failed block that the producer may retry.
        if (networkError > 499)
            emit uploadFinished();
        else
            emit uploadFailed();
        return;
    }
    emit uploadFinished();
}

void DashboardLoggerWebService::failLater()
{
    QMetaObject::invokeMethod(this, &CloudLoggerInterface::uploadFailed, Qt::QueuedConnection);
}
