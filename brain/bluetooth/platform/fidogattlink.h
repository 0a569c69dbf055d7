#pragma once

// The GATT client of the passkey link: a remote device by its Bluetooth
// address with its connection status, a session that keeps the connection
// up, services and characteristics asked for with a cache mode, reads,
// writes with and without response, the notification switch and the value
// changes. Shaped after what the passkey link calls and no wider.
//
// Every operation completes through its handler, and status and value
// changes arrive through registered handlers. Handlers may run on any thread
// (on Windows they run on the runtime's worker threads): a caller only stores
// the result there and hands everything else to its own thread.

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

namespace vaxon::platform {

enum class GattCommunicationStatus
{
    Success = 0,
    Unreachable = 1,
    ProtocolError = 2,
    AccessDenied = 3,
};

enum class BluetoothConnectionStatus
{
    Disconnected = 0,
    Connected = 1,
};

enum class GattCacheMode
{
    Cached,
    Uncached,
};

enum class DeviceAccessStatus
{
    Unspecified = 0,
    Allowed = 1,
    DeniedByUser = 2,
    DeniedBySystem = 3,
};

enum class GattWriteOption
{
    WriteWithResponse,
    WriteWithoutResponse,
};

class FidoGattCharacteristic
{
public:
    using ValueHandler = std::function<void(const QByteArray &value)>;
    using StatusHandler = std::function<void(GattCommunicationStatus status)>;
    using ReadHandler = std::function<void(GattCommunicationStatus status, const QByteArray &value)>;

    virtual ~FidoGattCharacteristic() = default;
    virtual QBluetoothUuid uuid() const = 0;
    // Asks for an encrypted link before the characteristic is used; false
    // when the platform refused.
    virtual bool requireEncryption() = 0;
    virtual void readValue(GattCacheMode mode, ReadHandler done) = 0;
    virtual void writeValue(const QByteArray &value, GattWriteOption option, StatusHandler done) = 0;
    // Writes "notify" to the client characteristic configuration.
    virtual void enableNotifications(StatusHandler done) = 0;
    // Registers a handler of value changes; the token removes it.
    virtual quint64 addValueChangedHandler(ValueHandler handler) = 0;
    virtual void removeValueChangedHandler(quint64 token) = 0;
};
using FidoGattCharacteristicPtr = std::shared_ptr<FidoGattCharacteristic>;

class FidoGattService
{
public:
    using CharacteristicsHandler
        = std::function<void(GattCommunicationStatus status, const QList<FidoGattCharacteristicPtr> &characteristics)>;

    virtual ~FidoGattService() = default;
    virtual QBluetoothUuid uuid() const = 0;
    // Every characteristic of the service in one request.
    virtual void getCharacteristics(GattCacheMode mode, CharacteristicsHandler done) = 0;
};
using FidoGattServicePtr = std::shared_ptr<FidoGattService>;

class FidoGattDevice
{
public:
    using StatusHandler = std::function<void(BluetoothConnectionStatus status)>;
    using ServicesHandler
        = std::function<void(GattCommunicationStatus status, const QList<FidoGattServicePtr> &services)>;
    using SessionHandler = std::function<void(bool opened)>;
    using AccessHandler = std::function<void(DeviceAccessStatus status)>;

    virtual ~FidoGattDevice() = default;
    virtual quint64 address() const = 0;
    virtual BluetoothConnectionStatus connectionStatus() const = 0;
    virtual quint64 addConnectionStatusHandler(StatusHandler handler) = 0;
    virtual void removeConnectionStatusHandler(quint64 token) = 0;
    // A session that asks the system to connect and to keep the connection.
    virtual void openSession(SessionHandler done) = 0;
    virtual void getGattServices(GattCacheMode mode, ServicesHandler done) = 0;
    virtual void getGattServicesForUuid(const QBluetoothUuid &uuid, GattCacheMode mode, ServicesHandler done) = 0;
    virtual void requestAccess(AccessHandler done) = 0;
    // Drops the connection; no handler is called afterwards.
    virtual void close() = 0;
};
using FidoGattDevicePtr = std::shared_ptr<FidoGattDevice>;

// Opens devices by address through the process-wide factory.
class FidoGattLink
{
public:
    using DeviceHandler = std::function<void(FidoGattDevicePtr device)>;
    using Factory = std::function<void(quint64 address, DeviceHandler done)>;

    // The device object for the address (null when the platform has none).
    static void fromBluetoothAddress(quint64 address, DeviceHandler done);
    // Replaces the factory; an empty function restores the GATT central one.
    static void setFactory(Factory factory);
    static Factory centralFactory();
};

} // namespace vaxon::platform
