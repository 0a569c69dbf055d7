/*
 * Manages one BLE connection at a time through a platform GattCentral. connectToDevice creates the
 * central and enters Connecting; _p_channelConnected starts service discovery, and
 * _p_discoveryFinished reports success as Connected. A disconnect passes through DisconnectPending
 * until the central signals disconnected. A connect asked for meanwhile waits in m_pendingDevice
 * and is started from _p_channelDisconnected or _p_errorOccurred. A single-shot timer bounds
 * connect plus discovery and ends as a ConnectionError. The observer is held weakly and is told
 * each outcome through connectionComplete or disconnectionComplete.
 */
#include "bluetooth/lowenergychannel.h"

#include "advertisement.h"
#include "logging.h"
#include "tracecontext.h"

namespace {
constexpr int kRssiReadError = 10;
// connectToDevice renames the channel to the device name, and finalise sets this name back.
const QString kUnconnectedName = QStringLiteral("UnconnectedChannel");
} // namespace

LowEnergyChannel::LowEnergyChannel(QObject *parent)
    : QObject(parent)
{
    VAXON_TRACE_SCOPE();
    setObjectName(kUnconnectedName);
    m_establishTimer.setParent(this);
    m_establishTimer.setObjectName(QStringLiteral("EstablishTimer"));
    m_establishTimer.setSingleShot(true);
    m_establishTimer.setInterval(kEstablishTimeoutMs);
    // The timer runs from connectToDevice until discovery finishes, and its expiry takes the error
    // path.
    connect(&m_establishTimer, &QTimer::timeout, this, &LowEnergyChannel::_p_establishTimeout);
}

LowEnergyChannel::~LowEnergyChannel()
{
    m_establishTimer.stop();
    m_observer.reset();
    m_pendingDevice.reset();
    m_discoveredServices.clear();
}

void LowEnergyChannel::setChannelState(ChannelState state)
{
    // channelStateChanged is emitted only on a real change.
    if (state == m_channelState)
        return;
    SPDLOG_INFO("{} - Change state {} -> {}", vaxon::qptr(this), m_channelState, state);
    m_channelState = state;
    emit channelStateChanged(state);
}

void LowEnergyChannel::_p_mtuChanged(int mtu)
{
    VAXON_TRACE_SCOPE();
    // -1 marks no link: connectToDevice and finalise set it.
    if (mtu == m_mtu)
        return;
    m_mtu = mtu;
    SPDLOG_INFO("{} - MTU changed to {}", vaxon::qptr(this), mtu);
    emit mtuChanged(mtu);
}

void LowEnergyChannel::finalise()
{
    setObjectName(kUnconnectedName);
    _p_mtuChanged(-1);
    setChannelState(Disconnected);
}

void LowEnergyChannel::releaseController(vaxon::platform::GattCentral *controller)
{
    if (!controller)
        return;
    // Every connection from the central to this channel is cut before the central is deleted
    // later.
    disconnect(controller, nullptr, this, nullptr);
    controller->deleteLater();
}

void LowEnergyChannel::connectToDevice(
    const Advertisement &advertisement, std::weak_ptr<LowEnergyChannelObserver> observer)
{
    VAXON_TRACE_SCOPE();
    connectToDevice(advertisement.getAddress().deviceInfo(), std::move(observer));
}

void LowEnergyChannel::connectToDevice(
    const QBluetoothDeviceInfo &device, std::weak_ptr<LowEnergyChannelObserver> observer)
{
    VAXON_TRACE_SCOPE();
    const std::shared_ptr<LowEnergyChannelObserver> locked = observer.lock();
    SPDLOG_INFO("{} - Connect to device {}/{}/{}", vaxon::qptr(this), device.address(), device.deviceUuid(),
        device.name());
    // A connect during Connecting, DiscoveringServices or Connected is refused with GeneralError,
    // and the current observer is kept.
    switch (m_channelState) {
    case Connecting:
    case DiscoveringServices:
    case Connected:
        SPDLOG_ERROR("Connection already active. Aborting");
        if (locked) {
            locked->connectionComplete(std::make_pair(
                Error(VaxonError::GeneralError, QStringLiteral("Connection already active"), {}),
                QLowEnergyController::ConnectionError));
        }
        return;
    case Disconnected:
    case DisconnectPending:
        break;
    }
    m_discoveredServices.clear();
    // The observer is replaced even when the device is only queued. A later queued device
    // overwrites an earlier one.
    m_observer = observer;
    _p_mtuChanged(-1);
    setObjectName(device.name());
    // The device waits until the old central reports disconnected or fails.
    if (m_channelState == DisconnectPending) {
        SPDLOG_INFO("Disconnect pending. Enqueue and wait");
        m_pendingDevice = device;
        return;
    }
    m_controller = vaxon::platform::GattCentral::create(device, this);
    SPDLOG_INFO("{} - Created central {}", vaxon::qptr(this), vaxon::qptr(m_controller));
    // The connected and errorOccurred signals are each handled once per central.
    connect(m_controller, &vaxon::platform::GattCentral::connected, this,
        &LowEnergyChannel::_p_channelConnected, Qt::SingleShotConnection);
    connect(m_controller, &vaxon::platform::GattCentral::errorOccurred, this,
        &LowEnergyChannel::_p_errorOccurred, Qt::SingleShotConnection);
    setChannelState(Connecting);
    SPDLOG_INFO("Trigger connection to device");
    m_establishTimer.start();
    m_controller->connectToDevice();
}

void LowEnergyChannel::_p_channelConnected()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("{} - Connected in state {}", vaxon::qptr(this), m_channelState);
    // A late connected signal, after a disconnect or timeout released the central, is ignored.
    if (m_channelState != Connecting || !m_controller) {
        SPDLOG_ERROR("Not in connecting state");
        return;
    }
    _p_mtuChanged(m_controller->mtu());
    setChannelState(DiscoveringServices);
    using vaxon::platform::GattCentral;
    // Discovery, MTU and disconnect signals are connected only once the link is up. Being queued,
    // they run from the event loop after the emitting call returns.
    connect(m_controller, &GattCentral::disconnected, this, &LowEnergyChannel::_p_channelDisconnected,
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    connect(m_controller, &GattCentral::discoveryFinished, this, &LowEnergyChannel::_p_discoveryFinished,
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    connect(
        m_controller, &GattCentral::mtuChanged, this, &LowEnergyChannel::_p_mtuChanged, Qt::QueuedConnection);
    connect(m_controller, &GattCentral::serviceDiscovered, this, &LowEnergyChannel::_p_serviceDiscovered,
        Qt::QueuedConnection);
    m_controller->discoverServices();
}

void LowEnergyChannel::_p_serviceDiscovered(const QBluetoothUuid &serviceUuid)
{
    VAXON_TRACE_SCOPE();
    if (m_channelState != DiscoveringServices) {
        SPDLOG_ERROR("Called when not discovering");
        return;
    }
    SPDLOG_INFO("{} - Discovered service {}", vaxon::qptr(this), serviceUuid.toString());
    m_discoveredServices.insert(serviceUuid);
}

void LowEnergyChannel::_p_discoveryFinished()
{
    VAXON_TRACE_SCOPE();
    if (m_channelState != DiscoveringServices) {
        SPDLOG_ERROR("Called when not discovering");
        return;
    }
    m_establishTimer.stop();
    SPDLOG_INFO("Service discovery finished");
    // If the observer died during setup, the new link is closed at once instead of being reported.
    const std::shared_ptr<LowEnergyChannelObserver> locked = m_observer.lock();
    setChannelState(Connected);
    if (locked) {
        SPDLOG_INFO("{} = Connection established", vaxon::qptr(this));
        locked->connectionComplete(std::nullopt);
    } else {
        SPDLOG_ERROR("{} - Observer died", vaxon::qptr(this));
        disconnectFromDevice();
    }
}

void LowEnergyChannel::_p_channelDisconnected()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("{} - Device disconnected in state {}", vaxon::qptr(this), m_channelState);
    if (m_channelState == Disconnected) {
        SPDLOG_ERROR("Called when disconnected");
        return;
    }
    const std::shared_ptr<LowEnergyChannelObserver> locked = m_observer.lock();
    vaxon::platform::GattCentral *controller = std::exchange(m_controller, nullptr);
    m_establishTimer.stop();
    releaseController(controller);
    m_discoveredServices.clear();

    // Setting Disconnected directly, without a signal, makes connectToDevice create a new central
    // instead of queueing the device again. The queued device is started for the observer given
    // with it.
    if (m_channelState == DisconnectPending && locked && m_pendingDevice) {
        SPDLOG_INFO("Channel disconnected and we have next pending connection");
        const QBluetoothDeviceInfo next = *std::exchange(m_pendingDevice, std::nullopt);
        m_channelState = Disconnected;
        connectToDevice(next, locked);
        return;
    }
    // Without a queued connect, the observer is told the disconnect is complete.
    m_observer.reset();
    m_pendingDevice.reset();
    finalise();
    if (locked) {
        SPDLOG_INFO("Notify observer about disconnection completion");
        locked->disconnectionComplete(std::nullopt);
    }
}

void LowEnergyChannel::_p_errorOccurred(QLowEnergyController::Error error)
{
    VAXON_TRACE_SCOPE();
    const QString errorString = m_controller ? m_controller->errorString() : QString();
    SPDLOG_ERROR("{} - Error {} in state {}. Error string is {}", vaxon::qptr(this), error, m_channelState,
        errorString);
    // Value 10 is the RSSI read error (named from Qt 6.5 on): it does not
    // affect the connection.
    if (int(error) == kRssiReadError)
        return;
    m_establishTimer.stop();
    // The central and observer are released before the branch, so each branch reports only to the
    // locked copy.
    vaxon::platform::GattCentral *controller = std::exchange(m_controller, nullptr);
    const std::shared_ptr<LowEnergyChannelObserver> locked = m_observer.lock();
    releaseController(controller);
    m_observer.reset();
    m_discoveredServices.clear();

    const auto failure
        = [&] { return std::make_pair(Error(VaxonError::BluetoothConnectionError, errorString, {}), error); };
    switch (m_channelState) {
    case Disconnected:
        SPDLOG_WARN("Error while we were disconnected ?");
        return;
    // In DisconnectPending, an error counts as a finished disconnect: a queued device is connected
    // next, and otherwise the channel is simply finalised.
    case DisconnectPending:
        if (m_pendingDevice && locked) {
            SPDLOG_INFO("Error while disconnect was pending. Connect to next device");
            const QBluetoothDeviceInfo next = *std::exchange(m_pendingDevice, std::nullopt);
            m_channelState = Disconnected;
            connectToDevice(next, locked);
        } else if (m_pendingDevice) {
            SPDLOG_ERROR("Observer died while reconnecting ?");
            finalise();
        } else {
            SPDLOG_INFO("Nothing to do. Just finalize disconnect");
            finalise();
        }
        return;
    // Errors while the link is being set up go to connectionComplete, and errors on an established
    // link go to disconnectionComplete. Both carry the error text and code.
    case Connecting:
    case DiscoveringServices:
        SPDLOG_ERROR("Error occurred while we were connecting to device");
        finalise();
        if (locked)
            locked->connectionComplete(failure());
        return;
    case Connected:
        SPDLOG_ERROR("Error occurred while we were connected to device");
        finalise();
        if (locked)
            locked->disconnectionComplete(failure());
        return;
    }
}

void LowEnergyChannel::_p_establishTimeout()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_ERROR("Ring connection timed out. Stop");
    // A timeout is handled as a ConnectionError, through the same path as a central's own error.
    _p_errorOccurred(QLowEnergyController::ConnectionError);
}

void LowEnergyChannel::disconnectFromDevice()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("{} - Disconnect from device in state {}", vaxon::qptr(this), m_channelState);
    // The establish timer is stopped in every state.
    m_establishTimer.stop();
    switch (m_channelState) {
    case Disconnected:
        SPDLOG_INFO("Nothing to do");
        return;
    case DisconnectPending:
        SPDLOG_INFO("Disconnection already in progress");
        return;
    // During Connecting, the central is released at once with no disconnected signal awaited, and
    // the observer is not told.
    case Connecting:
        SPDLOG_WARN("Disconnected while connecting");
        releaseController(std::exchange(m_controller, nullptr));
        m_observer.reset();
        m_pendingDevice.reset();
        finalise();
        return;
    // The observer is cleared here, so the later disconnected signal notifies only an observer
    // given by a connectToDevice made in between.
    case DiscoveringServices:
    case Connected:
        SPDLOG_INFO("Disconnecting when active");
        m_discoveredServices.clear();
        m_pendingDevice.reset();
        m_observer.reset();
        setChannelState(DisconnectPending);
        if (m_controller)
            m_controller->disconnectFromDevice();
        return;
    }
}

vaxon::platform::GattService *LowEnergyChannel::createServiceObject(
    const QBluetoothUuid &serviceUuid, QObject *parent)
{
    VAXON_TRACE_SCOPE();
    // Service objects come only from a Connected link; in any other state the result is nullptr.
    if (m_channelState != Connected || !m_controller) {
        SPDLOG_ERROR("Called when not connected");
        return nullptr;
    }
    return m_controller->createServiceObject(serviceUuid, parent);
}
