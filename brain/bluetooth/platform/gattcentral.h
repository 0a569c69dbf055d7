#pragma once

// The GATT central role as the Bluetooth links use it: one controller per
// connection to a remote device, and one service object per remote GATT
// service. Shaped after QLowEnergyController/QLowEnergyService and no wider,
// so the link logic above it is the same on Qt Bluetooth and on the virtual
// devices.

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QObject>
#include <QString>

#include <functional>

namespace vaxon::platform {

// A descriptor of a remote characteristic. Qt's descriptor type cannot be
// built outside Qt Bluetooth, so the interface carries its own value.
struct GattDescriptor
{
    QBluetoothUuid uuid;
    QString name;
    QBluetoothUuid characteristicUuid;

    bool isValid() const { return !uuid.isNull(); }
};

// A characteristic of a remote service with its properties and descriptors.
struct GattCharacteristic
{
    QBluetoothUuid uuid;
    QString name;
    QLowEnergyCharacteristic::PropertyTypes properties;
    QList<GattDescriptor> descriptors;

    bool isValid() const { return !uuid.isNull(); }
    // The descriptor with that UUID, or an invalid one.
    GattDescriptor descriptor(const QBluetoothUuid &descriptorUuid) const;
};

// One remote GATT service of a connected device.
class GattService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QBluetoothUuid serviceUuid() const = 0;
    virtual QLowEnergyService::ServiceState state() const = 0;
    // Full discovery of characteristics and descriptors; ends in
    // RemoteServiceDiscovered through stateChanged.
    virtual void discoverDetails() = 0;
    virtual QList<GattCharacteristic> characteristics() const = 0;
    virtual void readCharacteristic(const GattCharacteristic &characteristic) = 0;
    enum class WriteMode
    {
        // Paced by the caller; no confirmation comes back.
        WithoutResponse,
        // Confirmed by characteristicWritten once the device acknowledged it,
        // or refused through characteristicWriteFailed.
        WithResponse,
    };
    virtual void writeCharacteristic(const GattCharacteristic &characteristic, const QByteArray &value,
        WriteMode mode = WriteMode::WithoutResponse)
        = 0;
    virtual void writeDescriptor(const GattDescriptor &descriptor, const QByteArray &value) = 0;

signals:
    void stateChanged(QLowEnergyService::ServiceState newState);
    void characteristicRead(
        const vaxon::platform::GattCharacteristic &characteristic, const QByteArray &value);
    void characteristicWritten(
        const vaxon::platform::GattCharacteristic &characteristic, const QByteArray &value);
    void characteristicChanged(
        const vaxon::platform::GattCharacteristic &characteristic, const QByteArray &value);
    // A write with response that the device or the platform refused.
    void characteristicWriteFailed(
        const vaxon::platform::GattCharacteristic &characteristic, const QByteArray &value);
    void descriptorWritten(const vaxon::platform::GattDescriptor &descriptor, const QByteArray &value);
};

// The central side of one connection.
class GattCentral : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<GattCentral *(const QBluetoothDeviceInfo &device, QObject *parent)>;

    using QObject::QObject;

    virtual void setRemoteAddressType(QLowEnergyController::RemoteAddressType type) = 0;
    virtual void connectToDevice() = 0;
    virtual void discoverServices() = 0;
    // A service object for a discovered service, owned by parent; null when
    // the service was not discovered.
    virtual GattService *createServiceObject(const QBluetoothUuid &serviceUuid, QObject *parent) = 0;
    virtual void disconnectFromDevice() = 0;
    // The negotiated ATT MTU, or a negative value when the platform gives none.
    virtual int mtu() const = 0;
    virtual QString remoteName() const = 0;
    virtual QString errorString() const = 0;
    virtual QLowEnergyController::ControllerState state() const = 0;

    // A new central for the device, made by the process-wide factory (Qt
    // Bluetooth unless a simulated world was installed).
    static GattCentral *create(const QBluetoothDeviceInfo &device, QObject *parent);
    // Replaces the process-wide factory; an empty function restores Qt Bluetooth.
    static void setFactory(Factory factory);

signals:
    void connected();
    void errorOccurred(QLowEnergyController::Error error);
    void disconnected();
    void serviceDiscovered(const QBluetoothUuid &serviceUuid);
    void discoveryFinished();
    void mtuChanged(int mtu);
    void stateChanged(QLowEnergyController::ControllerState state);
};

} // namespace vaxon::platform

Q_DECLARE_METATYPE(vaxon::platform::GattCharacteristic)
Q_DECLARE_METATYPE(vaxon::platform::GattDescriptor)
