#pragma once

// The device scan as the bootloader uploader uses it: Low Energy only, one
// deviceDiscovered per advertisement heard (with its services and
// manufacturer data), finished when the scan time is over, errorOccurred when
// the stack refuses. Shaped after QBluetoothDeviceDiscoveryAgent and no
// wider, so the same uploader runs on Qt Bluetooth and on the virtual radio.

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QObject>

#include <functional>

namespace vaxon::platform {

class DeviceDiscoveryAgent : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<DeviceDiscoveryAgent *(QObject *parent)>;
    using Error = QBluetoothDeviceDiscoveryAgent::Error;

    using QObject::QObject;

    // Starts a Low Energy scan; a running scan is left as it is.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // A new agent from the process-wide factory (Qt Bluetooth unless a
    // simulated world was installed).
    static DeviceDiscoveryAgent *create(QObject *parent);
    // Replaces the process-wide factory; an empty function restores Qt Bluetooth.
    static void setFactory(Factory factory);

signals:
    void deviceDiscovered(const QBluetoothDeviceInfo &info);
    void finished();
    void errorOccurred(QBluetoothDeviceDiscoveryAgent::Error error);
};

// The real scan on Qt Bluetooth (BlueZ).
class DeviceDiscoveryAgentQt : public DeviceDiscoveryAgent
{
    Q_OBJECT
public:
    explicit DeviceDiscoveryAgentQt(QObject *parent);

    void start() override;
    void stop() override;
    bool isActive() const override;

private:
    QBluetoothDeviceDiscoveryAgent *m_agent;
};

} // namespace vaxon::platform
