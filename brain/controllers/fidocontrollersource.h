#pragma once

// What a FIDO request source offers the proxy controller: requests in CBOR or
// APDU form, aborts and session ends as signals, and the slots through which
// the controller answers.

#include "apdu.h"
#include "fidocommandid.h"

#include <QObject>

class FidoControllerSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool advertiseAPDU READ advertiseAPDU WRITE setAdvertiseAPDU NOTIFY advertiseAPDUChanged)

public:
    enum CborType {
        RawCBor = 65535,
        MakeCredential = 1,
        GetAssertion = 2,
    };
    Q_ENUM(CborType)

    explicit FidoControllerSource(QObject *parent = nullptr);
    ~FidoControllerSource() override;

    // Whether the transport that the proxy mode gives this source takes APDUs.
    bool advertiseAPDU() const { return m_advertiseAPDU; }
    void setAdvertiseAPDU(bool advertise);

signals:
    void requestReceived(FidoControllerSource::CborType cborType, QByteArray requestCbor, FidoCommandId requestID);
    void apduReceived(APDU apdu, FidoCommandId requestID);
    void requestAborted(FidoCommandId requestID);
    void sessionFinished(FidoCommandId sessionCommandId);
    void advertiseAPDUChanged();

public slots:
    virtual void replyToRequest(QByteArray responseCbor, FidoCommandId requestID) = 0;
    // `errorMessage` is translated and meant for the user.
    virtual void requestFailed(QString errorMessage, FidoCommandId requestID) = 0;
    virtual void writeApduReply(QByteArray reply, FidoCommandId requestID) = 0;
    // The proxy mode now uses this kind of source.
    virtual void start() = 0;
    // The proxy mode no longer uses this kind of source.
    virtual void stop() = 0;

private:
    bool m_advertiseAPDU = false;
};
