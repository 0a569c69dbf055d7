#pragma once

// The client of a ring's FIDO GATT service (0xFFFD): connects through the
// generic low-energy link, discovers the Control Point, Status and Control
// Point Length characteristics, subscribes to Status, and carries whole FIDO
// messages both ways in the FIDO BLE framing (MSG 0x83 with a 2-byte length,
// then continuation fragments with a 7-bit SEQ). Everything it learns goes to
// one observer.

#include "bluetooth/fidoblereassembler.h"
#include "bluetooth/lowenergychannel.h"
#include "bluetooth/platform/gattcentral.h"
#include "sharedptrdeleterq.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class Advertisement;

class LowEnergyChannelU2FObserver
{
public:
    virtual ~LowEnergyChannelU2FObserver() { }
    virtual void deviceConnected() = 0;
    virtual void deviceDisconnected() = 0;
    virtual void deviceError(const QString &message) = 0;
    // One reassembled message, without the three header bytes.
    virtual void deviceFrameReceived(const QByteArray &message) = 0;
    virtual void deviceControlPointLengthChanged(int length) { Q_UNUSED(length); }
};

class LowEnergyChannelU2F : public QObject,
                            public std::enable_shared_from_this<LowEnergyChannelU2F>,
                            public LowEnergyChannelObserver
{
    Q_OBJECT
public:
    enum InternalState
    {
        Disconnected = 0,
        Connecting = 1,
        DiscoveringServices = 2,
        Connected = 3,
    };
    Q_ENUM(InternalState)

    static constexpr int kDiscoveryTimeoutMs = 20000;
    static constexpr int kWriteWithoutResponsePaceMs = 10;
    static constexpr int kMaxMessageSize = 65535;
    static constexpr int kMaxQueuedMessages = 64;
    static constexpr int kMinControlPointLength = 20;
    static constexpr int kMaxControlPointLength = 512;

    static QBluetoothUuid serviceUuid();
    static QBluetoothUuid controlPointUuid();
    static QBluetoothUuid statusUuid();
    static QBluetoothUuid controlPointLengthUuid();
    // The Control Point Length read big-endian over all bytes and clamped
    // into 20..512 (logged when clamped).
    static int controlPointLengthFrom(const QByteArray &value);

    LowEnergyChannelU2F();
    ~LowEnergyChannelU2F() override;

    // Starts a connection; the outcome reaches observer (never null).
    void connectToDevice(const Advertisement &advertisement, std::shared_ptr<LowEnergyChannelU2FObserver> observer);
    // Ends the connection at any time; the observer hears nothing.
    void disconnectFromDevice();
    // Sends one whole message; allowed in state Connected.
    void sendFrame(const QByteArray &message);

    InternalState state() const { return m_state; }
    std::optional<int> controlPointLength() const { return m_record.controlPointLength; }
    quint64 generation() const { return m_generation; }

    // LowEnergyChannelObserver
    void connectionComplete(Failure failure) override;
    void disconnectionComplete(Failure failure) override;

private:
    using Characteristic = vaxon::platform::GattCharacteristic;

    struct ConnectionRecord
    {
        std::shared_ptr<vaxon::platform::GattService> service;
        std::optional<Characteristic> controlPoint;
        std::optional<Characteristic> controlPointLengthCharacteristic;
        std::optional<Characteristic> status;
        std::optional<int> controlPointLength;
        bool transmitInProgress = false;
        bool awaitingWriteConfirmation = false;
        QByteArray transmitRemainder;
        QList<QByteArray> transmitQueue;
        quint8 nextSeq = 0;
        FidoBleReassembler reception;
    };

    void fido_stateChanged(QLowEnergyService::ServiceState state);
    void fido_servicesFound();
    void fido_characteristicRead(const Characteristic &characteristic, const QByteArray &value);
    void fido_characteristicChanged(const Characteristic &characteristic, const QByteArray &value);
    void fido_characteristicWritten(const Characteristic &characteristic, const QByteArray &value);
    void fido_characteristicWriteFailed();
    void discoveryTimedOut();
    void disconnectWithError(const QString &text);
    void sendCurrentDescriptorContinuation();
    void writeFragment(const QByteArray &fragment);
    void reset();
    void failConnection(const QString &text);
    std::shared_ptr<LowEnergyChannelU2FObserver> releaseObserver();
    bool isCurrent(quint64 generation, const char *what) const;

    InternalState m_state = Disconnected;
    std::shared_ptr<LowEnergyChannel> m_link;
    std::shared_ptr<LowEnergyChannelU2FObserver> m_observer;
    ConnectionRecord m_record;
    QTimer m_discoveryTimer;
    quint64 m_generation = 0;
};
