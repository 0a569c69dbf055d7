#pragma once

// What a FIDO transport offers the proxy controller: reaching the
// authenticator for one request, sending it, and the answers and failures as
// signals carrying the request's identifier.

#include "apdu.h"
#include "fidocommandid.h"
#include "fidocontrollersource.h"

#include <QObject>

class FidoTransport : public QObject
{
    Q_OBJECT

public:
    explicit FidoTransport(QObject *parent = nullptr);
    ~FidoTransport() override;

    // Reach the authenticator; answered by transportConnected or
    // transportError for the same identifier, possibly inside the call.
    virtual void connectToTransport(const FidoCommandId &requestID) = 0;
    // The source aborted the request: forget it.
    virtual void disconnectFromTransport(const FidoCommandId &requestID) = 0;
    virtual void sendCborFrame(FidoControllerSource::CborType type, const QByteArray &cbor,
                               const FidoCommandId &requestID) = 0;
    virtual void sendAPDUFrame(const APDU &apdu, const FidoCommandId &requestID) = 0;
    virtual bool isUsable() = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual bool supportsApdu() { return false; }

signals:
    void transportConnected(FidoCommandId requestID);
    void transportDisconnected(FidoCommandId requestID);
    // `errorMessage` is translated and meant for the user.
    void transportError(FidoCommandId requestID, QString errorMessage);
    // The CTAP status byte and the CBOR answer, as the authenticator sent them.
    void cborResponseReceived(FidoCommandId requestID, QByteArray cbor);
    // The response data and status word, as the authenticator sent them.
    void apduResponseReceived(FidoCommandId requestID, QByteArray apdu);
};
