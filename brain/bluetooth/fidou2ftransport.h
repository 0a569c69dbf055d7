#pragma once

// The transport of the proxy modes that reach the ring over its standard FIDO
// GATT service: finds the paired ring through the background scan by its
// bonded name, connects the FIDO-over-BLE channel, keeps the link while
// requests follow each other and drops it after 5 seconds without one. CBOR
// requests only.

#include "bluetooth/lowenergychannelu2f.h"
#include "controllers/fidotransport.h"

#include <QTimer>

#include <memory>

class ConnectorRing;

class App;
class BackgroundBluetoothScan;
class BluetoothStateMonitor;
namespace vaxon {
class Ring;
}

class FidoU2FTransport : public FidoTransport,
                         public LowEnergyChannelU2FObserver,
                         public std::enable_shared_from_this<FidoU2FTransport>
{
    Q_OBJECT
public:
    enum State
    {
        Disconnected = 0,
        Searching = 1,
        ScanningFinishing = 2,
        Connecting = 3,
        Connected = 4,
        ResponseWait = 5,
    };
    Q_ENUM(State)

    static constexpr int kIdleTimeoutMs = 5000;
    static constexpr int kLookupTimeoutMs = 30000;

    // Made through create(): the transport must be owned by a shared pointer.
    static std::shared_ptr<FidoU2FTransport> create(App &application, vaxon::Ring &ring);
    ~FidoU2FTransport() override;

    void connectToTransport(const FidoCommandId &requestID) override;
    void disconnectFromTransport(const FidoCommandId &requestID) override;
    void sendCborFrame(
        FidoControllerSource::CborType type, const QByteArray &cbor, const FidoCommandId &requestID) override;
    void sendAPDUFrame(const APDU &apdu, const FidoCommandId &requestID) override;
    bool isUsable() override;
    void activate() override { }
    void deactivate() override { }
    bool supportsApdu() override { return false; }

    State state() const { return m_state; }

    // LowEnergyChannelU2FObserver
    void deviceConnected() override;
    void deviceDisconnected() override;
    void deviceError(const QString &message) override;
    void deviceFrameReceived(const QByteArray &message) override;

private:
    // The channel's observer while a link is up: it forwards to the transport
    // through a weak pointer, so a link that is still up when the controller
    // lets the transport go does not keep it alive (channel and transport
    // would otherwise own each other).
    class ChannelObserver;

    FidoU2FTransport(App &application, vaxon::Ring &ring);

    void pairStateChanged();
    void bluetoothOnStateChanged();
    void advertisementFound(const Advertisement &advertisement);
    void deviceIdleTimeout();
    void deviceLookupTimeout();
    void completePendingRequestWithError(const QString &text);

    App &m_application;
    vaxon::Ring &m_ring;
    // The ring the transport searches for: the user's active paired ring.
    std::shared_ptr<ConnectorRing> m_userRing;
    std::shared_ptr<LowEnergyChannelU2F> m_channel;
    BluetoothStateMonitor *m_stateMonitor = nullptr;
    BackgroundBluetoothScan *m_scan = nullptr;
    FidoCommandId m_pending;
    State m_state = Disconnected;
    bool m_paired = false;
    QTimer m_idleTimer;
    QTimer m_lookupTimer;
};
