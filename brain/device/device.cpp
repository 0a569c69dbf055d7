/*
 * Forwards a ring's operations to a DeviceImpl it owns and routes reports to one observer. The
 * observer is held as a QPointer plus a cast function captured by setDeviceObserver. Each notify_
 * call looks the observer up again, so a destroyed observer simply receives nothing. The revision
 * callbacks are stored straight into the impl.
 */
#include "device/device.h"

#include "bluetooth/scanner.h"
#include "command.h"
#include "device/deviceimpl.h"
#include "logging.h"
#include "tracecontext.h"

namespace vaxon {

Device::Device(Scanner &scanner, Channel &channel)
    : m_scanner(&scanner)
    , m_channel(&channel)
    , m_impl(nullptr)
{
    VAXON_TRACE_SCOPE();
    // The impl receives this device and the shared scanner and channel; it is deleted in the
    // destructor.
    m_impl = new DeviceImpl(this, m_scanner, m_channel);
}

Device::~Device()
{
    delete m_impl;
    m_impl = nullptr;
    // The observer is cleared without device_released, unlike in releaseDeviceObserver.
    clearDeviceObserver();
}

void Device::powerOn()
{
    VAXON_TRACE_SCOPE();
    m_impl->powerOn();
}

void Device::powerOff()
{
    VAXON_TRACE_SCOPE();
    m_impl->powerOff();
}

void Device::connect(const Advertisement &advertisement, vaxon::VaxonServiceClass serviceClass)
{
    VAXON_TRACE_SCOPE();
    m_impl->connect(advertisement, serviceClass);
}

void Device::disconnect(int reconnectInterval)
{
    VAXON_TRACE_SCOPE();
    m_impl->disconnect(reconnectInterval);
}

void Device::execute(Command command)
{
    VAXON_TRACE_SCOPE();
    m_impl->execute(command);
}

Connection Device::connection() const
{
    return m_impl->connection();
}

int Device::mtu() const
{
    return m_impl->mtu();
}

QBindable<int> Device::bindableMtu()
{
    return m_impl->bindableMtu();
}

Device::PowerState Device::powerState() const
{
    return m_impl->powerState();
}

void Device::removeBluetoothPairing(const QBluetoothAddress &address, std::function<void()> done)
{
    VAXON_TRACE_SCOPE();
    // Goes to the shared scanner directly, not through the impl.
    m_scanner->removeBluetoothPairing(address, std::move(done));
}

void Device::clearDeviceObserver()
{
    // Both parts are cleared, so observer() returns null until the next setDeviceObserver.
    m_observer.clear();
    m_toObserver = nullptr;
}

void Device::releaseDeviceObserver(ReleaseReason reason)
{
    // Still the observer while it ends its flow, so that its teardown may
    // switch the device's search off; cleared in any case afterwards.
    if (DeviceObserver *current = observer())
        notifyReleased(current, reason);
    clearDeviceObserver();
}

void Device::notifyReleased(DeviceObserver *observer, ReleaseReason reason)
{
    // The observer's flow ends here; nothing it throws may reach the caller.
    try {
        observer->device_released(reason);
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Observer failed to end its flow on release: {}", exception.what());
    } catch (...) {
        SPDLOG_ERROR("Observer failed to end its flow on release: unknown error");
    }
}

DeviceObserver *Device::observer() const
{
    QObject *object = m_observer.data();
    // The QPointer turns null when the observer object is destroyed. The stored function casts the
    // QObject back through the concrete type to DeviceObserver, which a static_cast between the
    // two bases could not do.
    return object && m_toObserver ? m_toObserver(object) : nullptr;
}

void Device::notify_powerStateChanged(PowerState state)
{
    if (auto *o = observer())
        o->device_powerStateChanged(state);
}

void Device::notify_connectionChanged(const Connection &connection)
{
    // The property signal fires even when no observer is set.
    emit property_connectionChanged();
    if (auto *o = observer())
        o->device_connectionChanged(connection);
}

void Device::notify_error(const Error &error)
{
    if (auto *o = observer())
        o->device_error(error);
}

void Device::notify_advertise(const Advertisement &advertisement)
{
    if (auto *o = observer())
        o->device_advertise(advertisement);
}

void Device::notify_response(const Response &response)
{
    if (auto *o = observer())
        o->device_response(response);
    else
        SPDLOG_CRITICAL("Device received response, but observer is gone");
}

Codec &Device::codec()
{
    return m_impl->codec();
}

void Device::setSoftwareRevisionCallback(RevisionCallback callback)
{
    // Replaces any earlier callback held by the impl.
    m_impl->m_softwareRevisionCallback = std::move(callback);
}

void Device::setFirmwareRevisionCallback(RevisionCallback callback)
{
    m_impl->m_firmwareRevisionCallback = std::move(callback);
}

void Device::setSerialNumberCallback(RevisionCallback callback)
{
    m_impl->m_serialNumberCallback = std::move(callback);
}

} // namespace vaxon
