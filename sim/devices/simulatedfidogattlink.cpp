/*
 * Decorates the central FIDO GATT adapter so a test can record what the link asks for and hold
 * back or override outcomes. The constructor installs a FidoGattLink factory. The factory opens
 * the real device with openCentralFidoDevice and gives the link a Hooked wrapper. The wrapper
 * wraps each service list in HookedService objects, which in turn wrap each characteristic in
 * HookedCharacteristic. All the wrappers share one Hooks object through a shared_ptr, so settings
 * changed through hooks() also apply to later calls on devices that are already open. A shared
 * Devices record keeps the status handlers registered since the latest open, so reportStatus can
 * call them without the inner device changing state.
 */
#include "devices/simulatedfidogattlink.h"

#include "bluetooth/platform/gattcentralfidolink.h"

#include <map>

namespace vaxon::sim {

using namespace vaxon::platform;

namespace {

using HooksPtr = std::shared_ptr<SimulatedFidoGattLink::Hooks>;
using Operation = SimulatedFidoGattLink::Operation;

// A stalled operation drops its completion handler, so the caller waits forever.
bool stalled(const HooksPtr &hooks, Operation operation)
{
    return hooks->stalled.contains(operation);
}

class HookedCharacteristic final : public FidoGattCharacteristic
{
public:
    HookedCharacteristic(FidoGattCharacteristicPtr inner, HooksPtr hooks)
        : m_inner(std::move(inner))
        , m_hooks(std::move(hooks))
    {
    }
    QBluetoothUuid uuid() const override { return m_inner->uuid(); }
    bool requireEncryption() override { return m_inner->requireEncryption(); }
    void readValue(GattCacheMode mode, ReadHandler done) override
    {
        // A stalled read never reaches the inner characteristic and never calls done.
        if (!stalled(m_hooks, Operation::Read))
            m_inner->readValue(mode, std::move(done));
    }
    void writeValue(const QByteArray &value, GattWriteOption option, StatusHandler done) override
    {
        // Writes without response are recorded and always passed on; they are never stalled or
        // overridden.
        if (option == GattWriteOption::WriteWithoutResponse) {
            m_hooks->writesWithoutResponse << value;
            m_inner->writeValue(value, option, std::move(done));
            return;
        }
        // Recorded before the stall and status checks, so stalled and refused writes still show up
        // in writesWithResponse.
        m_hooks->writesWithResponse << value;
        if (stalled(m_hooks, Operation::InitWrite))
            return;
        // Read at call time. For example, setting it to a failure status makes the next write call
        // done with that status at once, without going through the inner characteristic.
        const GattCommunicationStatus forced = m_hooks->writeWithResponseStatus;
        if (forced != GattCommunicationStatus::Success) {
            // The ring never sees a refused write.
            done(forced);
            return;
        }
        m_inner->writeValue(value, option, std::move(done));
    }
    void enableNotifications(StatusHandler done) override
    {
        ++m_hooks->cccdWrites;
        m_inner->enableNotifications(std::move(done));
    }
    quint64 addValueChangedHandler(ValueHandler handler) override
    {
        return m_inner->addValueChangedHandler(std::move(handler));
    }
    void removeValueChangedHandler(quint64 token) override { m_inner->removeValueChangedHandler(token); }

private:
    FidoGattCharacteristicPtr m_inner;
    HooksPtr m_hooks;
};

class HookedService final : public FidoGattService
{
public:
    HookedService(FidoGattServicePtr inner, HooksPtr hooks)
        : m_inner(std::move(inner))
        , m_hooks(std::move(hooks))
    {
    }
    QBluetoothUuid uuid() const override { return m_inner->uuid(); }
    void getCharacteristics(GattCacheMode mode, CharacteristicsHandler done) override
    {
        // A stalled request drops done and never asks the inner service.
        if (stalled(m_hooks, Operation::Characteristics))
            return;
        // The lambda keeps its own copy of the shared pointer, so Hooks stays alive for the
        // callback even if this service is gone.
        HooksPtr hooks = m_hooks;
        // The status passes through unchanged. Each characteristic is wrapped, so two
        // characteristics arrive as two HookedCharacteristic objects that share the same hooks.
        m_inner->getCharacteristics(mode, [hooks, done](GattCommunicationStatus status, const auto &list) {
            QList<FidoGattCharacteristicPtr> wrapped;
            for (const FidoGattCharacteristicPtr &characteristic : list)
                wrapped << std::make_shared<HookedCharacteristic>(characteristic, hooks);
            done(status, wrapped);
        });
    }

private:
    FidoGattServicePtr m_inner;
    HooksPtr m_hooks;
};

} // namespace

// State shared between the link and every Hooked device it creates, held by shared_ptr so a device
// can outlive the link object.
struct SimulatedFidoGattLink::Devices
{
    class Hooked;
    // Set to each device the factory hands over. It is weak, so it does not keep that device
    // alive.
    std::weak_ptr<FidoGattDevice> newest;
    // Status handlers added through the hooked device, by token.
    std::map<quint64, FidoGattDevice::StatusHandler> injected;
};

class SimulatedFidoGattLink::Devices::Hooked final : public FidoGattDevice
{
public:
    Hooked(FidoGattDevicePtr inner, HooksPtr hooks, std::shared_ptr<Devices> devices)
        : m_inner(std::move(inner))
        , m_hooks(std::move(hooks))
        , m_devices(std::move(devices))
    {
    }
    quint64 address() const override { return m_inner->address(); }
    BluetoothConnectionStatus connectionStatus() const override { return m_inner->connectionStatus(); }
    quint64 addConnectionStatusHandler(StatusHandler handler) override
    {
        // The handler is registered with the real device, and a copy is kept under the same token.
        // reportStatus can then call it directly, and removal by token clears both.
        const quint64 token = m_inner->addConnectionStatusHandler(handler);
        m_devices->injected[token] = handler;
        return token;
    }
    void removeConnectionStatusHandler(quint64 token) override
    {
        m_devices->injected.erase(token);
        m_inner->removeConnectionStatusHandler(token);
    }
    void openSession(SessionHandler done) override
    {
        ++m_hooks->sessions;
        // Counted even when stalled, so sessions counts requests, not completed sessions.
        if (!stalled(m_hooks, Operation::Session))
            m_inner->openSession(std::move(done));
    }
    void getGattServices(GattCacheMode mode, ServicesHandler done) override
    {
        ++m_hooks->serviceRequests;
        // Both service queries add to the same serviceRequests counter but are stalled separately.
        if (!stalled(m_hooks, Operation::Services))
            m_inner->getGattServices(mode, wrap(std::move(done)));
    }
    void getGattServicesForUuid(const QBluetoothUuid &uuid, GattCacheMode mode, ServicesHandler done) override
    {
        ++m_hooks->serviceRequests;
        if (!stalled(m_hooks, Operation::ServicesForUuid))
            m_inner->getGattServicesForUuid(uuid, mode, wrap(std::move(done)));
    }
    void requestAccess(AccessHandler done) override
    {
        ++m_hooks->accessRequests;
        if (stalled(m_hooks, Operation::Access))
            return;
        // Read at call time. The inner request still runs, but its answer is thrown away and
        // replaced with this value.
        const DeviceAccessStatus access = m_hooks->access;
        m_inner->requestAccess([done, access](DeviceAccessStatus) { done(access); });
    }
    void close() override
    {
        ++m_hooks->closes;
        // Clears the injected handlers so a reportStatus after close calls nothing.
        m_devices->injected.clear();
        m_inner->close();
    }

private:
    // Wraps each service in the result in a HookedService that shares these hooks; the status
    // passes through unchanged.
    ServicesHandler wrap(ServicesHandler done)
    {
        HooksPtr hooks = m_hooks;
        return [hooks, done](GattCommunicationStatus status, const QList<FidoGattServicePtr> &services) {
            QList<FidoGattServicePtr> wrapped;
            for (const FidoGattServicePtr &service : services)
                wrapped << std::make_shared<HookedService>(service, hooks);
            done(status, wrapped);
        };
    }

    FidoGattDevicePtr m_inner;
    HooksPtr m_hooks;
    std::shared_ptr<Devices> m_devices;
};

SimulatedFidoGattLink::SimulatedFidoGattLink()
    : m_devices(std::make_shared<Devices>())
{
    // The factory captures shared_ptr copies rather than this, so it does not hold a pointer to
    // the link object.
    HooksPtr hooks = m_hooks;
    std::shared_ptr<Devices> devices = m_devices;
    FidoGattLink::setFactory([hooks, devices](quint64 address, FidoGattLink::DeviceHandler done) {
        // Counted before the stall check; a stalled open never calls done.
        ++hooks->devicesOpened;
        if (stalled(hooks, Operation::OpenDevice))
            return;
        openCentralFidoDevice(address, [hooks, devices, done](FidoGattDevicePtr device) {
            // A failed open reaches the link as nullptr with no wrapper and leaves the injected
            // handlers as they were.
            if (!device) {
                done(nullptr);
                return;
            }
            // Drops the handlers of earlier devices so reportStatus reaches only those registered
            // from now on.
            devices->injected.clear();
            auto hooked = std::make_shared<Devices::Hooked>(device, hooks, devices);
            devices->newest = hooked;
            if (!hooks->connectedAtOnce) {
                done(hooked);
                return;
            }
            // A device the system holds connected already: handed over once
            // its connection is up.
            auto token = std::make_shared<quint64>(0);
            *token = device->addConnectionStatusHandler([device, hooked, done, token](BluetoothConnectionStatus status) {
                if (status != BluetoothConnectionStatus::Connected || !*token)
                    return;
                // Zeroing the token before done keeps a re-entrant Connected from handing the
                // device over twice.
                device->removeConnectionStatusHandler(std::exchange(*token, 0));
                done(hooked);
            });
            // Opening a session is what brings the connection up here; its result is ignored, and
            // the status handler above does the handing over.
            device->openSession([](bool) {});
        });
    });
}

SimulatedFidoGattLink::~SimulatedFidoGattLink()
{
    FidoGattLink::setFactory({});
}

void SimulatedFidoGattLink::reportStatus(BluetoothConnectionStatus status)
{
    // Iterates over a copy so a handler that adds or removes status handlers does not disturb the
    // loop.
    const auto handlers = m_devices->injected;
    for (const auto &[token, handler] : handlers)
        handler(status);
}

} // namespace vaxon::sim
