#pragma once

#include "services/popscipher.h"

#include <QList>
#include <QSet>
#include <QString>

namespace vaxon::sim {

class LocalWebServices;
struct ReceivedRequest;
struct ServiceAnswer;

// The protected-operations service:
//   POST /api/pops/v1/encrypted/aesGcm/authorize
//   POST /api/pops/v1/encrypted/aesGcm/notify
// Body: {"meta": {...}, "request": {"nonce", "aad"?, "ciphertext", "tag"}}, the
// block's parts in Base64. It opens the ring's block with the shared key and
// answers an authorisation with {"status": true, "nonce", "aad", "ciphertext",
// "tag"} (the sealed grant) or {"status": false} for a refused operation. A
// body it cannot read, or a block that does not authenticate, gets 400.
class PopsService
{
public:
    static constexpr const char *BasePath = "/api/pops/v1";
    static constexpr const char *AuthorizePath = "/api/pops/v1/encrypted/aesGcm/authorize";
    static constexpr const char *NotifyPath = "/api/pops/v1/encrypted/aesGcm/notify";

    struct Authorization
    {
        QByteArray meta;      // the "meta" object, compact JSON
        PopsRequest request;  // what the ring asked for
        bool granted = false;
    };

    explicit PopsService(LocalWebServices &server, QByteArray key = PopsCipher::defaultKey());

    // Operations (ring package ids) the service refuses with status false.
    void denyPackage(quint32 package) { m_denied.insert(package); }
    void allowAll() { m_denied.clear(); }

    QList<Authorization> authorizations() const { return m_authorizations; }
    // Events of the lifecycle notifications that authenticated, in order.
    QStringList notifications() const { return m_notifications; }
    // Requests refused as unreadable or not authentic.
    int rejectedRequests() const { return m_rejected; }

private:
    ServiceAnswer authorize(const ReceivedRequest &request);
    ServiceAnswer notify(const ReceivedRequest &request);
    std::optional<QByteArray> openBody(const ReceivedRequest &request, QByteArray *meta);

    PopsCipher m_cipher;
    QSet<quint32> m_denied;
    QList<Authorization> m_authorizations;
    QStringList m_notifications;
    int m_rejected = 0;
};

} // namespace vaxon::sim
