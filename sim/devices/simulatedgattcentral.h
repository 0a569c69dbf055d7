/*
 * The central holds the server pointer and the services it handed out. Each service reaches the
 * server only through a QPointer back to its central, so a deleted central leaves its services
 * with no server rather than a dangling pointer.
 */
#pragma once

// The GATT central of the platform layer, played against the virtual devices
// in-process: every event reaches the link on a later turn of the event loop,
// in the order the Qt Bluetooth controller reports it.

#include "bluetooth/platform/gattcentral.h"

#include <QPointer>

namespace vaxon::sim {

class VirtualGattServer;
class SimulatedGattCentral;

// Built only by SimulatedGattCentral::createServiceObject for a UUID found in its latest
// discovery.
class SimulatedGattService : public platform::GattService
{
    Q_OBJECT
public:
    SimulatedGattService(SimulatedGattCentral *central, const QBluetoothUuid &serviceUuid, QObject *parent);

    QBluetoothUuid serviceUuid() const override { return m_serviceUuid; }
    QLowEnergyService::ServiceState state() const override { return m_state; }
    void discoverDetails() override;
    QList<platform::GattCharacteristic> characteristics() const override { return m_characteristics; }
    void readCharacteristic(const platform::GattCharacteristic &characteristic) override;
    void writeCharacteristic(const platform::GattCharacteristic &characteristic, const QByteArray &value,
        WriteMode mode = WriteMode::WithoutResponse) override;
    void writeDescriptor(const platform::GattDescriptor &descriptor, const QByteArray &value) override;

    // Called by the central.
    void invalidate();
    // Ignored unless discovered; the value goes to the stored characteristic with this UUID.
    void deliverNotification(const QBluetoothUuid &characteristicUuid, const QByteArray &value);

private:
    void setState(QLowEnergyService::ServiceState state);
    VirtualGattServer *server() const;

    // A QPointer, so the service can outlive its central; server() then returns null.
    QPointer<SimulatedGattCentral> m_central;
    QBluetoothUuid m_serviceUuid;
    // Starts in RemoteService because discoverDetails runs only from this state.
    QLowEnergyService::ServiceState m_state = QLowEnergyService::RemoteService;
    // Filled once discovery succeeds; it answers characteristics() and is used to match
    // notifications.
    QList<platform::GattCharacteristic> m_characteristics;
};

class SimulatedGattCentral : public platform::GattCentral
{
    Q_OBJECT
public:
    SimulatedGattCentral(const QBluetoothDeviceInfo &device, QObject *parent);
    ~SimulatedGattCentral() override;

    // A factory for GattCentral::setFactory; install() sets it process-wide.
    static platform::GattCentral::Factory factory();
    static void install();

    void setRemoteAddressType(QLowEnergyController::RemoteAddressType type) override;
    void connectToDevice() override;
    void discoverServices() override;
    platform::GattService *createServiceObject(const QBluetoothUuid &serviceUuid, QObject *parent) override;
    void disconnectFromDevice() override;
    int mtu() const override { return m_mtu; }
    QString remoteName() const override { return m_device.name(); }
    QString errorString() const override { return m_errorString; }
    QLowEnergyController::ControllerState state() const override { return m_state; }

    // May be non-null while the link is down; isLinkUp is the check that callers rely on.
    VirtualGattServer *server() const { return m_server; }
    bool isLinkUp() const;

private:
    void setState(QLowEnergyController::ControllerState state);
    void fail(QLowEnergyController::Error error);
    void attachServer();
    void detachServer();
    void onLinkLost(QLowEnergyController::Error error);
    void onNotified(
        const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid, const QByteArray &value);
    void finishDisconnect(bool wasConnected);

    QBluetoothDeviceInfo m_device;
    // A QPointer, so it becomes null if the virtual server is destroyed while attached.
    QPointer<VirtualGattServer> m_server;
    QLowEnergyController::ControllerState m_state = QLowEnergyController::UnconnectedState;
    // -1 until the MTU exchange reports a positive value, and set back to -1 on every disconnect
    // or link loss.
    int m_mtu = -1;
    QString m_errorString;
    // UUIDs from the latest discovery; createServiceObject accepts only these.
    QList<QBluetoothUuid> m_discovered;
    // Held weakly; the parent passed to createServiceObject owns each service.
    QList<QPointer<SimulatedGattService>> m_services;
};

} // namespace vaxon::sim
