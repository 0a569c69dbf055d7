#pragma once

// An NFC reader as the NFC transport drives it: it selects the authenticator
// on the card interface and exchanges CBOR and U2F messages with it. The
// platform supplies the reader through a factory; where it has none, the
// factory is empty and the transport has no device.

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

class NfcTransportDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ReaderState readerState READ readerState NOTIFY readerStateChanged)

public:
    enum ReaderState {
        ReaderDisconnected = 0,
        RequestingPermissions = 1,
        ConnectingToReader = 2,
        ReaderConnected = 3,
        WaitingForDevice = 4,
        DeviceFound = 5,
        DisconnectingReader = 6,
    };
    Q_ENUM(ReaderState)

    enum ApduType {
        Init = 0,
        Cbor = 1,
        Msg = 2,
    };
    Q_ENUM(ApduType)

    using Factory = std::function<NfcTransportDevice *(QObject *parent)>;

    explicit NfcTransportDevice(QObject *parent = nullptr);
    ~NfcTransportDevice() override;

    // The platform's reader factory; an empty one (the default) means no reader.
    static void setFactory(Factory factory);
    static NfcTransportDevice *create(QObject *parent);

    ReaderState readerState() const { return m_readerState; }

    // The reader's own name for logs; the transport does not call it.
    virtual QString readerName() const = 0;
    // One message: no payload for Init.
    virtual void sendApdu(qlonglong requestId, NfcTransportDevice::ApduType type, std::optional<QByteArray> payload) = 0;
    virtual void activateReader() = 0;
    virtual void deactivateReader() = 0;
    virtual bool isReaderReady() const = 0;

signals:
    void readerStateChanged(NfcTransportDevice::ReaderState newState);
    void apduResponseReceived(qlonglong requestId, NfcTransportDevice::ApduType type, uint16_t sw, QByteArray payload);
    void errorOccured(qlonglong requestId, QString errorMessage);

protected:
    void setReaderState(ReaderState state);

private:
    ReaderState m_readerState = ReaderDisconnected;
};
