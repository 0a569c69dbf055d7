/*
 * Sends authorize and lifecycle-notify requests to the protected-operations endpoint from settings
 * and turns their replies into signals. Both calls wait while the network is blocked, then post a
 * JSON body with a meta object describing the client and a request object holding base64 nonce,
 * ciphertext, tag and optional aad. Each kind tracks at most one reply: a new authorize aborts and
 * drops the previous one, and a new notify only schedules the previous one for deletion. The
 * finished handlers free the reply, clear the tracked pointer if it still matches, and emit a
 * failure or a success signal.
 */
#include "webservice/protectedoperationsservice.h"

#include "logging.h"
#include "settings.h"
#include "webservice/answerlimit.h"
#include "webservice/onlinegate.h"
#include "webservice/webrequest.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

int httpStatusOf(QNetworkReply *reply)
{
    // A reply with no HTTP answer has no status attribute and reads as 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The failure text of a reply: the transfer's error text, or for an answer cut
// at its size limit that limit (Qt would only say "Operation canceled").
QString popsFailureText(const QNetworkReply *reply)
{
    if (vaxon::web::answerTooLarge(reply))
        return QStringLiteral("Invalid response: %1").arg(vaxon::web::tooLargeDetail(reply));
    return reply->errorString();
}
} // namespace

ProtectedOperationsService::ProtectedOperationsService(std::shared_ptr<QNetworkAccessManager> manager,
                                                       QObject *parent)
    : QObject(parent)
    , m_manager(std::move(manager))
{
}

ProtectedOperationsService::~ProtectedOperationsService()
{
    // Tracked replies are freed later rather than now; the reset drops only this service's share
    // of the manager.
    if (m_authorizationReply)
        m_authorizationReply->deleteLater();
    if (m_notificationReply)
        m_notificationReply->deleteLater();
    m_manager.reset();
}

QUrl ProtectedOperationsService::endpointUrl(const QString &path)
{
    QUrl url(Settings::popsEndpoint(), QUrl::TolerantMode);
    const QString basePath = url.path(QUrl::FullyDecoded);
    const QString p1 = path.startsWith('/') ? path : QLatin1Char('/') + path;
    QString newPath;
    if (basePath.isEmpty() || basePath == QStringLiteral("/"))
        newPath = p1;
    else
        newPath = basePath + (basePath.endsWith('/') ? QString() : QStringLiteral("/")) + p1.mid(1);
    // Set in decoded form so that QUrl encodes the joined path itself.
    url.setPath(newPath, QUrl::DecodedMode);
    return url;
}

QJsonObject ProtectedOperationsService::buildMeta(const QString &clientOs, const QString &clientOsVersion,
                                                  const QString &clientApp, const QString &clientAppVersion,
                                                  const QString &transport, std::optional<int> bleRssi)
{
    QJsonObject meta{{"client_os", clientOs},
                     {"client_os_version", clientOsVersion},
                     {"client_app", clientApp},
                     {"client_app_version", clientAppVersion},
                     {"transport", transport}};
    // ble_rssi is sent only when a value is given; otherwise the member is absent.
    if (bleRssi)
        meta.insert("ble_rssi", *bleRssi);
    return meta;
}

QJsonObject ProtectedOperationsService::buildRequest(const QByteArray &nonce, const QByteArray &aad,
                                                     const QByteArray &ciphertext, const QByteArray &tag)
{
    QJsonObject request{{"nonce", QString::fromLatin1(nonce.toBase64())},
                        {"ciphertext", QString::fromLatin1(ciphertext.toBase64())},
                        {"tag", QString::fromLatin1(tag.toBase64())}};
    // An empty aad is left out entirely, whereas nonce, ciphertext and tag are always sent, even
    // when empty.
    if (!aad.isEmpty())
        request.insert("aad", QString::fromLatin1(aad.toBase64()));
    return request;
}

QNetworkReply *ProtectedOperationsService::post(const QString &path, const QJsonObject &body)
{
    QNetworkRequest request(endpointUrl(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return vaxon::web::post(*m_manager, request, QJsonDocument(body).toJson(QJsonDocument::Compact),
                            vaxon::web::LookupLimits);
}

QNetworkReply *ProtectedOperationsService::authorize(const QByteArray &nonce, const QByteArray &aad,
                                                     const QByteArray &ciphertext, const QByteArray &tag,
                                                     const QString &clientOs, const QString &clientOsVersion,
                                                     const QString &clientApp, const QString &clientAppVersion,
                                                     const QString &transport, std::optional<int> bleRssi)
{
    // Every argument is copied for the later retry, which hands its reply to no one: a deferred
    // caller gets nullptr now and learns the outcome only through the signals.
    const bool deferred = vaxon::web::deferUntilOnline(this, [=, self = QPointer(this)] {
        if (self)
            self->authorize(nonce, aad, ciphertext, tag, clientOs, clientOsVersion, clientApp, clientAppVersion,
                            transport, bleRssi);
    });
    if (deferred)
        return nullptr;
    // Only one authorization is followed at a time: the older request is aborted and scheduled for
    // deletion before the new one goes out.
    if (QNetworkReply *previous = m_authorizationReply) {
        SPDLOG_WARN("Authorization request already in progress, cancelling previous");
        previous->abort();
        previous->deleteLater();
    }
    const QString path = QString::fromLatin1(AuthorizePath);
    SPDLOG_INFO("[POPS] Authorization request: URL={}, Method=POST", endpointUrl(path).toString());
    QNetworkReply *reply = post(path, {{"meta", buildMeta(clientOs, clientOsVersion, clientApp, clientAppVersion,
                                                          transport, bleRssi)},
                                       {"request", buildRequest(nonce, aad, ciphertext, tag)}});
    // The handlers compare sender against this pointer, so the late finish of a replaced reply
    // does not clear the newer one.
    m_authorizationReply = reply;
    connect(reply, &QNetworkReply::finished, this, &ProtectedOperationsService::onAuthorizationReplyFinished);
    return reply;
}

QNetworkReply *ProtectedOperationsService::notify(const QByteArray &nonce, const QByteArray &aad,
                                                  const QByteArray &ciphertext, const QByteArray &tag,
                                                  const QString &clientOs, const QString &clientOsVersion,
                                                  const QString &clientApp, const QString &clientAppVersion,
                                                  const QString &transport, std::optional<int> bleRssi)
{
    const bool deferred = vaxon::web::deferUntilOnline(this, [=, self = QPointer(this)] {
        if (self)
            self->notify(nonce, aad, ciphertext, tag, clientOs, clientOsVersion, clientApp, clientAppVersion,
                         transport, bleRssi);
    });
    if (deferred)
        return nullptr;
    // Unlike authorize, the previous notification is not aborted here, only scheduled for
    // deletion.
    if (QNetworkReply *previous = m_notificationReply)
        previous->deleteLater();
    const QString path = QString::fromLatin1(NotifyPath);
    SPDLOG_INFO("[POPS] Lifecycle notification: URL={}, Method=POST", endpointUrl(path).toString());
    QNetworkReply *reply = post(path, {{"meta", buildMeta(clientOs, clientOsVersion, clientApp, clientAppVersion,
                                                          transport, bleRssi)},
                                       {"request", buildRequest(nonce, aad, ciphertext, tag)}});
    m_notificationReply = reply;
    connect(reply, &QNetworkReply::finished, this, &ProtectedOperationsService::onNotificationReplyFinished);
    return reply;
}

void ProtectedOperationsService::onAuthorizationReplyFinished()
{
    // The sender is the reply that finished, which may be older than the one now tracked.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const int httpStatus = httpStatusOf(reply);
    const QByteArray body = reply->readAll();
    SPDLOG_INFO("[POPS] Authorization response: HTTP {} from {}", httpStatus, reply->url().toString());
    // Deletion is deferred, so reading the reply's error and URL below stays valid.
    reply->deleteLater();
    if (m_authorizationReply == reply)
        m_authorizationReply = nullptr;
    // A body cut at its size limit is a failure even with no transfer error; the HTTP status goes
    // along, 0 when none came.
    if (reply->error() != QNetworkReply::NoError || vaxon::web::answerTooLarge(reply)) {
        SPDLOG_ERROR("[POPS] Authorization request failed: {} (HTTP {})", popsFailureText(reply), httpStatus);
        emit authorizationFailed(popsFailureText(reply), httpStatus);
        return;
    }
    // Only a JSON body with a status member reaches the success signal, and its status may still
    // be false.
    const auto parsed = parseAuthorizationAnswer(body);
    if (const auto *failure = std::get_if<QString>(&parsed)) {
        emit authorizationFailed(*failure, httpStatus);
        return;
    }
    const auto &answer = std::get<AuthorizationAnswer>(parsed);
    SPDLOG_INFO("[POPS] Authorization response parsed: status={}, nonce size={} bytes, ciphertext size={} bytes, tag "
                "size={} bytes",
                answer.status, answer.nonce.size(), answer.ciphertext.size(), answer.tag.size());
    // nonce, aad, ciphertext and tag are decoded from base64 and are empty when absent or not
    // strings.
    emit authorizationComplete(answer.status, answer.nonce, answer.aad, answer.ciphertext, answer.tag);
}

void ProtectedOperationsService::onNotificationReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const int httpStatus = httpStatusOf(reply);
    // The body is read and dropped; only the outcome of the transfer matters for a notification.
    reply->readAll();
    SPDLOG_INFO("[POPS] Lifecycle notification response: HTTP {} from {}", httpStatus, reply->url().toString());
    reply->deleteLater();
    if (m_notificationReply == reply)
        m_notificationReply = nullptr;
    // notificationFailed carries only the text, not the HTTP status.
    if (reply->error() != QNetworkReply::NoError || vaxon::web::answerTooLarge(reply)) {
        SPDLOG_WARN("[POPS] Lifecycle notification failed: {} (HTTP {})", popsFailureText(reply), httpStatus);
        emit notificationFailed(popsFailureText(reply));
        return;
    }
    SPDLOG_INFO("[POPS] Lifecycle notification sent successfully (HTTP {})", httpStatus);
    emit notificationSent();
}
