#pragma once

// One Bluetooth LE central connection for the FIDO transports: connects,
// discovers the device's services, tells one observer when the connection is
// complete or has ended, hands out service objects, and queues one follow-up
// connection while a disconnection is still running.

#include "bluetooth/platform/gattcentral.h"
#include "error.h"

#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

class Advertisement;

class LowEnergyChannelObserver
{
public:
    using Failure = std::optional<std::pair<Error, QLowEnergyController::Error>>;

    virtual ~LowEnergyChannelObserver() { }
    // Empty when connected with services discovered; otherwise the failure.
    virtual void connectionComplete(Failure failure) = 0;
    // Empty when the device went away; otherwise the error that ended a
    // complete connection.
    virtual void disconnectionComplete(Failure failure) = 0;
};

class LowEnergyChannel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ChannelState channelState READ channelState NOTIFY channelStateChanged)
    Q_PROPERTY(int mtu READ mtu NOTIFY mtuChanged)
public:
    enum ChannelState : int
    {
        Disconnected = 0,
        DisconnectPending = 1,
        Connecting = 2,
        DiscoveringServices = 3,
        Connected = 4,
    };
    Q_ENUM(ChannelState)

    static constexpr int kEstablishTimeoutMs = 40000;

    explicit LowEnergyChannel(QObject *parent = nullptr);
    ~LowEnergyChannel() override;

    void connectToDevice(
        const QBluetoothDeviceInfo &device, std::weak_ptr<LowEnergyChannelObserver> observer);
    void connectToDevice(
        const Advertisement &advertisement, std::weak_ptr<LowEnergyChannelObserver> observer);
    void disconnectFromDevice();
    // A service object of the connected device, owned by parent; null when
    // not connected.
    vaxon::platform::GattService *createServiceObject(const QBluetoothUuid &serviceUuid, QObject *parent);
    QSet<QBluetoothUuid> discoveredServices() const { return m_discoveredServices; }

    int mtu() const { return m_mtu; }
    ChannelState channelState() const { return m_channelState; }

signals:
    void channelStateChanged(LowEnergyChannel::ChannelState state = Disconnected);
    void mtuChanged(int mtu);

private slots:
    void _p_channelConnected();
    void _p_mtuChanged(int mtu);
    void _p_errorOccurred(QLowEnergyController::Error error);
    void _p_channelDisconnected();
    void _p_serviceDiscovered(const QBluetoothUuid &serviceUuid);
    void _p_discoveryFinished();
    void _p_establishTimeout();

private:
    void setChannelState(ChannelState state);
    void finalise();
    void releaseController(vaxon::platform::GattCentral *controller);

    vaxon::platform::GattCentral *m_controller = nullptr;
    ChannelState m_channelState = Disconnected;
    std::weak_ptr<LowEnergyChannelObserver> m_observer;
    int m_mtu = -1;
    std::optional<QBluetoothDeviceInfo> m_pendingDevice;
    QSet<QBluetoothUuid> m_discoveredServices;
    QTimer m_establishTimer;
};
