/*
 * Plays the Qt Low Energy controller and service state machines against in-process
 * VirtualGattServer objects. On connectToDevice, a SimulatedGattCentral looks up the server by
 * device address. While attached it listens to the server's linkLost, controllerError and notified
 * signals, and detaching invalidates every service object it created. Each service keeps a
 * QPointer to its central and reaches the server only while the central's link is up. The central
 * routes notifications to services by service UUID. Entry states such as Connecting, Discovering
 * and Closing are set inside the call, while every completion goes through later. Each deferred
 * step first re-checks the state it was queued from.
 */
#include "devices/simulatedgattcentral.h"

#include "devices/virtualgattserver.h"

#include <QMetaObject>

namespace vaxon::sim {

namespace {

// Gives the text errorString returns after fail; NoError gives an empty string.
QString errorText(QLowEnergyController::Error error)
{
    switch (error) {
    case QLowEnergyController::NoError:
        return {};
    case QLowEnergyController::UnknownRemoteDeviceError:
        return QStringLiteral("Remote device cannot be found");
    case QLowEnergyController::NetworkError:
        return QStringLiteral("Error occurred trying to read from/write to remote device");
    case QLowEnergyController::InvalidBluetoothAdapterError:
        return QStringLiteral("Cannot find local adapter");
    case QLowEnergyController::ConnectionError:
        return QStringLiteral("Error occurred trying to connect to remote device.");
    case QLowEnergyController::RemoteHostClosedError:
        return QStringLiteral("Remote device closed the connection");
    case QLowEnergyController::AuthorizationError:
        return QStringLiteral("Failed due to insufficient authorization");
    default:
        return QStringLiteral("Unknown Error");
    }
}

// Runs f on a later turn of the event loop unless the context is gone by then.
template <typename F> void later(QObject *context, F &&f)
{
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

} // namespace

// --- service ---

SimulatedGattService::SimulatedGattService(
    SimulatedGattCentral *central, const QBluetoothUuid &serviceUuid, QObject *parent)
    : GattService(parent)
    , m_central(central)
    , m_serviceUuid(serviceUuid)
{
}

VirtualGattServer *SimulatedGattService::server() const
{
    // Null once the central is deleted or its link is down, so every service operation after a
    // disconnect finds no server.
    return m_central && m_central->isLinkUp() ? m_central->server() : nullptr;
}

void SimulatedGattService::setState(QLowEnergyService::ServiceState state)
{
    // Setting the same state again emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SimulatedGattService::discoverDetails()
{
    // Runs only from RemoteService, so a second call while discovering, after discovery or after
    // invalidation is ignored.
    if (m_state != QLowEnergyService::RemoteService || !server())
        return;
    setState(QLowEnergyService::RemoteServiceDiscovering);
    later(this, [this] {
        VirtualGattServer *device = server();
        // If the link dropped or the service was invalidated in the meantime, discovery is
        // abandoned without emitting anything.
        if (!device || m_state != QLowEnergyService::RemoteServiceDiscovering)
            return;
        // This fault affects only the Device Information service, which then stays in
        // RemoteServiceDiscovering forever.
        if (device->faults().stallDeviceInformationDetails
            && m_serviceUuid == QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::DeviceInformation))
            return;
        m_characteristics = device->characteristics(m_serviceUuid);
        setState(QLowEnergyService::RemoteServiceDiscovered);
    });
}

void SimulatedGattService::readCharacteristic(const platform::GattCharacteristic &characteristic)
{
    if (m_state != QLowEnergyService::RemoteServiceDiscovered)
        return;
    later(this, [this, characteristic] {
        VirtualGattServer *device = server();
        if (!device)
            return;
        // A read the server answers with nullopt produces no signal at all, not even an error.
        if (const std::optional<QByteArray> value = device->read(m_serviceUuid, characteristic.uuid))
            emit characteristicRead(characteristic, *value);
    });
}

void SimulatedGattService::writeCharacteristic(
    const platform::GattCharacteristic &characteristic, const QByteArray &value, WriteMode mode)
{
    if (mode == WriteMode::WithResponse) {
        // The device's confirmation or refusal comes back as a radio event.
        if (m_state != QLowEnergyService::RemoteServiceDiscovered || !server()) {
            // Not ready or no link: the failure is still reported, on a later turn.
            later(this, [this, characteristic, value] { emit characteristicWriteFailed(characteristic, value); });
            return;
        }
        // The server sees the write now, in order with any later writes without response; only the
        // outcome waits for the event loop.
        const bool accepted = server()->writeWithResponse(m_serviceUuid, characteristic.uuid, value);
        later(this, [this, characteristic, value, accepted] {
            if (accepted)
                emit characteristicWritten(characteristic, value);
            else
                emit characteristicWriteFailed(characteristic, value);
        });
        return;
    }
    // Writes without response give no signal and are dropped without a word when the service is
    // not discovered or the link is down.
    if (m_state != QLowEnergyService::RemoteServiceDiscovered)
        return;
    if (VirtualGattServer *device = server())
        device->writeWithoutResponse(m_serviceUuid, characteristic.uuid, value);
}

void SimulatedGattService::writeDescriptor(
    const platform::GattDescriptor &descriptor, const QByteArray &value)
{
    if (m_state != QLowEnergyService::RemoteServiceDiscovered)
        return;
    // The write reaches the device in order with the writes that follow it
    // on the link; its confirmation comes back as a later radio event.
    VirtualGattServer *device = server();
    // False when there is no server, and in that case no signal follows.
    const bool accepted
        = device && device->writeDescriptor(m_serviceUuid, descriptor.characteristicUuid, descriptor.uuid, value);
    later(this, [this, descriptor, value, accepted] {
        // Re-checks the link when the result is delivered, so a disconnect in between suppresses
        // descriptorWritten. Refused descriptor writes never emit anything.
        if (accepted && server())
            emit descriptorWritten(descriptor, value);
    });
}

void SimulatedGattService::invalidate()
{
    setState(QLowEnergyService::InvalidService);
}

void SimulatedGattService::deliverNotification(
    const QBluetoothUuid &characteristicUuid, const QByteArray &value)
{
    if (m_state != QLowEnergyService::RemoteServiceDiscovered)
        return;
    // Emits with the stored characteristic record for the first matching UUID. A UUID that was not
    // discovered is dropped.
    for (const platform::GattCharacteristic &characteristic : m_characteristics) {
        if (characteristic.uuid == characteristicUuid) {
            emit characteristicChanged(characteristic, value);
            return;
        }
    }
}

// --- central ---

SimulatedGattCentral::SimulatedGattCentral(const QBluetoothDeviceInfo &device, QObject *parent)
    : GattCentral(parent)
    , m_device(device)
{
}

SimulatedGattCentral::~SimulatedGattCentral()
{
    // A central that goes away takes its link with it.
    if (m_server && isLinkUp())
        m_server->centralDisconnected();
}

platform::GattCentral::Factory SimulatedGattCentral::factory()
{
    // Each call of the returned factory creates a new central for the given device info and
    // parent.
    return [](const QBluetoothDeviceInfo &device, QObject *parent) -> platform::GattCentral * {
        return new SimulatedGattCentral(device, parent);
    };
}

void SimulatedGattCentral::install()
{
    platform::GattCentral::setFactory(factory());
}

bool SimulatedGattCentral::isLinkUp() const
{
    // For example, ClosingState still counts as up, until finishDisconnect moves the state to
    // Unconnected.
    return m_server && m_server->isConnected() && m_state != QLowEnergyController::UnconnectedState
        && m_state != QLowEnergyController::ConnectingState;
}

void SimulatedGattCentral::setState(QLowEnergyController::ControllerState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SimulatedGattCentral::fail(QLowEnergyController::Error error)
{
    // Set before the signal so handlers can already read errorString.
    m_errorString = errorText(error);
    emit errorOccurred(error);
}

// The simulated link ignores the address type.
void SimulatedGattCentral::setRemoteAddressType(QLowEnergyController::RemoteAddressType)
{
}

void SimulatedGattCentral::connectToDevice()
{
    // Only from Unconnected; repeated calls while connecting or connected do nothing.
    if (m_state != QLowEnergyController::UnconnectedState)
        return;
    // The lookup happens now; a missing server only shows up on the next turn as ConnectionError.
    m_server = VirtualGattServer::find(m_device.address());
    setState(QLowEnergyController::ConnectingState);
    later(this, [this] {
        if (m_state != QLowEnergyController::ConnectingState)
            return;
        if (!m_server) {
            fail(QLowEnergyController::ConnectionError);
            setState(QLowEnergyController::UnconnectedState);
            return;
        }
        if (!m_server->isReachable())
            return; // the radio keeps trying; only the caller's own limit ends this
        // A non-empty result is the error the server gives for refusing the connection; the error
        // comes before the return to Unconnected.
        if (const auto error = m_server->acceptConnection()) {
            fail(*error);
            setState(QLowEnergyController::UnconnectedState);
            return;
        }
        // Attached before Connected is emitted, so link loss and notifications reach handlers that
        // react to connected.
        attachServer();
        setState(QLowEnergyController::ConnectedState);
        emit connected();
        // The MTU exchange follows the connection.
        later(this, [this] {
            if (!isLinkUp() || !m_server)
                return;
            const int negotiated = m_server->mtu;
            // Only a positive value that differs from the current one is reported, so m_mtu stays
            // -1 if the server reports none.
            if (negotiated > 0 && negotiated != m_mtu) {
                m_mtu = negotiated;
                emit mtuChanged(m_mtu);
            }
        });
    });
}

void SimulatedGattCentral::attachServer()
{
    connect(m_server, &VirtualGattServer::linkLost, this, &SimulatedGattCentral::onLinkLost);
    connect(m_server, &VirtualGattServer::controllerError, this, &SimulatedGattCentral::fail);
    connect(m_server, &VirtualGattServer::notified, this, &SimulatedGattCentral::onNotified);
}

void SimulatedGattCentral::detachServer()
{
    // Removes every connection from this server to this central in one call.
    if (m_server)
        disconnect(m_server, nullptr, this, nullptr);
    // QPointer skips services their owners have already deleted.
    for (const QPointer<SimulatedGattService> &service : std::as_const(m_services)) {
        if (service)
            service->invalidate();
    }
}

void SimulatedGattCentral::discoverServices()
{
    // Only from Connected, so a second discovery after DiscoveredState is ignored.
    if (m_state != QLowEnergyController::ConnectedState)
        return;
    setState(QLowEnergyController::DiscoveringState);
    later(this, [this] {
        if (m_state != QLowEnergyController::DiscoveringState || !isLinkUp())
            return;
        // The fault leaves the central in DiscoveringState with no signals.
        if (m_server->faults().stallServiceDiscovery)
            return;
        m_discovered = m_server->serviceUuids();
        for (const QBluetoothUuid &uuid : std::as_const(m_discovered)) {
            emit serviceDiscovered(uuid);
            // A handler may disconnect; for example, disconnectFromDevice inside serviceDiscovered
            // moves the state to Closing, and the remaining UUIDs and discoveryFinished are
            // skipped.
            if (m_state != QLowEnergyController::DiscoveringState)
                return;
        }
        setState(QLowEnergyController::DiscoveredState);
        emit discoveryFinished();
    });
}

platform::GattService *SimulatedGattCentral::createServiceObject(
    const QBluetoothUuid &serviceUuid, QObject *parent)
{
    // Only UUIDs from the latest discovery; anything else gives nullptr.
    if (!m_discovered.contains(serviceUuid))
        return nullptr;
    auto *service = new SimulatedGattService(this, serviceUuid, parent);
    // Tracked by QPointer, so the owner may delete the service at any time.
    m_services.append(service);
    return service;
}

void SimulatedGattCentral::disconnectFromDevice()
{
    switch (m_state) {
    case QLowEnergyController::UnconnectedState:
    case QLowEnergyController::ClosingState:
        return;
    default:
        break;
    }
    // Like the platform: closing at once, unconnected once the radio is done.
    const bool wasConnected = m_state != QLowEnergyController::ConnectingState;
    setState(QLowEnergyController::ClosingState);
    later(this, [this, wasConnected] { finishDisconnect(wasConnected); });
}

void SimulatedGattCentral::finishDisconnect(bool wasConnected)
{
    // If linkLost already moved the state to Unconnected, the deferred finish does nothing.
    if (m_state != QLowEnergyController::ClosingState)
        return;
    if (m_server && wasConnected)
        m_server->centralDisconnected();
    detachServer();
    m_mtu = -1;
    setState(QLowEnergyController::UnconnectedState);
    // Aborting a connection attempt gives only Closing and then Unconnected, without disconnected.
    if (wasConnected)
        emit disconnected();
}

void SimulatedGattCentral::onLinkLost(QLowEnergyController::Error error)
{
    // A second link loss, or one after a finished disconnect, is ignored.
    if (m_state == QLowEnergyController::UnconnectedState)
        return;
    detachServer();
    m_mtu = -1;
    // A loss with NoError skips errorOccurred but still ends in disconnected.
    if (error != QLowEnergyController::NoError)
        fail(error);
    setState(QLowEnergyController::UnconnectedState);
    emit disconnected();
}

void SimulatedGattCentral::onNotified(
    const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid, const QByteArray &value)
{
    // Every live service object with this UUID gets the value, so two objects for the same service
    // both get it.
    for (const QPointer<SimulatedGattService> &service : std::as_const(m_services)) {
        if (service && service->serviceUuid() == serviceUuid)
            service->deliverNotification(characteristicUuid, value);
    }
}

} // namespace vaxon::sim
