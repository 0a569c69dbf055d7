#pragma once

#include "protocol/responsehandlers.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class App;
class ProtectedOperationsService;
class RingConnector;
namespace vaxon {
class Ring;
}

class ProtectedOperationsController;

// The executor a connector holds (weakly) for package 29: it forwards to the
// relay while the relay lives and does nothing after.
class ProtectedOperationsResponseHandlerProxy
    : public dravik::protocol::ProtectedOperationsResponseHandler::CallbackExecutor,
      public std::enable_shared_from_this<ProtectedOperationsResponseHandlerProxy>
{
public:
    explicit ProtectedOperationsResponseHandlerProxy(QPointer<ProtectedOperationsController> relay);

    void executeSendAesGcmEncryptedRequestCallback(const std::array<uint8_t, 12> &nonce,
                                                   const std::optional<std::vector<uint8_t>> &aad,
                                                   const std::vector<uint8_t> &ciphertext,
                                                   const std::array<uint8_t, 16> &tag) override;

private:
    QPointer<ProtectedOperationsController> m_relay;
};

// Relays one ring's protected operations: the ring's encrypted authorisation
// request goes to the service's "authorize" endpoint and a grant goes back to
// the ring; encrypted lifecycle notifications found in any answer of the
// connector go to "notify". The blocks are never opened here.
//
// A grant goes out only through a connector of the relay's own ring, and only
// when its nonce and tag have their exact sizes and the rest fits the ring's
// fields: anything else would reach the ring altered or reach the wrong ring.
class ProtectedOperationsController : public QObject,
                                      public dravik::protocol::ProtectedOperationsResponseHandler::CallbackExecutor
{
    Q_OBJECT
public:
    static constexpr int NonceSize = 12;
    static constexpr int TagSize = 16;
    static constexpr int MaxAadSize = 32;
    static constexpr int MaxCiphertextSize = 256;
    static constexpr int ResponseProcedureId = 1;
    static constexpr int ResponseTimeoutSeconds = 60;

    ProtectedOperationsController(vaxon::Ring &ring, App &app, QObject *parent = nullptr);
    ~ProtectedOperationsController() override;

    void registerWithConnector(std::shared_ptr<RingConnector> connector);
    void unregisterFromConnector();

    void executeSendAesGcmEncryptedRequestCallback(const std::array<uint8_t, 12> &nonce,
                                                   const std::optional<std::vector<uint8_t>> &aad,
                                                   const std::vector<uint8_t> &payload,
                                                   const std::array<uint8_t, 16> &tag) override;

    void sendEncryptedResponseToDevice(const QByteArray &nonce, const QByteArray &aad, const QByteArray &ciphertext,
                                       const QByteArray &tag);
    void processResponseForLifecycleEvent(const QByteArray &response);
    void sendLifecycleNotification(const QByteArray &nonce, const QByteArray &aad, const QByteArray &ciphertext,
                                   const QByteArray &tag);

    // Why a grant cannot go to the ring as it is, or nothing when it can.
    static std::optional<QString> grantProblem(const QByteArray &nonce, const QByteArray &aad,
                                               const QByteArray &ciphertext, const QByteArray &tag);

    std::shared_ptr<RingConnector> connector() const { return m_connector; }
    ProtectedOperationsService *service() const { return m_service.get(); }

public slots:
    void onAuthorizationComplete(bool status, const QByteArray &nonce, const QByteArray &aad,
                                 const QByteArray &ciphertext, const QByteArray &tag);
    void onAuthorizationFailed(const QString &error, int httpStatusCode);
    void onNotificationSent();
    void onNotificationFailed(const QString &error);

signals:
    void authorizationFailed(const QString &error, int httpStatusCode, bool authorizationDenied);
    void lifecycleEventSent();
    void lifecycleEventFailed(const QString &error);

private:
    std::optional<int> lastAdvertisementRssi() const;

    vaxon::Ring &m_ring;
    App &m_app;
    std::shared_ptr<ProtectedOperationsService> m_service;
    std::shared_ptr<RingConnector> m_connector;
    std::shared_ptr<ProtectedOperationsResponseHandlerProxy> m_executorProxy;
    QMetaObject::Connection m_responseConnection;
};
