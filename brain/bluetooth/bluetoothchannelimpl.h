#pragma once

// The state and steps of the GATT link behind BluetoothChannel: connection,
// service discovery, Device Information with the protocol-version check,
// operating-system pairing through the observer, notifications and MTU; then
// the framed, chunked data path. Every step runs on its own turn of the GUI
// thread's event loop; the attempt sequence and the errored controller guard
// against late events.

#include "asynccommanddispatcher.h"
#include "bluetooth/channel.h"
#include "bluetooth/framing.h"
#include "bluetooth/platform/gattcentral.h"
#include "semanticversion.h"

#include <QBluetoothUuid>
#include <QPointer>
#include <QProperty>
#include <QTimer>

#include <optional>

class BluetoothChannelImpl : public QObject
{
    Q_OBJECT
public:
    explicit BluetoothChannelImpl(Channel *owner);
    ~BluetoothChannelImpl() override;

    void open(vaxon::Address address, vaxon::VaxonServiceClass serviceClass);
    void write(const QByteArray &data);
    void close();

    // Bounds service discovery through the enabling of notifications (not
    // counting the wait for the pairing answer).
    static constexpr int kDiscoveryTimeoutMs = 30000;

private slots:
    void bleControllerConnected();
    void bleControllerError(QLowEnergyController::Error error);
    void bleControllerDisconnected();
    void bleServiceDiscovered(const QBluetoothUuid &serviceUuid);
    void bleControllerDiscoveryFinished();
    void bleControllerStateChanged(QLowEnergyController::ControllerState state);
    void bleMtuChanged(int mtu);
    void serviceDetailsDiscovered(QLowEnergyService::ServiceState newState);
    void onCharacteristicWritten(
        const vaxon::platform::GattCharacteristic &characteristic, const QByteArray &value);
    void onCharacteristicChanged(
        const vaxon::platform::GattCharacteristic &characteristic, const QByteArray &value);
    void onDescriptorWritten(const vaxon::platform::GattDescriptor &descriptor, const QByteArray &value);
    void bluetoothStateChanged();

private:
    void _connect();
    void _write(QByteArray data);
    void _cleanup(const Error &error);
    void reconnectOrErrorOut(const Error &error, bool reconnectAllowed);
    bool decideReconnect();
    void informationDetailsDiscovered(QLowEnergyService::ServiceState newState);
    void onInformationRead(
        const vaxon::platform::GattCharacteristic &characteristic, const QByteArray &value);
    void pairingFinished(const std::optional<Error> &result, quint64 capturedSequence,
        const QPointer<vaxon::platform::GattCentral> &capturedController,
        const QPointer<vaxon::platform::GattService> &capturedRingService);
    void onConnectionTimeout();
    void onDiscoveryTimeout();
    void setChunkSizeFromMtu(int mtu, bool duringOpen);
    IChannelObserver *observer() const;
    QBluetoothUuid serviceUuidFor(vaxon::VaxonServiceClass serviceClass, bool characteristic) const;
    void discardService(vaxon::platform::GattService *&service);
    void watchBluetoothState();
    void withdrawPairingQuestion();

    bool m_openPending = false;
    // The pairing asked for this link has not been answered yet.
    bool m_pairingAsked = false;
    AsyncCommandDispatcher m_deferred;
    bool m_reportFailureAsOpened = false;
    Channel *m_owner;
    vaxon::platform::GattCentral *m_pController = nullptr;
    vaxon::platform::GattService *m_ringService = nullptr;
    vaxon::platform::GattService *m_informationService = nullptr;
    vaxon::platform::GattCharacteristic m_ringCharacteristic;
    QProperty<vaxon::SemanticVersion> m_protocolVersion;
    quint64 m_informationReadsDone = 0;
    vaxon::framing::ResponseAssembler m_receiveBuffer;
    int m_reconnectCount = 0;
    bool m_reconnecting = false;
    QProperty<int> m_chunkSize { 200 };
    QProperty<QBluetoothUuid> m_serviceUuid;
    QProperty<QBluetoothUuid> m_characteristicUuid;
    quint64 m_recoveryBytesInWindow = 0;
    QTimer m_windowTimer;
    QTimer m_connectionTimer;
    QPointer<vaxon::platform::GattCentral> m_erroredController;
    quint64 m_sequence = 0;
    vaxon::Address m_address;
    std::optional<Error> m_storedError;
    // Not in the original field list: ends an attempt that stalls after the
    // connection, before notifications are enabled.
    QTimer m_discoveryTimer;
    // The state manager whose power-off this channel watches; a channel made
    // before the manager exists starts watching at its first open.
    QPointer<QObject> m_watchedStateManager;
};
