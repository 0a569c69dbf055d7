#pragma once

#include <QBindable>
#include <QBluetoothAddress>
#include <QObject>
#include <QPointer>

#include <functional>

#include "advertisement.h"
#include "bluetooth/channel.h"
#include "connection.h"
#include "error.h"
#include "response.h"

class Scanner;
class Command;
class DeviceImpl;
class Codec;

namespace vaxon {

class DeviceObserver;

// The connection object of one ring: switches its Bluetooth side on and off,
// looks for its advertisements through the shared scanner, connects over the
// shared channel through its own codec, executes commands and reports to one
// observer.
class Device : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Connection connection READ connection NOTIFY property_connectionChanged)
    Q_PROPERTY(int mtu READ mtu BINDABLE bindableMtu)

public:
    enum PowerState {
        Off = 0,
        PoweringOn = 1,
        On = 2,
        PoweringOff = 3,
        Fail = 4,
    };
    Q_ENUM(PowerState)

    // Why a device stops reporting to its observer while that observer's
    // flow may still be running.
    enum ReleaseReason {
        TakenOver = 0, // another flow became the observer
        Removed = 1,   // the device left the registry
    };
    Q_ENUM(ReleaseReason)

    using RevisionCallback = std::function<void(const QByteArray &)>;

    Device(Scanner &scanner, Channel &channel);
    ~Device() override;

    virtual void clearUnpairedData() {}

    void powerOn();
    void powerOff();
    void connect(const Advertisement &advertisement, vaxon::VaxonServiceClass serviceClass);
    void disconnect(int reconnectInterval);
    void execute(Command command);
    Connection connection() const;
    int mtu() const;
    QBindable<int> bindableMtu();
    PowerState powerState() const;
    void removeBluetoothPairing(const QBluetoothAddress &address, std::function<void()> done);

    // One observer at a time: a previous, different observer is told that it
    // was taken over once the new one is in place, so that its flow ends
    // instead of waiting for reports that no longer reach it.
    template<typename Observer>
    void setDeviceObserver(Observer *observer)
    {
        static_assert(std::is_base_of_v<QObject, Observer> && std::is_base_of_v<DeviceObserver, Observer>);
        DeviceObserver *previous = this->observer();
        const QPointer<QObject> previousObject = m_observer;
        m_observer = observer;
        m_toObserver = [](QObject *object) -> DeviceObserver * {
            return static_cast<DeviceObserver *>(static_cast<Observer *>(object));
        };
        if (previous && previousObject && previousObject.data() != observer)
            notifyReleased(previous, TakenOver);
    }
    void clearDeviceObserver();
    // Whether `object` is the observer the device reports to now.
    bool isObservedBy(const QObject *object) const { return object && m_observer.data() == object; }
    // Tells the current observer that the device goes away, then clears it.
    void releaseDeviceObserver(ReleaseReason reason);

    // Reports to the observer; each looks the observer up anew.
    void notify_powerStateChanged(PowerState state);
    void notify_connectionChanged(const Connection &connection);
    void notify_error(const Error &error);
    void notify_advertise(const Advertisement &advertisement);
    void notify_response(const Response &response);

signals:
    void property_connectionChanged();

protected:
    // The device model receives the Device Information strings through these.
    void setSoftwareRevisionCallback(RevisionCallback callback);
    void setFirmwareRevisionCallback(RevisionCallback callback);
    void setSerialNumberCallback(RevisionCallback callback);
    // The device's codec, for the device model and for tests that move its clock.
    Codec &codec();

private:
    DeviceObserver *observer() const;
    static void notifyReleased(DeviceObserver *observer, ReleaseReason reason);

    Scanner *m_scanner;
    Channel *m_channel;
    DeviceImpl *m_impl;
    QPointer<QObject> m_observer;
    DeviceObserver *(*m_toObserver)(QObject *) = nullptr;
};

// Whoever follows a device: the active ring connector.
class DeviceObserver
{
public:
    virtual ~DeviceObserver() {}
    virtual void device_powerStateChanged(vaxon::Device::PowerState state) = 0;
    virtual void device_connectionChanged(const Connection &connection) = 0;
    virtual void device_error(const Error &error) = 0;
    virtual void device_advertise(const Advertisement &advertisement) = 0;
    virtual void device_response(const Response &response) = 0;
    // The device no longer reports to this observer (see Device::ReleaseReason).
    virtual void device_released(vaxon::Device::ReleaseReason) {}
};

} // namespace vaxon
