#pragma once

// Hands the messages of the ring's FIDO GATT service to the ring's CTAP
// authenticator, and its activity back as KEEPALIVE statuses.

#include "devices/virtualauthenticator.h"
#include "devices/virtualfidoservice.h"

#include <QPointer>

namespace vaxon::sim {

class FidoAuthenticatorHandler : public QObject, public FidoMessageHandler
{
    Q_OBJECT
public:
    FidoAuthenticatorHandler(VirtualAuthenticator *authenticator, QObject *parent = nullptr);

    void handleFidoMessage(const QByteArray &message, Answer answer, KeepAlive keepAlive) override;
    void fidoLinkLost() override;

private:
    QPointer<VirtualAuthenticator> m_authenticator;
    KeepAlive m_keepAlive;
    quint64 m_request = 0;
};

} // namespace vaxon::sim
