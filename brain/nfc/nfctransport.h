/*
 * Declares the NFC transport. Its state is one pending request and the bytes held back until the
 * authenticator answers the selection.
 */
#pragma once

// Carries FIDO requests to the ring held against an NFC reader: each request
// selects the authenticator first, then sends one CBOR or MSG message.

#include "controllers/fidotransport.h"
#include "nfc/nfctransportdevice.h"

#include <QPointer>

class NfcTransport : public FidoTransport
{
    Q_OBJECT

public:
    explicit NfcTransport(QObject *parent = nullptr);
    ~NfcTransport() override;

    NfcTransportDevice *device() const { return m_device.data(); }
    FidoCommandId pendingRequest() const { return m_pending; }

    void connectToTransport(const FidoCommandId &requestID) override;
    void disconnectFromTransport(const FidoCommandId &requestID) override;
    void sendCborFrame(FidoControllerSource::CborType type, const QByteArray &cbor,
                       const FidoCommandId &requestID) override;
    void sendAPDUFrame(const APDU &apdu, const FidoCommandId &requestID) override;
    bool isUsable() override { return m_device != nullptr; }
    void activate() override;
    void deactivate() override;
    bool supportsApdu() override { return true; }

private:
    void deviceAnswered(qlonglong requestId, NfcTransportDevice::ApduType type, uint16_t sw, const QByteArray &payload);
    void deviceFailed(qlonglong requestId, const QString &text);
    bool isPendingNumber(qlonglong requestId) const;
    void startExchange(const FidoCommandId &id, bool cbor, const QByteArray &bytes);

    // Invalid when idle. A valid id turns away frames for other requests until its answer, an
    // error or a disconnect clears it.
    FidoCommandId m_pending;
    // Guarded, so a reader deleted elsewhere reads as none, and each use checks it.
    QPointer<NfcTransportDevice> m_device;
    // Which buffer the Init answer releases.
    bool m_cborMode = false;
    // The frame held between a request and the answer to its Init message, one buffer per mode.
    QByteArray m_waitingCbor;
    QByteArray m_waitingMsg;
};
