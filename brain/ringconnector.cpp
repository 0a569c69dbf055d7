/*
 * Drives one connection flow between the app and a ring's Bluetooth device, from power-up and
 * discovery through connect to authorization, and tears it down on error, on request or on link
 * loss. The connector registers itself as the device's observer, and the device_* callbacks
 * advance the state held in m_connectorState. Four single-shot timers bound discovery, connecting
 * and the deferred reconnect steps. Each advertisement passes the foreign-ring rule, the flow
 * check and the flow's filter before doConnectForAdvertise links to it; unpaired flows fill the
 * discovery model and wait for a choice in the dialog. Once connected, requests go out through
 * sendUnifiedProtocolRequest, and answers are published and then routed by package id to the
 * registered handler factories.
 */
#include "ringconnector.h"

#include "connection.h"
#include "connectortracking.h"
#include "controlleridinternal.h"
#include "protocol/protocolerrors.h"

#include <QCoreApplication>

#include <exception>

using vaxon::advertisementLogText;

namespace {

// Looks the text up under the "RingConnector" translation context, so every user-visible error
// text in this file shares one context.
QString connectorText(const char *text)
{
    return QCoreApplication::translate("RingConnector", text);
}

// Pairs the error code with the translated text and an empty second string.
Error connectorError(VaxonError code, const char *text)
{
    return Error(code, connectorText(text), QString());
}

// Runs a device operation; returns the error to end the flow with, if any.
template<typename Operation>
std::optional<Error> guarded(Operation &&operation, const char *logText, const char *unknownLogText,
                             RingConnector *connector, VaxonError fallbackCode, const char *fallbackText)
{
    // An Error is logged and returned unchanged. Any other exception, or a throw of any other
    // type, is logged and replaced by an error built from fallbackCode and fallbackText. A caller
    // therefore gets either nullopt or exactly one Error to pass to _notifyErrorAndDisconnect.
    try {
        operation();
        return std::nullopt;
    } catch (const Error &error) {
        SPDLOG_ERROR(fmt::runtime(logText), vaxon::qptr(connector), error);
        return error;
    } catch (const std::exception &exception) {
        SPDLOG_ERROR(fmt::runtime(logText), vaxon::qptr(connector), exception.what());
    } catch (...) {
        SPDLOG_ERROR(fmt::runtime(unknownLogText), vaxon::qptr(connector));
    }
    return connectorError(fallbackCode, fallbackText);
}

} // namespace

// Delegates to the other constructor with the wrapper built by ConnectorRing::of, so the rest of
// the connector reaches the ring only through that wrapper.
RingConnector::RingConnector(vaxon::Ring &ring, App &app)
    : RingConnector(ConnectorRing::of(ring, app))
{
}

RingConnector::RingConnector(std::shared_ptr<ConnectorRing> ring)
    : m_ring(std::move(ring))
{
    // All four timers are single-shot. The flow starts each one again on entering the stage that
    // needs it, and stopAllTimers cancels all of them.
    m_connectAfterDisconnectTimer.setObjectName(QStringLiteral("ConnectAfterDisconnectTimer"));
    m_connectAfterDisconnectTimer.setSingleShot(true);
    // Drives the two deferred steps in _deferredReconnect, which decides what to do from the state
    // it finds when the timer fires.
    connect(&m_connectAfterDisconnectTimer, &QTimer::timeout, this, &RingConnector::_deferredReconnect);
    m_reestablishTimer.setObjectName(QStringLiteral("ReestablishTimer"));
    m_reestablishTimer.setSingleShot(true);
    // On timeout, _reestablishFailure ends the flow only in the discovery, connecting or connected
    // states. In any other state it only logs.
    connect(&m_reestablishTimer, &QTimer::timeout, this, &RingConnector::_reestablishFailure);
    m_nothingFoundTimer.setObjectName(QStringLiteral("NothingFoundTimer"));
    m_nothingFoundTimer.setSingleShot(true);
    // Fires only if no advertisement survives the foreign-ring rule while discovering, because
    // device_advertise stops this timer on the first one that does.
    connect(&m_nothingFoundTimer, &QTimer::timeout, this, [this] {
        SPDLOG_CRITICAL("No ring found");
        _notifyErrorAndDisconnect(connectorError(VaxonError::NoRingFound, "No device found"));
    });
    m_establishTimer.setObjectName(QStringLiteral("EstablishTimer"));
    m_establishTimer.setSingleShot(true);
    // Started by doConnectForAdvertise when m_ringConnectTimeout is positive. The device's
    // Connecting report stops it, so it bounds only the wait until the link starts to form.
    connect(&m_establishTimer, &QTimer::timeout, this, [this] {
        SPDLOG_CRITICAL("Establish timeout");
        _notifyErrorAndDisconnect(connectorError(VaxonError::RingNotFound, "Could not connect to device on time"));
    });
    // The timers are members, not children: name lookups by tests and pages
    // go through findChild, so give them the connector as parent.
    for (QTimer *timer : {&m_connectAfterDisconnectTimer, &m_reestablishTimer, &m_nothingFoundTimer, &m_establishTimer})
        timer->setParent(this);

    // Parented to the connector, so Qt deletes the model together with the connector.
    m_discoveryModel = new RingDiscoveryModel(this);
    // The property holds a None advertisement before any flow starts, rather than an unset value.
    m_lastAdvertisement.setValue(placeholderAdvertisement());

    // Reads the ring's xj version through its bindable, so the value follows later changes. It is
    // 0 while the ring has no device.
    m_ringXj.setBinding([this] {
        if (!m_ring->device())
            return 0;
        return m_ring->bindableXjVersion().value();
    });
    // Gives the device's MTU only while Connected or Authorized, and 0 in every other state or
    // without a device. Because the state is read inside the binding, each state change
    // re-evaluates it.
    m_mtu.setBinding([this] {
        const ConnectorState state = m_connectorState.value();
        vaxon::Device *device = m_ring->device();
        if (!device || (state != Connected && state != Authorized))
            return 0;
        return device->bindableMtu().value();
    });

    // The three monitors share this constructor's source location and the info level.
    const auto here = spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION};
    attachMonitor<QString>(this, "connectorHint", spdlog::level::info, here);
    attachMonitor<ConnectorState>(this, "connectorState", spdlog::level::info, here);
    attachMonitor<int>(this, "mtu", spdlog::level::info, here);
}

RingConnector::~RingConnector()
{
    SPDLOG_INFO("Destroy {}", vaxon::qptr(this));
    // Works in three guarded steps. It stops early if the device is gone or reports to another
    // observer, then clears the observer, then powers the device off unless the flow already
    // reached Disconnected. Each exception is logged and swallowed, so nothing leaves the
    // destructor.
    vaxon::Device *device = m_ring->device();
    if (!device) {
        SPDLOG_WARN("{}: Ring already destroyed, skipping clearDeviceObserver in destructor", vaxon::qptr(this));
        return;
    }
    // Another connector's flow may own the device by now: its observer and
    // its link are not ours to end.
    if (!device->isObservedBy(this)) {
        SPDLOG_INFO("{}: Device reports to another observer; leaving it alone", vaxon::qptr(this));
        return;
    }
    try {
        device->clearDeviceObserver();
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("{}: Failed to clear device observer in destructor: {}", vaxon::qptr(this), exception.what());
    } catch (...) {
        SPDLOG_ERROR("{}: Failed to clear device observer in destructor: unknown error", vaxon::qptr(this));
    }
    // Every teardown path powers the device off before it reaches Disconnected, so only a flow
    // that is still running powers it off here.
    if (m_connectorState.value() == Disconnected)
        return;
    try {
        device->powerOff();
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("{}: Failed to power off in destructor: {}", vaxon::qptr(this), exception.what());
    } catch (...) {
        SPDLOG_ERROR("{}: Failed to power off in destructor: unknown error", vaxon::qptr(this));
    }
}

Advertisement RingConnector::placeholderAdvertisement()
{
    // A None-type advertisement with an empty address and no data. It is used wherever a flow has
    // no real advertisement to show or report.
    return Advertisement(Advertisement::Type::None, vaxon::Address(), QByteArray());
}

// --- flow start -------------------------------------------------------------

void RingConnector::connectToDevice(Filter filter)
{
    // Both model filters reject every advertisement, so a flow that connects by its own filter
    // lists nothing in the discovery model.
    const auto rejectAll = [](const Advertisement &) { return false; };
    m_discoveryModel->setFilter(rejectAll);
    m_discoveryModel->setVisibilityFilter(rejectAll);
    connectToDeviceImpl(std::move(filter), false);
}

void RingConnector::connectToChosenDevice(const vaxon::Address &address, Filter filter)
{
    // Behaves like connectToDevice, but isUserPick treats advertisements from this address as the
    // user's choice. That lets them past both the foreign-ring rule and isForThisFlow.
    const auto rejectAll = [](const Advertisement &) { return false; };
    m_discoveryModel->setFilter(rejectAll);
    m_discoveryModel->setVisibilityFilter(rejectAll);
    connectToDeviceImpl(std::move(filter), false, address);
}

void RingConnector::connectToUnpairedDevice(RingDiscoveryModel::ConnectabilityFilter connectability)
{
    // A paired flow of this connector may have closed the list; the dialog
    // shows what the connectability verdict lets through.
    m_discoveryModel->setFilter({});
    m_discoveryModel->setVisibilityFilter({});
    m_discoveryModel->setConnectabilityFilter(std::move(connectability));
    // Only a connector with a hint provider owns the hint, so only such a connector clears it
    // here.
    if (m_hintProvider)
        setConnectorHint(QString());
    setLastAdvertisement(placeholderAdvertisement());
    // unpairedFilter collects advertisements into the model until the user picks one. It returns
    // true only for the picked device, and only once that device is connectable.
    connectToDeviceImpl([this](const Advertisement &advertisement) { return unpairedFilter(advertisement); }, true);
}

void RingConnector::connectToDeviceImpl(Filter filter, bool withDialog, std::optional<vaxon::Address> chosen)
{
    SPDLOG_INFO("{} Connect to device with filter in state {}", vaxon::qptr(this), m_connectorState.value());
    // A refusal from chooseFlowTarget is reported before any state, timer or observer is touched,
    // so no teardown is needed.
    if (const std::optional<Error> refusal = m_ring->chooseFlowTarget()) {
        SPDLOG_ERROR("{}: Flow refused: {}", vaxon::qptr(this), *refusal);
        emit errorOccured(*refusal);
        return;
    }
    vaxon::Device *device = m_ring->device();
    if (!device) {
        SPDLOG_ERROR("{}: Connect requested but target Ring is no longer available", vaxon::qptr(this));
        emit errorOccured(connectorError(VaxonError::GeneralError, "Selected device is no longer available"));
        return;
    }

    // Both preparatory steps run through startFailure. It reports any exception as errorOccured
    // and returns true, which ends the call at a point where the connector state is still
    // unchanged.
    ConnectionTypes::State linkState = ConnectionTypes::Disconnected;
    const auto startFailure = [this](const char *what, const std::function<void()> &step) -> bool {
        try {
            step();
            return false;
        } catch (const Error &error) {
            SPDLOG_ERROR(fmt::runtime(std::string("{}: Failed to ") + what + ": {}"), vaxon::qptr(this), error);
            emit errorOccured(error);
        } catch (const std::exception &exception) {
            SPDLOG_ERROR(fmt::runtime(std::string("{}: Failed to ") + what + ": {}"), vaxon::qptr(this),
                         exception.what());
            emit errorOccured(connectorError(VaxonError::GeneralError, "Failed to start device discovery"));
        } catch (...) {
            SPDLOG_ERROR(fmt::runtime(std::string("{}: Failed to ") + what + ": unknown error"), vaxon::qptr(this));
            emit errorOccured(connectorError(VaxonError::GeneralError, "Failed to start device discovery"));
        }
        return true;
    };
    if (startFailure("read connection state before connect", [&] { linkState = device->connection().state(); }))
        return;
    if (startFailure("set device observer before connect", [&] { device->setDeviceObserver(this); }))
        return;

    // From here the flow is live. It stores the filter, registers with the tracking, clears the
    // model and the previous flow's choice, stops the discovery and connect timers, and resets the
    // hint and the last advertisement.
    m_filter = std::move(filter);
    emit ringOperationsBegin();
    // Matched by deactivateConnector in each of the three teardowns (_notifyErrorAndDisconnect,
    // disconnectFromDevice and _linkLostTeardown).
    ConnectorTracking::activateConnector(this);
    m_discoveryModel->clear();
    m_deferredSelectableName.reset();
    m_chosenAddress = std::move(chosen);
    m_nothingFoundTimer.stop();
    m_establishTimer.stop();
    setDiscoveryDialogNeeded(withDialog);
    if (m_hintProvider)
        setConnectorHint(m_hintProvider(placeholderAdvertisement()));
    else if (!m_connectorHint.hasBinding())
        setConnectorHint(QString()); // a derived connector's binding keeps the hint
    setLastAdvertisement(placeholderAdvertisement());

    // The link's state before this flow decides the first step. Example: a link still Connected
    // from an earlier flow is asked to disconnect, and the flow waits in
    // WaitingForPreviousDisconnecting. device_connectionChanged then moves it to
    // WaitingForPreviousDisconnected, _ring_disconnected starts the deferred timer, and
    // _deferredReconnect powers the device on.
    switch (linkState) {
    case ConnectionTypes::Disconnecting:
        SPDLOG_WARN("{} Ring disconnection pending. We have to wait", vaxon::qptr(this));
        // Stored without emitting connectorStateChanges, as are the other two waiting states at
        // the start of a flow.
        storeConnectorStateSilently(WaitingForPreviousDisconnected);
        break;
    case ConnectionTypes::Disconnected: {
        // From Disconnected the device is powered on, and device_powerStateChanged(On) then starts
        // discovery.
        changeConnectorState(PoweringUp);
        if (auto error = guarded([device] { device->powerOn(); }, "{}: Failed to power on ring during connect: {}",
                                 "{}: Failed to power on ring during connect: unknown error", this,
                                 VaxonError::BluetoothConnectionError, "Could not start Bluetooth discovery"))
            _notifyErrorAndDisconnect(*error);
        break;
    }
    case ConnectionTypes::Connecting:
        SPDLOG_ERROR("{} Ring is already connecting ?", vaxon::qptr(this));
        // A link that is still forming is left to finish. _ring_connected then sees
        // WaitingForPreviousConnected and disconnects it.
        storeConnectorStateSilently(WaitingForPreviousConnected);
        break;
    case ConnectionTypes::Connected: {
        SPDLOG_ERROR("{} Ring already connected. Disconnect old one", vaxon::qptr(this));
        storeConnectorStateSilently(WaitingForPreviousDisconnecting);
        if (auto error = guarded([device] { device->disconnect(PreviousLinkReconnectInterval); },
                                 "{}: Failed to disconnect existing connection before reconnect: {}",
                                 "{}: Failed to disconnect existing connection before reconnect: unknown error", this,
                                 VaxonError::BluetoothConnectionError, "Could not reset previous Bluetooth connection"))
            _notifyErrorAndDisconnect(*error);
        break;
    }
    }
}

// --- states -----------------------------------------------------------------

void RingConnector::changeConnectorState(ConnectorState state)
{
    // Equal states are skipped, so connectorStateChanges fires only on a real change.
    if (m_connectorState.value() == state)
        return;
    m_connectorState = state;
    emit connectorStateChanges();
}

void RingConnector::storeConnectorStateSilently(ConnectorState state)
{
    // Unlike changeConnectorState, this emits no connectorStateChanges.
    m_connectorState = state;
}

bool RingConnector::isConnectedOrAuthorized() const
{
    const ConnectorState state = m_connectorState.value();
    return state == Connected || state == Authorized;
}

void RingConnector::setDiscoveryDialogNeeded(bool needed)
{
    // Equal values are skipped, so discoveryDialogNeededChanged fires only on a real change.
    if (m_discoveryDialogNeeded == needed)
        return;
    SPDLOG_INFO("{}: Dialog needed {}", vaxon::qptr(this), needed);
    m_discoveryDialogNeeded = needed;
    emit discoveryDialogNeededChanged();
}

// Takes seconds. A value of 0 or less leaves m_nothingFoundTimer unstarted when the device powers
// on.
void RingConnector::setAnyDeviceDiscoveryTimeout(int seconds)
{
    if (m_anyDeviceDiscoveryTimeout == seconds)
        return;
    SPDLOG_INFO("{}: Set any device discovery timeout {}", vaxon::qptr(this), seconds);
    m_anyDeviceDiscoveryTimeout = seconds;
    emit anyDeviceDiscoveryTimeoutChanged();
}

// Takes seconds. A value of 0 or less leaves the establish timer unstarted in
// doConnectForAdvertise.
void RingConnector::setRingConnectTimeout(int seconds)
{
    if (m_ringConnectTimeout == seconds)
        return;
    SPDLOG_INFO("{}: Set ring connect timeout {}", vaxon::qptr(this), seconds);
    m_ringConnectTimeout = seconds;
    emit ringConnectTimeoutChanged();
}

// Read by _ring_connected when a Vaxon-service link comes up. No signal is emitted for this
// setting.
void RingConnector::setPersistBondAddressOnConnect(bool persist)
{
    if (m_persistBondAddressOnConnect == persist)
        return;
    SPDLOG_INFO("{}: setPersistBondAddressOnConnect {}", vaxon::qptr(this), persist);
    m_persistBondAddressOnConnect = persist;
}

void RingConnector::setAuthorizationFinishedAndNotify()
{
    SPDLOG_INFO("{}: Authorization finished. Notify", vaxon::qptr(this));
    changeConnectorState(Authorized);
    // Without a connected advertisement (for example, a link that came up while waiting), the
    // placeholder goes out with deviceConnected.
    emit deviceConnected(m_connectedAdvertisement.value_or(placeholderAdvertisement()));
}

void RingConnector::onRingConnected(const Advertisement &)
{
    // The advertisement is not used here; the flow goes straight to Authorized.
    setAuthorizationFinishedAndNotify();
}

// --- device callbacks ---------------------------------------------------------

void RingConnector::device_powerStateChanged(vaxon::Device::PowerState state)
{
    SPDLOG_INFO("{}: Power state changed to {}", vaxon::qptr(this), state);
    // A teardown in progress powers the device off itself, so its power reports must not clear the
    // model or restart discovery.
    if (m_connectorState.value() == TerminatingConnection)
        return;
    switch (state) {
    case vaxon::Device::Off:
    case vaxon::Device::PoweringOff:
        m_discoveryModel->clear();
        break;
    case vaxon::Device::On:
        m_discoveryModel->clear();
        // Example: a timeout of 15 starts a 15000 ms timer, and 0 starts none.
        if (m_anyDeviceDiscoveryTimeout > 0)
            m_nothingFoundTimer.start(m_anyDeviceDiscoveryTimeout * 1000);
        changeConnectorState(Discovering);
        break;
    case vaxon::Device::Fail:
        m_discoveryModel->clear();
        _notifyErrorAndDisconnect(connectorError(VaxonError::BluetoothNotEnabled, "Bluetooth not accessible"));
        break;
    // A transitional state; the flow waits for On or Fail.
    case vaxon::Device::PoweringOn:
        break;
    }
}

void RingConnector::device_connectionChanged(const Connection &connection)
{
    const ConnectorState state = m_connectorState.value();
    if (state == TerminatingConnection)
        return;
    switch (connection.state()) {
    case ConnectionTypes::Disconnecting:
        SPDLOG_INFO("{}: Disconnecting in state {}", vaxon::qptr(this), state);
        // Only two states react. A previous link this flow waits on moves it to
        // WaitingForPreviousDisconnected, and a planned reconnect runs its cleanup.
        if (state == WaitingForPreviousDisconnecting)
            changeConnectorState(WaitingForPreviousDisconnected);
        else if (state == DisconnectedForReconnect)
            onDisconnectForReconnectCleanup();
        break;
    case ConnectionTypes::Connecting:
        SPDLOG_INFO("{}: Ring connecting in state {}", vaxon::qptr(this), state);
        // The link has started to form, so the establish timeout no longer applies.
        m_establishTimer.stop();
        break;
    case ConnectionTypes::Connected:
        _ring_connected();
        break;
    case ConnectionTypes::Disconnected:
        _ring_disconnected();
        break;
    }
}

void RingConnector::_ring_connected()
{
    const ConnectorState state = m_connectorState.value();
    SPDLOG_INFO("{}: Ring connected in state {}", vaxon::qptr(this), state);
    // A link this flow did not ask for, the earlier flow's connect, has come up while waiting. It
    // is disconnected, and the flow resumes through the disconnect path toward a deferred
    // power-up.
    if (state == WaitingForPreviousConnected) {
        SPDLOG_WARN("{}: Previous flow has connected. Disconnect", vaxon::qptr(this));
        changeConnectorState(WaitingForPreviousDisconnecting);
        if (vaxon::Device *device = m_ring->device()) {
            if (auto error = guarded([device] { device->disconnect(PreviousLinkReconnectInterval); },
                                     "{}: Failed to disconnect existing connection before reconnect: {}",
                                     "{}: Failed to disconnect existing connection before reconnect: unknown error",
                                     this, VaxonError::BluetoothConnectionError,
                                     "Could not reset previous Bluetooth connection"))
                _notifyErrorAndDisconnect(*error);
        }
        return;
    }
    // A link that reports after the flow has ended is ignored.
    if (state == Disconnected)
        return;
    setDiscoveryDialogNeeded(false);
    changeConnectorState(Connected);
    // Only on a Vaxon-service link is the connected address stored as the bond and handed to the
    // ring's saveState. Example: a paired ring bonded to address A that links to address B keeps
    // A. An unpaired ring, or one with an empty bond, takes B and saves it.
    if (serviceClass() == vaxon::VaxonServiceClass::Vaxon) {
        if (!m_persistBondAddressOnConnect) {
            SPDLOG_INFO("{}: Skipping bond address persistence for this connection", vaxon::qptr(this));
        } else if (m_connectedAdvertisement && m_ring->device()) {
            const vaxon::Address connected = m_connectedAdvertisement->getAddress();
            const vaxon::Address bond = m_ring->bondAddress();
            // A paired ring's record names its own device only: a link to
            // any other device never becomes its bond.
            if (m_ring->isRingPaired() && !bond.isEmpty() && !connected.isSameAddress(bond)) {
                SPDLOG_WARN("{}: Connected device is not the paired ring; bond address kept", vaxon::qptr(this));
            } else {
                m_ring->setBondAddress(connected);
                m_ring->saveState();
            }
        }
    }
    // The link is up, so any pending reestablish timeout is cancelled before the flow is reported
    // connected.
    m_reestablishTimer.stop();
    // A link that comes up while none was asked for (a waiting state) has no
    // advertisement of ours: the placeholder stands in for it.
    onRingConnected(m_connectedAdvertisement.value_or(placeholderAdvertisement()));
}

void RingConnector::_ring_disconnected()
{
    const ConnectorState state = m_connectorState.value();
    SPDLOG_INFO("{}: Disconnected in state {}", vaxon::qptr(this), state);
    switch (state) {
    case WaitingForPreviousDisconnected:
        SPDLOG_WARN("{}: We will reconnect the ring after previous one signalled disconnection", vaxon::qptr(this));
        // After DeferredStepMs, _deferredReconnect sees WaitingForDeferredDisconnect and powers
        // the device on for this flow.
        changeConnectorState(WaitingForDeferredDisconnect);
        m_connectAfterDisconnectTimer.start(DeferredStepMs);
        break;
    // No teardown happens here: the state stays as it is and only deviceDisconnectedForReconnect
    // is emitted.
    case DisconnectedForReconnect:
        SPDLOG_INFO("{}: Connection terminated, but we will reconnect again", vaxon::qptr(this));
        emit deviceDisconnectedForReconnect();
        break;
    // These states either have no flow or are already waiting on m_connectAfterDisconnectTimer, so
    // a disconnect report changes nothing.
    case Disconnected:
    case WaitingForDeferredConnect:
    case WaitingForDeferredDisconnect:
        break;
    // Any other state, such as Discovering, Connecting, Connected or Authorized, loses its flow
    // and tears it down without an error.
    default:
        SPDLOG_INFO("{}: Connection terminated entirely", vaxon::qptr(this));
        _linkLostTeardown();
        break;
    }
}

void RingConnector::device_error(const Error &error)
{
    const ConnectorState state = m_connectorState.value();
    SPDLOG_ERROR("{}: Error in state {} with reason {}", vaxon::qptr(this), state, error.text());
    SPDLOG_ERROR("Stacktrace: {}", error.trace());
    switch (state) {
    case Disconnected:
        SPDLOG_ERROR("{}: Ignore previous error {}", vaxon::qptr(this), error);
        break;
    // An error from the previous link during a wait is not this flow's failure. It switches to
    // WaitingForDeferredConnect, so _deferredReconnect first powers off and then, one
    // DeferredStepMs later, powers on again.
    case WaitingForPreviousDisconnecting:
    case WaitingForPreviousDisconnected:
    case WaitingForPreviousConnected:
    case WaitingForDeferredConnect:
        SPDLOG_ERROR("{}: We will reconnect after error in previous device", vaxon::qptr(this));
        changeConnectorState(WaitingForDeferredConnect);
        m_connectAfterDisconnectTimer.start(DeferredStepMs);
        break;
    case TerminatingConnection:
        break;
    default:
        _notifyErrorAndDisconnect(error);
        break;
    }
}

void RingConnector::device_released(vaxon::Device::ReleaseReason reason)
{
    const ConnectorState state = m_connectorState.value();
    SPDLOG_INFO("{}: Device released ({}) in state {}", vaxon::qptr(this), reason, state);
    // Any release ends a running flow. Only the message tells removal apart from takeover by
    // another task.
    if (state == Disconnected || state == TerminatingConnection)
        return;
    if (reason == vaxon::Device::Removed)
        _notifyErrorAndDisconnect(connectorError(VaxonError::GeneralError, "The device was removed"));
    else
        _notifyErrorAndDisconnect(
            connectorError(VaxonError::GeneralError, "The device was taken over by another task"));
}

void RingConnector::_deferredReconnect()
{
    // A two-step sequence. In WaitingForDeferredConnect it powers off and waits another
    // DeferredStepMs. In WaitingForDeferredDisconnect it powers on, and discovery follows through
    // device_powerStateChanged. A timeout in any other state does nothing.
    const ConnectorState state = m_connectorState.value();
    SPDLOG_INFO("{}: Deferred reconnect in state {}", vaxon::qptr(this), state);
    vaxon::Device *device = m_ring->device();
    if (state == WaitingForDeferredConnect) {
        if (device)
            powerOffLogged("during deferred reconnect");
        changeConnectorState(WaitingForDeferredDisconnect);
        m_connectAfterDisconnectTimer.start(DeferredStepMs);
    } else if (state == WaitingForDeferredDisconnect) {
        changeConnectorState(PoweringUp);
        if (!device) {
            _notifyErrorAndDisconnect(connectorError(VaxonError::GeneralError, "Selected device is no longer available"));
            return;
        }
        if (auto error = guarded([device] { device->powerOn(); }, "{}: Failed to power on ring during connect: {}",
                                 "{}: Failed to power on ring during connect: unknown error", this,
                                 VaxonError::BluetoothConnectionError, "Could not start Bluetooth discovery"))
            _notifyErrorAndDisconnect(*error);
    }
}

void RingConnector::_reestablishFailure()
{
    const ConnectorState state = m_connectorState.value();
    SPDLOG_INFO("{}: Ring connection reestablish failure in state {}", vaxon::qptr(this), state);
    SPDLOG_INFO("{}: Stop with error", vaxon::qptr(this));
    // The code depends on the stage: RingNotFound before any link exists, RingConnectionTimeout
    // once connecting has begun. Other states ignore the timeout.
    if (state == PoweringUp || state == Discovering)
        _notifyErrorAndDisconnect(connectorError(VaxonError::RingNotFound, "Failed to establish connection to the ring"));
    else if (state == Connecting || state == Connected || state == Authorized)
        _notifyErrorAndDisconnect(
            connectorError(VaxonError::RingConnectionTimeout, "Failed to establish connection to the ring"));
}

// --- teardowns ----------------------------------------------------------------

void RingConnector::stopAllTimers()
{
    m_connectAfterDisconnectTimer.stop();
    m_reestablishTimer.stop();
    m_nothingFoundTimer.stop();
    m_establishTimer.stop();
}

void RingConnector::dropFlowData()
{
    // Clears everything one flow set up (filter, connected advertisement, expected address, dialog
    // choice and chosen address), so none of it carries into the next flow.
    m_filter = nullptr;
    m_connectedAdvertisement.reset();
    m_expectedAddress.reset();
    m_deferredSelectableName.reset();
    m_chosenAddress.reset();
}

void RingConnector::powerOffLogged(const char *context)
{
    // Exceptions from powerOff are logged and swallowed, so every teardown that calls this runs to
    // its end.
    vaxon::Device *device = m_ring->device();
    if (!device)
        return;
    // Only the device's current observer switches it off: another flow may
    // hold a live link on it.
    if (!device->isObservedBy(this)) {
        SPDLOG_INFO("{}: Not powering off {}: the device reports to another observer", vaxon::qptr(this), context);
        return;
    }
    try {
        device->powerOff();
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("{}: Failed to power off {}: {}", vaxon::qptr(this), context, exception.what());
    } catch (...) {
        SPDLOG_ERROR("{}: Failed to power off {}: unknown error", vaxon::qptr(this), context);
    }
}

void RingConnector::clearObserverIfRingExists()
{
    // Like powerOffLogged, this leaves another connector's observer in place.
    vaxon::Device *device = m_ring->device();
    if (device && device->isObservedBy(this))
        device->clearDeviceObserver();
}

void RingConnector::clearHint()
{
    // Without a hint provider the hint is left alone, which keeps a derived connector's binding on
    // it.
    if (m_hintProvider)
        setConnectorHint(QString());
}

void RingConnector::setHintFor(const Advertisement &advertisement)
{
    if (m_hintProvider)
        setConnectorHint(m_hintProvider(advertisement));
}

void RingConnector::_notifyErrorAndDisconnect(const Error &error)
{
    // The state moves to TerminatingConnection first, so callbacks raised during the teardown
    // (power reports, disconnects, errors) are ignored. The flow then powers off and releases the
    // observer. errorOccured and ringOperationsEnd are emitted only after Disconnected, so
    // receivers see a finished teardown.
    const ConnectorState state = m_connectorState.value();
    SPDLOG_ERROR("{} Got error {} in state {}", vaxon::qptr(this), error, state);
    SPDLOG_ERROR("Stack trace is:\n{}", error.trace());
    // Nothing runs to end; a second report of the same failure stays silent.
    if (state == Disconnected || state == TerminatingConnection)
        return;
    changeConnectorState(TerminatingConnection);
    stopAllTimers();
    dropFlowData();
    // The cleared name is announced by ringNameChanged further down, once the device is off.
    m_ringName.clear();
    onDisconnectCleanup();
    if (m_ring->device())
        powerOffLogged("after error");
    else
        SPDLOG_WARN("{}: Skipping powerOff after error because Ring was destroyed", vaxon::qptr(this));
    clearObserverIfRingExists();
    emit ringNameChanged();
    changeConnectorState(Disconnected);
    setDiscoveryDialogNeeded(false);
    ConnectorTracking::deactivateConnector(this);
    m_discoveryModel->clear();
    clearHint();
    emit errorOccured(error);
    emit ringOperationsEnd();
}

void RingConnector::disconnectFromDevice()
{
    const ConnectorState state = m_connectorState.value();
    SPDLOG_INFO("{}: Disconnect from device in state {}", vaxon::qptr(this), state);
    // A connected advertisement left behind in Disconnected is dropped; otherwise repeated calls
    // do nothing.
    if (state == Disconnected) {
        if (m_connectedAdvertisement) {
            SPDLOG_WARN("{}: Disconnected but has pending connection; clearing", vaxon::qptr(this));
            m_connectedAdvertisement.reset();
        }
        return;
    }
    if (state == TerminatingConnection)
        return;
    // Unlike the error teardown, this ends without errorOccured and also resets the last
    // advertisement to the placeholder.
    changeConnectorState(TerminatingConnection);
    m_connectAfterDisconnectTimer.stop();
    m_reestablishTimer.stop();
    dropFlowData();
    m_nothingFoundTimer.stop();
    m_establishTimer.stop();
    onDisconnectCleanup();
    powerOffLogged("during disconnect");
    setDiscoveryDialogNeeded(false);
    changeConnectorState(Disconnected);
    clearObserverIfRingExists();
    emit ringOperationsEnd();
    ConnectorTracking::deactivateConnector(this);
    m_discoveryModel->clear();
    clearHint();
    setLastAdvertisement(placeholderAdvertisement());
}

void RingConnector::_linkLostTeardown()
{
    // Runs when the link drops outside any planned step, and ends with deviceDisconnected instead
    // of errorOccured. This teardown leaves the hint and the last advertisement as they are.
    changeConnectorState(TerminatingConnection);
    dropFlowData();
    // The ring may be gone already: then there is nothing to power off.
    powerOffLogged("after disconnection");
    clearObserverIfRingExists();
    m_establishTimer.stop();
    m_nothingFoundTimer.stop();
    changeConnectorState(Disconnected);
    onDisconnectCleanup();
    setDiscoveryDialogNeeded(false);
    emit ringOperationsEnd();
    ConnectorTracking::deactivateConnector(this);
    m_discoveryModel->clear();
    emit deviceDisconnected();
}

// --- requests and responses ---------------------------------------------------

Command RingConnector::makeCommand(int procId, const unifiedProtocol_Request &request, int timeoutSeconds)
{
    // The controller id is always Unknown, and the timeout never falls below
    // MinimumRequestTimeout. Example: a requested 1 second gets MinimumRequestTimeout whenever
    // that is larger.
    return Command(Constants::ControllerIdInternal::Unknown, procId, request,
                   std::max(timeoutSeconds, MinimumRequestTimeout));
}

std::optional<Error> RingConnector::sendUnifiedProtocolRequest(int procId, const unifiedProtocol_Request &request,
                                                               int timeoutSeconds)
{
    Command command = makeCommand(procId, request, timeoutSeconds);
    vaxon::Device *device = m_ring->device();
    if (!isConnectedOrAuthorized() || !device) {
        // The caller learns that nothing went out instead of waiting for an
        // answer that never comes.
        SPDLOG_WARN("{}: Request {} not sent in state {}", vaxon::qptr(this), command, m_connectorState.value());
        return connectorError(VaxonError::BluetoothConnectionError, "Device is not connected");
    }
    // The answer comes back later through device_response.
    device->execute(command);
    return std::nullopt;
}

void RingConnector::device_response(const Response &response)
{
    // A flow being torn down takes no more answers.
    if (m_connectorState.value() == TerminatingConnection)
        return;
    // A receiver or a handler may let go of the connector's last owner.
    const std::shared_ptr<RingConnector> keepAlive = weak_from_this().lock();

    // Bootloader links publish each answer without the state check or handler dispatch. Only Error
    // and std::exception thrown by receivers are caught here.
    if (serviceClass() == vaxon::VaxonServiceClass::Bootloader) {
        try {
            emit responseReceived(response);
        } catch (const Error &error) {
            SPDLOG_CRITICAL("{}: Caught exception when processing response: {}", vaxon::qptr(this), error);
            _notifyErrorAndDisconnect(error);
        } catch (const std::exception &exception) {
            SPDLOG_CRITICAL("{}: Caught exception when processing response: {}", vaxon::qptr(this), exception.what());
            _notifyErrorAndDisconnect(connectorError(VaxonError::ProtocolError, "Could not process ring response"));
        }
        return;
    }

    SPDLOG_INFO("{}: Got response procid {} in state {}", vaxon::qptr(this), response.command.procId,
                m_connectorState.value());
    // Answers that arrive before the link is up, or after it is gone, are dropped without
    // publishing.
    if (!isConnectedOrAuthorized())
        return;

    SPDLOG_INFO("{}: Publishing dravik response", vaxon::qptr(this));
    try {
        emit responseReceived(response);
    } catch (const Error &error) {
        SPDLOG_CRITICAL("{}: Caught error: {}", vaxon::qptr(this), error);
        _notifyErrorAndDisconnect(error);
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("{}: Caught exception when handling response event publication: {}", vaxon::qptr(this),
                        exception.what());
        _notifyErrorAndDisconnect(connectorError(VaxonError::ProtocolError, "Could not process ring response"));
    }
    // A flow that ended while the answer was published (a failing receiver,
    // or one that disconnected) no longer hands answers to handlers.
    if (!isConnectedOrAuthorized()) {
        SPDLOG_INFO("{}: Flow ended while publishing; response not handled", vaxon::qptr(this));
        return;
    }
    dispatchResponse(response);
}

void RingConnector::dispatchResponse(const Response &response)
{
    // Copies the payload into the byte vector the handlers take.
    const std::vector<uint8_t> bytes(response.data.begin(), response.data.end());
    // An acknowledgement routes by the acknowledged command's package. A protected-operations
    // acknowledgement always routes to PROTECTED_OPERATIONS, whatever its package. Example: an
    // acknowledgement for a package-7 command with protectedOperationsAck set goes to the
    // PROTECTED_OPERATIONS handler.
    const int packageId =
        response.acknowledgedCommand ? response.acknowledgedCommand->packageId : response.command.packageId;
    const int routingKey = response.protectedOperationsAck ? int(commonDataTypes_PackageId_PROTECTED_OPERATIONS)
                                                           : packageId;
    const auto found = m_responseHandlers.constFind(routingKey);
    // A package with no registered factory ends the flow with a protocol error.
    if (found == m_responseHandlers.cend()) {
        SPDLOG_ERROR("{}: Ring sent us bad package {}", vaxon::qptr(this), packageId);
        _notifyErrorAndDisconnect(
            connectorError(VaxonError::ProtocolError, "Could not find response handler for package"));
        return;
    }
    SPDLOG_INFO("{}: Request MSG Type is {}", vaxon::qptr(this), packageId);
    // A copy: an executor may register again while its handler runs.
    const HandlerFactory factory = found.value();
    try {
        // A fresh handler is built for each answer and destroyed when handle returns.
        std::unique_ptr<dravik::protocol::ResponseHandler> handler = factory();
        handler->handle(bytes);
    } catch (const dravik::protocol::deserialization_error &exception) {
        SPDLOG_CRITICAL("{}: Caught deserialization exception {}", vaxon::qptr(this), exception.what());
        _notifyErrorAndDisconnect(connectorError(VaxonError::ProtocolError, "Please update your ring"));
    } catch (const Error &error) {
        SPDLOG_CRITICAL("{}: Caught error: {}", vaxon::qptr(this), error);
        _notifyErrorAndDisconnect(error);
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("{}: Caught exception {}", vaxon::qptr(this), exception.what());
        _notifyErrorAndDisconnect(
            connectorError(VaxonError::ProtocolError, "Received exception. Please update your ring or application"));
    } catch (...) {
        SPDLOG_CRITICAL("{}: Caught exception {}", vaxon::qptr(this), "unknown");
        _notifyErrorAndDisconnect(
            connectorError(VaxonError::ProtocolError, "Received exception. Please update your ring or application"));
    }
}

// --- discovery ------------------------------------------------------------------

void RingConnector::device_advertise(const Advertisement &advertisement)
{
    const ConnectorState state = m_connectorState.value();
    const QByteArray &data = advertisement.manufacturerData();
    SPDLOG_INFO("{}: Windows: Received advertisement {} in state {}", vaxon::qptr(this),
                advertisementLogText(advertisement), state);
    SPDLOG_INFO("{}: Windows: Raw manufacturer data: {} (length: {})", vaxon::qptr(this), data.toHex(' '),
                data.size());
    if (data.size() > 1)
        SPDLOG_INFO("{}: Windows: Advertisement type from raw data: {} (decoded as: {})", vaxon::qptr(this),
                    quint8(data.at(1)), Advertisement::decodeType(data));

    // Diagnostic only: it logs the mode of the device the user picked and decides nothing.
    if (m_deferredSelectableName) {
        if (const auto chosen = m_discoveryModel->findBySelectableName(*m_deferredSelectableName)) {
            const bool same = chosen->getAddress().isSameAddress(advertisement.getAddress());
            SPDLOG_INFO("{}: Windows: Selected device: {}, Current advertisement: {}, Address matches: {}",
                        vaxon::qptr(this), chosen->getAddress(), advertisement.getAddress(), same);
            if (same && advertisement.type() == Advertisement::Type::RegisteredBattery)
                SPDLOG_INFO("{}: Windows: Ring is in RegisteredBattery mode - user needs to double-tap to enter "
                            "pairing mode",
                            vaxon::qptr(this));
            else if (same && advertisement.type() == Advertisement::Type::Pairing)
                SPDLOG_INFO("{}: Windows: Ring is now in Pairing mode - ready for WinRT pairing!", vaxon::qptr(this));
        }
    }

    // Runs in every state, before the Discovering check, so batteries take advertisements even
    // while no discovery runs.
    bool drop = false;
    applyForeignRingRuleAndBattery(advertisement, drop);
    if (drop)
        return;

    // Collected only for the log line below.
    QStringList services;
    for (const QBluetoothUuid &uuid : advertisement.discoveredServices())
        services << uuid.toString(QUuid::WithoutBraces);
    SPDLOG_INFO("{}: Found advertisement {} in state {}", vaxon::qptr(this), advertisementLogText(advertisement),
                m_connectorState.value());
    SPDLOG_INFO("Services are {}", services.join(QStringLiteral(", ")));

    // From here on, only a discovering flow acts on the advertisement.
    if (m_connectorState.value() != Discovering)
        return;
    // Any advertisement that gets this far counts as found, even one the flow then skips.
    m_nothingFoundTimer.stop();
    if (!isForThisFlow(advertisement)) {
        SPDLOG_INFO("{}: {} is another paired device; not offered to the filter", vaxon::qptr(this),
                    advertisementLogText(advertisement));
        return;
    }
    SPDLOG_INFO("{}: Checking {} against filter", vaxon::qptr(this), advertisementLogText(advertisement));
    if (acceptsAdvertisement(advertisement)) {
        SPDLOG_INFO("Filter approved {} for {}", advertisementLogText(advertisement), vaxon::qptr(this));
        clearHint();
        setLastAdvertisement(advertisement);
        doConnectForAdvertise(advertisement);
        return;
    }
    SPDLOG_INFO("Filter did not approve for {}", vaxon::qptr(this));
    // A rejected advertisement still becomes the hint and the last advertisement when the app is
    // paired, or when it comes from the device the user picked.
    bool showIt = m_ring->isAppPaired();
    if (!showIt && m_deferredSelectableName) {
        const auto chosen = m_discoveryModel->findBySelectableName(*m_deferredSelectableName);
        showIt = chosen && chosen->getAddress().isSameAddress(advertisement.getAddress());
    }
    if (showIt && m_connectorState.value() == Discovering) {
        setHintFor(advertisement);
        setLastAdvertisement(advertisement);
    }
    emit ringFoundButSkipping(advertisement.type());
    emit advertisementDiscoveredButSkip(advertisement);
}

void RingConnector::applyForeignRingRuleAndBattery(const Advertisement &advertisement, bool &drop)
{
    // Has two outcomes. The advertisement is dropped when a paired app's Vaxon flow sees a device
    // that is neither this ring's bond, nor any paired ring's bond, nor the user's pick; otherwise
    // it may go to a battery. Example: a ring bonded in slot 1 advertises during slot 0's flow. It
    // matches a pairedRings entry and goes to that ring's battery instead of being dropped.
    const vaxon::Address bond = m_ring->bondAddress();
    const vaxon::Address advertised = advertisement.getAddress();
    const bool isSameAddress = advertised.isSameAddress(bond);
    const bool vaxonService = serviceClass() == vaxon::VaxonServiceClass::Vaxon;
    const bool appPaired = m_ring->isAppPaired();
    const int deviceIndex = m_ring->deviceIndex();
    SPDLOG_INFO("serviceClass() == {}, m_app.isPaired() == {}, m_ring.bondAddress() == {}, "
                "advertisement.getAddress() == {}, isSameAddress == {}, deviceIndex == {}",
                serviceClass(), appPaired, bond, advertised, isSameAddress, deviceIndex);

    QObject *matchedRing = nullptr;
    int matchedIndex = deviceIndex;
    const QList<ConnectorRing::PairedRing> paired = m_ring->pairedRings();
    // The first paired ring whose bond matches wins. Entries whose ring no longer exists are
    // skipped.
    for (const ConnectorRing::PairedRing &entry : paired) {
        if (entry.ring && entry.bondAddress.isSameAddress(advertised)) {
            matchedRing = entry.ring.data();
            matchedIndex = entry.deviceIndex;
            break;
        }
    }
    SPDLOG_INFO("serviceClass() == {}, m_app.isPaired() == {}, m_ring.bondAddress() == {}, "
                "advertisement.getAddress() == {}, isSameAddress == {}",
                serviceClass(), appPaired, bond, advertised, isSameAddress || matchedRing);

    // A device that the user picked in the discovery dialog is the flow's
    // own choice; every other flow of a paired application only ever deals
    // with the paired rings, in whichever slot its ring sits.
    const bool userPick = isUserPick(advertisement);
    const bool ownRingPaired = m_ring->isRingPaired();
    // A named bond or the ring's paired flag counts as having a bond, so an unpaired ring with an
    // unnamed bond never drops here.
    if (vaxonService && appPaired && !userPick && (!bond.name().isEmpty() || ownRingPaired) && !isSameAddress
        && !matchedRing) {
        SPDLOG_INFO("{}: Ignore advertisement {} as we are paired to {}", vaxon::qptr(this), advertised.name(), bond);
        drop = true;
        return;
    }

    QObject *ownRing = m_ring->device();
    QObject *target = ownRing;
    // Only on a paired app's Vaxon flow does a matching paired ring take the advertisement;
    // otherwise it stays with this ring's own device.
    if (vaxonService && appPaired && matchedRing)
        target = matchedRing;
    // A paired ring's battery (and through it its stored record) hears only
    // its own device.
    if (target == ownRing && ownRingPaired && !isSameAddress) {
        SPDLOG_INFO("{}: Advertisement {} is not of the paired ring; its battery does not take it", vaxon::qptr(this),
                    advertised.name());
        target = nullptr;
    }
    if (target && target != ownRing)
        SPDLOG_INFO("{}: Routing advertisement {} from connector ring index {} to matched device index {}",
                    vaxon::qptr(this), advertised.name(), deviceIndex, matchedIndex);
    if (target)
        m_ring->giveToBattery(target, advertisement);
}

bool RingConnector::isForThisFlow(const Advertisement &advertisement) const
{
    // A flow on a paired ring links to that ring only: linking it to another
    // paired ring would give the first one's record the other's address.
    if (serviceClass() != vaxon::VaxonServiceClass::Vaxon || !m_ring->isAppPaired() || !m_ring->isRingPaired())
        return true;
    // A device the user picked is let through even on a paired ring.
    if (isUserPick(advertisement))
        return true;
    return advertisement.getAddress().isSameAddress(m_ring->bondAddress());
}

bool RingConnector::isUserPick(const Advertisement &advertisement) const
{
    // While the dialog is open, or after a pick, every advertisement counts as the user's pick.
    // Otherwise only one from the address given to connectToChosenDevice does.
    if (m_discoveryDialogNeeded || m_deferredSelectableName)
        return true;
    return m_chosenAddress && advertisement.getAddress().isSameAddress(*m_chosenAddress);
}

bool RingConnector::acceptsAdvertisement(const Advertisement &advertisement)
{
    // The flow's filter may end the flow (and so drop itself) while it runs:
    // call a copy, and accept nothing from a flow that has ended meanwhile.
    const Filter filter = m_filter;
    if (!filter)
        return false;
    // The filter may have side effects: unpairedFilter adds to the model and sets the hint.
    const bool accepted = filter(advertisement);
    if (accepted && m_connectorState.value() != Discovering) {
        SPDLOG_WARN("{}: Flow ended while checking {}; not connecting", vaxon::qptr(this),
                    advertisementLogText(advertisement));
        return false;
    }
    return accepted;
}

bool RingConnector::unpairedFilter(const Advertisement &advertisement)
{
    // Example: before a pick, each advertisement is added to the model and rejected. After the
    // pick, only the picked address can pass, and only once the model calls it connectable; until
    // then its advertisement becomes the hint and the last advertisement.
    if (!m_deferredSelectableName) {
        SPDLOG_INFO("{} Connection address not set", vaxon::qptr(this));
        m_discoveryModel->addAdvertisement(advertisement);
        return false;
    }
    SPDLOG_INFO("{} Found deferred connection address", vaxon::qptr(this));
    const auto chosen = m_discoveryModel->findBySelectableName(*m_deferredSelectableName);
    if (!chosen) {
        SPDLOG_CRITICAL("{}: Ring {} no longer available", vaxon::qptr(this), *m_deferredSelectableName);
        return false;
    }
    if (!chosen->getAddress().isSameAddress(advertisement.getAddress())) {
        SPDLOG_INFO("{}: Ring at {}/{} doesn't match {}", vaxon::qptr(this), *m_deferredSelectableName,
                    *m_deferredSelectableName, advertisement.getAddress());
        return false;
    }
    if (m_discoveryModel->isConnectable(advertisement)) {
        SPDLOG_INFO("{}: We're connectable to {}", vaxon::qptr(this), advertisementLogText(advertisement));
        SPDLOG_INFO("{}: Windows: Advertisement type is {}, triggering connection for pairing", vaxon::qptr(this),
                    int(advertisement.type()));
        clearHint();
        // The placeholder is set here because device_advertise sets the accepted advertisement
        // itself straight after.
        setLastAdvertisement(placeholderAdvertisement());
        return true;
    }
    SPDLOG_INFO("{}: Wait until we're ready for {}", vaxon::qptr(this), chosen->getAddress());
    setHintFor(advertisement);
    setLastAdvertisement(advertisement);
    return false;
}

void RingConnector::discoveryDialogItemChosen(const QString &selectableName)
{
    SPDLOG_INFO("{}: Discovery dialog clicked {}", vaxon::qptr(this), selectableName);
    // Ignored unless the dialog is open during discovery, so a late click or a second click does
    // nothing.
    if (!m_discoveryDialogNeeded || m_connectorState.value() != Discovering)
        return;
    const auto entry = m_discoveryModel->findBySelectableName(selectableName);
    if (!entry) {
        SPDLOG_ERROR("{}: Item clicked at index {} not found ?", vaxon::qptr(this), selectableName);
        return;
    }
    m_deferredSelectableName = selectableName;
    // Closing the dialog keeps isUserPick true through m_deferredSelectableName.
    setDiscoveryDialogNeeded(false);
    SPDLOG_INFO("{}: Windows: Will wait for Pairing advertisement before triggering WinRT pairing", vaxon::qptr(this));
    setHintFor(*entry);
    setLastAdvertisement(*entry);
    // A connectable entry connects at once. Otherwise unpairedFilter connects when a later
    // advertisement from that address turns connectable.
    if (m_discoveryModel->isConnectable(*entry)) {
        SPDLOG_INFO("{}: Item is connectable. Connect now to {}", vaxon::qptr(this), entry->getAddress());
        doConnectForAdvertise(*entry);
    } else {
        SPDLOG_INFO("{}: Defer connection until ready to {}", vaxon::qptr(this), entry->getAddress());
        emit willBeConnectingToAddress(entry->getAddress());
    }
}

void RingConnector::doConnectForAdvertise(const Advertisement &advertisement)
{
    SPDLOG_INFO("{}: Connect to adveritsement {}", vaxon::qptr(this), advertisementLogText(advertisement));
    // Sets everything the connected stage reads before calling the device. Dropping the filter,
    // and the state moving to Connecting, keep any further advertisement from starting a second
    // connect. The advertisement and expected address are kept for _ring_connected.
    m_ringName = advertisement.getAddress().name();
    emit ringNameChanged();
    setHintFor(advertisement);
    setLastAdvertisement(advertisement);
    m_filter = nullptr;
    m_connectedAdvertisement = advertisement;
    m_expectedAddress = advertisement.getAddress();
    changeConnectorState(Connecting);
    emit connectingToDevice(advertisement.getAddress().name());
    emit willBeConnectingToAddress(advertisement.getAddress());
    if (m_ringConnectTimeout > 0) {
        SPDLOG_INFO("{}: Start establish timer: {}", vaxon::qptr(this), m_ringConnectTimeout);
        m_establishTimer.start(m_ringConnectTimeout * 1000);
    }
    vaxon::Device *device = m_ring->device();
    // A device that has vanished takes the error teardown, which also stops the establish timer
    // just started.
    if (!device) {
        _notifyErrorAndDisconnect(connectorError(VaxonError::GeneralError, "Selected device is no longer available"));
        return;
    }
    device->connect(advertisement, serviceClass());
}
