#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

// The client of the protected-operations service. It posts a ring's encrypted
// authorisation request to "authorize" and its lifecycle notifications to
// "notify", and hands the service's encrypted answer back; the blocks pass
// through as opaque bytes (Base64 in the JSON bodies).
class ProtectedOperationsService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *AuthorizePath = "/encrypted/aesGcm/authorize";
    static constexpr const char *NotifyPath = "/encrypted/aesGcm/notify";

    // What a parsed "authorize" answer holds.
    struct AuthorizationAnswer
    {
        bool status = false;
        QByteArray nonce;
        QByteArray aad;
        QByteArray ciphertext;
        QByteArray tag;
    };
    // The answer body read as the service's JSON; on failure the text for
    // authorizationFailed ("Invalid JSON response: ..." or "Invalid response format").
    static std::variant<QString, AuthorizationAnswer> parseAuthorizationAnswer(const QByteArray &body);

    ProtectedOperationsService(std::shared_ptr<QNetworkAccessManager> manager, QObject *parent = nullptr);
    ~ProtectedOperationsService() override;

    // The pending request, or null when it waits for the network.
    QNetworkReply *authorize(const QByteArray &nonce, const QByteArray &aad, const QByteArray &ciphertext,
                             const QByteArray &tag, const QString &clientOs, const QString &clientOsVersion,
                             const QString &clientApp, const QString &clientAppVersion, const QString &transport,
                             std::optional<int> bleRssi);
    QNetworkReply *notify(const QByteArray &nonce, const QByteArray &aad, const QByteArray &ciphertext,
                          const QByteArray &tag, const QString &clientOs, const QString &clientOsVersion,
                          const QString &clientApp, const QString &clientAppVersion, const QString &transport,
                          std::optional<int> bleRssi);

    // The service base extended by the endpoint path.
    static QUrl endpointUrl(const QString &path);
    static QJsonObject buildMeta(const QString &clientOs, const QString &clientOsVersion, const QString &clientApp,
                                 const QString &clientAppVersion, const QString &transport, std::optional<int> bleRssi);
    static QJsonObject buildRequest(const QByteArray &nonce, const QByteArray &aad, const QByteArray &ciphertext,
                                    const QByteArray &tag);

signals:
    void authorizationComplete(bool status, const QByteArray &nonce, const QByteArray &aad,
                               const QByteArray &ciphertext, const QByteArray &tag);
    void authorizationFailed(const QString &error, int httpStatusCode = 0);
    void notificationSent();
    void notificationFailed(const QString &error);

public slots:
    void onAuthorizationReplyFinished();
    void onNotificationReplyFinished();

private:
    QNetworkReply *post(const QString &path, const QJsonObject &body);

    std::shared_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_authorizationReply;
    QPointer<QNetworkReply> m_notificationReply;
};
