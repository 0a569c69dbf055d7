/*
 * Runs one factory reset as a state machine held in m_flowState. A begin call settles on a target
 * device (by serial, index, active device, or the ring given at construction), binds a new
 * ResetConnector to it and asks that connector to find and connect to the ring. Connector signals
 * then move the state through searching, selection and connecting. Once connected, a delayed reset
 * request goes out, and success is decided either by the ring's acknowledgement or by the link
 * dropping after the request, weighed against a grace timer. Success then removes the system
 * pairing and the registry entry, guarded by an operation id so that an answer from an earlier
 * flow is ignored; errors end in ResetFailed or NoRingFound.
 */
#include "controllers/resetcontroller.h"

#include "app.h"
#include "connectors/taskconnectors.h"
#include "controllers/failurereportcontroller.h"
#include "controllers/issuereport.h"
#include "controllers/logincontroller.h"
#include "controllers/protectedoperationscontroller.h"
#include "devicemanager.h"
#include "logging.h"
#include "protocol/requests.h"
#include "ring.h"
#include "settings.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QPointer>

namespace {

// Milliseconds between the connection and the reset request leaving through the dispatcher. A flow
// that leaves Resetting within this time sends nothing, because the queued call checks the state
// first.
constexpr int kResetRequestDelayMs = 100;
// Milliseconds after the request during which a dropped link is only remembered. The grace timeout
// then turns it into success; a drop after this window finalizes at once.
constexpr int kResetAckGraceMs = 3500;
// Milliseconds to wait for the system's answer to the pairing removal before the registry entry is
// removed anyway.
constexpr int kBluetoothUnpairGraceMs = 5000;
// Seconds given to the reset request itself. Its expiry is what fails a ring that stays connected
// and silent past the ack grace time.
constexpr int kResetRequestTimeoutSeconds = 20;
constexpr int kAnyDeviceDiscoveryTimeoutSeconds = 60;
constexpr int kRingConnectTimeoutSeconds = 120;

// Log name of a state, or "?" for a value the enum has no key for.
const char *stateName(ResetController::FlowState state)
{
    const char *key = QMetaEnum::fromType<ResetController::FlowState>().valueToKey(state);
    return key ? key : "?";
}

// Translates under the "ResetController" context, so the strings share one translation group.
QString trReset(const char *text)
{
    return QCoreApplication::translate("ResetController", text);
}

// The ring's serial number, empty while the ring has not told it yet (the
// model then reads "UNPAIRED", which names no device and must not become a
// target: the registry would find nothing to remove after the reset).
QString knownSerial(const vaxon::Ring &ring)
{
    const QString serial = ring.serialNumber();
    return serial == QLatin1String("UNPAIRED") ? QString() : serial;
}

// Drops the failure-report issue opened by beginResetFlow without reporting it. This is used on
// the exits that are not failures: end, success and no ring found.
void dropCurrentIssue()
{
    if (auto *reports = FailureReportController::instance())
        reports->clearCurrentIssue();
}

} // namespace

ResetController::ResetController(Status &status, vaxon::Ring &ring, App &app, Brain &brain)
    : Controller(Constants::ControllerIdInternal::Reset, status, ring, app, brain)
{
}

// Pending delayed commands are cancelled so the queued reset request cannot run. The connector's
// signals are cut so they no longer reach this object.
ResetController::~ResetController()
{
    m_dispatcher.cancelAll();
    if (m_connector)
        m_connector->disconnect(this);
}

// Binds the first connector to the active device, or to the constructed ring when there is none,
// without emitting connectorChanged. rebindConnectorForDevice calls shared_from_this, so this must
// run after a shared pointer owns the object.
void ResetController::construct()
{
    vaxon::Ring *target = &m_ring;
    if (DeviceManager *devices = m_app.deviceManager(); devices && devices->activeDevice())
        target = devices->activeDevice();
    rebindConnectorForDevice(*target, false);

    m_pairedDeviceLookupTimer.setObjectName(QStringLiteral("PairedDeviceLookupTimer"));
    m_pairedDeviceLookupTimer.setParent(this); // found by name
    m_pairedDeviceLookupTimer.setSingleShot(true);
    // The paired-ring lookup waits as long as the settings' discovery timeout; on expiry
    // noPairedRingFound moves a still-searching flow to NoRingFound.
    m_pairedDeviceLookupTimer.setInterval(Settings::instance()->ringDiscoveryTimeout());
    connect(&m_pairedDeviceLookupTimer, &QTimer::timeout, this, &ResetController::noPairedRingFound);

    m_resetAckGraceTimer.setObjectName(QStringLiteral("ResetAckGraceTimer"));
    m_resetAckGraceTimer.setParent(this); // found by name
    m_resetAckGraceTimer.setSingleShot(true);
    m_resetAckGraceTimer.setInterval(kResetAckGraceMs);
    connect(&m_resetAckGraceTimer, &QTimer::timeout, this, &ResetController::resetAckGraceTimeout);

    m_bluetoothUnpairGraceTimer.setObjectName(QStringLiteral("BluetoothUnpairGraceTimer"));
    m_bluetoothUnpairGraceTimer.setParent(this); // found by name
    m_bluetoothUnpairGraceTimer.setSingleShot(true);
    m_bluetoothUnpairGraceTimer.setInterval(kBluetoothUnpairGraceMs);
    connect(&m_bluetoothUnpairGraceTimer, &QTimer::timeout, this, &ResetController::bluetoothUnpairGraceTimeout);
}

RingConnector *ResetController::connector() const
{
    return m_connector.get();
}

void ResetController::setFlowState(FlowState state)
{
    // Logs every call, including one that sets the state it already has; listeners learn of the
    // change through the bindable property's notify signal.
    SPDLOG_INFO("Change state {} -> {}", stateName(m_flowState.value()), stateName(state));
    m_flowState = state;
}

void ResetController::setResetError(const Error &error)
{
    m_resetError = error;
    emit resetErrorChanged();
}

// Relies on the enum order: states 1 to 5 (SearchingForRing to Resetting) are running. Idle,
// ResetDone, ResetFailed and NoRingFound lie outside, so a new flow may start from any of them.
bool ResetController::inFlow() const
{
    const FlowState state = flowState();
    return state >= SearchingForRing && state <= Resetting;
}

// Replaces the connector wholesale. The old connector's signals are cut, and a new one is built
// for the ring with this object registered as the handler of RESET packages. Per-connector state
// therefore never leaks between devices. announce is false only during construct.
void ResetController::rebindConnectorForDevice(vaxon::Ring &ring, bool announce)
{
    if (m_connector)
        m_connector->disconnect(this);
    auto connector = std::make_shared<ResetConnector>(m_app, ring);
    connector->baseConstruct();
    connector->registerResponseHandler<dravik::protocol::ResetResponseHandler>(commonDataTypes_PackageId_RESET,
                                                                             shared_from_this());
    // A reset the ring guards waits for a grant of the protected-operations
    // service, relayed for this ring through this connector.
    auto relay = std::make_unique<ProtectedOperationsController>(ring, m_app);
    // Assigning here destroys the previous relay, which was bound to the previous ring and
    // connector.
    m_protectedOperations = std::move(relay);
    m_protectedOperations->registerWithConnector(connector);
    // The ring answered the reset with its request for a grant; once the
    // service refuses (or fails), no acknowledgement will ever come and the
    // link stays up, so the refusal ends the flow.
    connect(m_protectedOperations.get(), &ProtectedOperationsController::authorizationFailed, this,
            [this](const QString &error, int, bool) {
                // A refusal outside the wait for completion, for example before the request went
                // out, is ignored here.
                if (waitingForResetCompletion())
                    notifyError(Error(VaxonError::GeneralError, error, QString()));
            });
    connect(connector.get(), &RingConnector::errorOccured, this, &ResetController::notifyError);
    connect(connector.get(), &RingConnector::deviceDisconnected, this, &ResetController::deviceDisconnected);
    connect(connector.get(), &RingConnector::deviceConnected, this, &ResetController::deviceConnected);
    connect(connector.get(), &RingConnector::connectorStateChanges, this, &ResetController::connectorStateChanges);
    attachConnector(this, connector.get(), &m_app);
    m_connector = std::move(connector);
    if (announce)
        emit connectorChanged();
}

// Ignored while a flow runs. An unknown index logs and returns without touching the state.
// beginResetFlow resolves the target again and rebinds once more, starting from the index and
// serial stored here.
void ResetController::beginResetFlowForDevice(int deviceIndex)
{
    SPDLOG_INFO("Begin reset flow for device at index {}", deviceIndex);
    if (inFlow()) {
        // A running flow keeps its device and connector.
        SPDLOG_WARN("beginResetFlow ignored: reset flow already in progress (state={})", stateName(flowState()));
        return;
    }
    DeviceManager *devices = m_app.deviceManager();
    if (!devices) {
        SPDLOG_WARN("DeviceManager not available, falling back to default reset flow");
        beginResetFlow();
        return;
    }
    vaxon::Ring *device = devices->deviceAt(deviceIndex);
    if (!device) {
        SPDLOG_ERROR("Device at index {} not found", deviceIndex);
        return;
    }
    m_targetIndex = deviceIndex;
    // knownSerial keeps "UNPAIRED" out of the target, so resolveTarget and unpair fall back to the
    // index.
    m_targetSerial = knownSerial(*device);
    SPDLOG_INFO("Target device serial: {}", m_targetSerial);
    rebindConnectorForDevice(*device);
    beginResetFlow();
}

// Looks the serial up and hands over to the index form, which repeats the in-flow check. A serial
// the registry does not know logs and changes nothing.
void ResetController::beginResetFlowForDeviceBySerial(const QString &serialNumber)
{
    SPDLOG_INFO("Begin reset flow for device with serial {}", serialNumber);
    if (inFlow()) {
        SPDLOG_WARN("beginResetFlow ignored: reset flow already in progress (state={})", stateName(flowState()));
        return;
    }
    DeviceManager *devices = m_app.deviceManager();
    if (!devices) {
        SPDLOG_WARN("DeviceManager not available");
        beginResetFlow();
        return;
    }
    const int index = devices->indexOfDevice(serialNumber);
    if (index < 0) {
        SPDLOG_ERROR("Device with serial {} not found", serialNumber);
        return;
    }
    beginResetFlowForDevice(index);
}

// Lookup order: the stored serial first, taking its current index, since devices may have shifted.
// Next comes the stored index if it is valid, then the active device, then the constructed ring.
// Example: target serial at index 2, and an earlier device is removed; indexOfDevice now gives 1,
// so m_targetIndex becomes 1.
vaxon::Ring *ResetController::resolveTarget()
{
    DeviceManager *devices = m_app.deviceManager();
    vaxon::Ring *target = nullptr;
    if (devices) {
        const auto inRange = [devices](int index) { return index >= 0 && index < devices->deviceCount(); };
        if (!m_targetSerial.isEmpty()) {
            const int index = devices->indexOfDevice(m_targetSerial);
            if (!inRange(index)) {
                SPDLOG_WARN("Requested target serial {} no longer exists. Falling back to active device.",
                            m_targetSerial);
                // The stored index is cleared too, so the check below falls through to the active
                // device.
                forgetTarget();
            } else {
                m_targetIndex = index;
                target = devices->deviceAt(index);
            }
        }
        // No device found by serial, and the stored index is unusable: switch to the active device
        // and refresh the serial from it.
        if (!target && (!inRange(m_targetIndex) || !devices->deviceAt(m_targetIndex))) {
            const int active = devices->activeDeviceIndex();
            if (inRange(active)) {
                target = devices->deviceAt(active);
                m_targetIndex = active;
                m_targetSerial = target ? knownSerial(*target) : QString();
                SPDLOG_INFO("Auto-targeting active device at index {} (serial: {})", active, m_targetSerial);
            }
        } else if (!target) {
            target = devices->deviceAt(m_targetIndex);
        }
        // Records the serial for a target reached by index once the ring has reported one.
        if (target && m_targetSerial.isEmpty())
            m_targetSerial = knownSerial(*target);
    }
    // No registry, or nothing usable in it: the reset goes to the ring given at construction, with
    // no target recorded. unpair then takes its active-device or constructed-ring path.
    if (!target) {
        if (!m_targetSerial.isEmpty() || m_targetIndex >= 0)
            SPDLOG_WARN("Could not resolve target device for reset. Falling back to legacy ring.");
        forgetTarget();
        target = &m_ring;
    }
    return target;
}

void ResetController::beginResetFlow()
{
    if (inFlow()) {
        SPDLOG_WARN("beginResetFlow ignored: reset flow already in progress (state={})", stateName(flowState()));
        return;
    }
    // A previous success whose pairing removal had not been answered yet gets its registry cleanup
    // now, before the flags below are reset.
    completePendingCleanup();
    m_resetAckGraceTimer.stop();
    m_bluetoothUnpairGraceTimer.stop();
    m_resetCommandIssued = false;
    m_resetFinalized = false;
    m_linkDroppedAfterRequest = false;
    // Raising the id makes any system unpair answer still on its way stale. Setting
    // m_unpairFinalized means no cleanup is pending for the new flow.
    ++m_unpairOpId;
    m_unpairFinalized = true;

    rebindConnectorForDevice(*resolveTarget());
    setResetError(Error());
    // Opens the issue that notifyError fills and reports on failure, and that the other exits
    // drop.
    if (auto *reports = FailureReportController::instance())
        reports->beginIssue(QStringLiteral("FactoryReset"));

    // A paired app looks for its own ring. An unpaired one accepts any ring, chosen by the user in
    // the discovery dialog, and so starts in DeviceSelection.
    const bool paired = m_app.isPaired();
    m_accessMode = paired ? ResetConnector::PairedRing : ResetConnector::AnyRing;
    m_connector->setAnyDeviceDiscoveryTimeout(kAnyDeviceDiscoveryTimeoutSeconds);
    m_connector->setRingConnectTimeout(kRingConnectTimeoutSeconds);
    m_connector->setDiscoveryDialogNeeded(!paired);
    setFlowState(paired ? SearchingForRing : DeviceSelection);
    m_connector->connectForFactoryReset(ResetConnector::ResetAccess(m_accessMode));
}

// Leaves the flow from any state. Pending registry cleanup runs first, timers stop, and the flags
// and operation id go back to their between-flow values.
void ResetController::endResetFlow()
{
    completePendingCleanup();
    m_pairedDeviceLookupTimer.stop();
    m_resetAckGraceTimer.stop();
    m_bluetoothUnpairGraceTimer.stop();
    m_resetCommandIssued = false;
    m_resetFinalized = false;
    m_linkDroppedAfterRequest = false;
    ++m_unpairOpId;
    m_unpairFinalized = true;
    // Idle is set before the disconnect, so a disconnection reported afterwards finds no running
    // flow and raises no error.
    setFlowState(Idle);
    m_dispatcher.cancelAll();
    dropCurrentIssue();
    m_connector->disconnectFromDevice();
    setResetError(Error());
    forgetTarget();
}

// Only acts while the discovery dialog is showing; a choice arriving in any other state is
// dropped.
void ResetController::connectToSelectedRing(const QString &nameId)
{
    if (flowState() != DeviceSelection)
        return;
    m_connector->discoveryDialogItemChosen(nameId);
}

// Translates connector states into flow states while a flow runs. Every connector state ordered
// from WaitingForPreviousDisconnecting to Discovering counts as searching. In a paired app that
// (re)starts the lookup timer, so each return to searching gets a full timeout.
void ResetController::connectorStateChanges()
{
    if (!inFlow())
        return;
    const RingConnector::ConnectorState state = m_connector->connectorState();
    if (state >= RingConnector::WaitingForPreviousDisconnecting && state <= RingConnector::Discovering) {
        if (m_app.isPaired()) {
            m_pairedDeviceLookupTimer.start();
            setFlowState(SearchingForRing);
        } else {
            setFlowState(DeviceSelection);
        }
    } else if (state == RingConnector::Connecting) {
        m_pairedDeviceLookupTimer.stop();
        setFlowState(Connecting);
    } else if (state == RingConnector::Connected && m_accessMode == ResetConnector::PairedRingAgain) {
        setFlowState(TapToAuthenticate);
    }
}

// Keeps the advertisement, whose address later decides whether a system pairing is removed. It
// then enters Resetting and queues the request; the QPointer and the state check cover an object
// destroyed, or a flow left, during the delay.
void ResetController::deviceConnected(Advertisement advertisement)
{
    SPDLOG_INFO("Connected to {}", advertisement.getAddress());
    // A reconnection outside a flow (or after its end) must not reset a ring.
    if (!inFlow()) {
        SPDLOG_WARN("Connection outside a reset flow ignored (state={})", stateName(flowState()));
        return;
    }
    m_connectedAdvertisement = advertisement;
    setFlowState(Resetting);
    QPointer<ResetController> self(this);
    m_dispatcher.call(
        [self] {
            if (!self || self->flowState() != Resetting)
                return;
            SPDLOG_INFO("Issue reset command");
            // Only a request that really went out can explain a dropped link
            // as the ring rebooting: a refused one fails the flow.
            if (const auto error = self->m_connector->sendUnifiedProtocolRequest(
                    0, dravik::protocol::reset::buildResetRequest(), kResetRequestTimeoutSeconds)) {
                self->notifyError(*error);
                return;
            }
            self->m_resetCommandIssued = true;
            self->m_resetAckGraceTimer.start();
        },
        kResetRequestDelayMs);
}

// True only between a request that really went out and the point where success is decided.
// Disconnects and link errors in this window are read as the ring rebooting.
bool ResetController::waitingForResetCompletion() const
{
    return flowState() == Resetting && m_resetCommandIssued && !m_resetFinalized;
}

// Stops the lookup timer even outside a flow, then ignores the error. A link error while awaiting
// completion counts as the expected reboot, not a failure. Any other error cancels the queued
// request, disconnects and records the error; resetErrorChanged is emitted only when the error
// differs.
void ResetController::notifyError(Error error)
{
    m_pairedDeviceLookupTimer.stop();
    if (!inFlow())
        return;
    if (waitingForResetCompletion() && error.errorCode() == VaxonError::BluetoothConnectionError) {
        SPDLOG_WARN("Ignoring transient BluetoothConnectionError while waiting for reset completion: {}", error);
        linkDroppedAfterRequest();
        return;
    }
    m_dispatcher.cancelAll();
    SPDLOG_ERROR("Got error {}\nStack trace: {}", error, error.trace());
    m_connector->disconnectFromDevice();
    m_resetAckGraceTimer.stop();
    if (!(error == m_resetError))
        setResetError(error);

    const VaxonError code = error.errorCode();
    // Not-found errors drop the issue unreported; every other error is reported with its text
    // before ResetFailed.
    if (code == VaxonError::NoRingFound || code == VaxonError::RingNotFound) {
        // The device went out of reach, in whichever running state: the page
        // shows that no device was found and offers to try again.
        goToNoRingFound();
        return;
    }
    if (auto issue = FailureReportController::currentIssue()) {
        issue->appendLogDetail(QString::fromStdString(fmt::format("{}", error)));
        issue->setError(error);
        if (auto *reports = FailureReportController::instance())
            reports->reportCurrentIssue();
    }
    setFlowState(ResetFailed);
}

// Example: request at t=0. A drop at t=1 s waits for the grace timeout and succeeds at t=3.5 s; a
// drop at t=5 s succeeds at once.
void ResetController::linkDroppedAfterRequest()
{
    m_linkDroppedAfterRequest = true;
    // The ring dropped the link only after the grace time ran out: the reboot
    // came late, but it came.
    if (!m_resetAckGraceTimer.isActive())
        finalizeResetSuccess();
}

// A disconnect during the wait for completion means reboot. In any other case it becomes a link
// error, which a running flow turns into ResetFailed.
void ResetController::deviceDisconnected()
{
    if (waitingForResetCompletion()) {
        SPDLOG_WARN("Device disconnected while reset command is in flight; waiting for reset ACK grace timeout");
        linkDroppedAfterRequest();
        return;
    }
    notifyError(Error(VaxonError::BluetoothConnectionError, trReset("Ring disconnected"), QString()));
}

void ResetController::goToNoRingFound()
{
    m_dispatcher.cancelAll();
    m_connector->disconnectFromDevice();
    dropCurrentIssue();
    setFlowState(NoRingFound);
}

// The state check makes a late signal from an earlier stage do nothing.
void ResetController::noUnpairedRingsFound()
{
    if (flowState() != DeviceSelection)
        return;
    SPDLOG_ERROR("No devices have been found");
    goToNoRingFound();
}

// The lookup timer may fire after the connector has moved on; only a flow still searching gives
// up.
void ResetController::noPairedRingFound()
{
    if (flowState() != SearchingForRing)
        return;
    SPDLOG_ERROR("Paired device not found");
    goToNoRingFound();
}

// An acknowledgement counts only while a sent request awaits completion; it ends the wait even
// inside the grace window.
void ResetController::executeAckCallback()
{
    SPDLOG_INFO("Reset ACK received");
    if (!waitingForResetCompletion())
        return;
    finalizeResetSuccess();
}

// A negative answer from the ring: the issue is tagged as a protocol error and the flow fails with
// the ring's text. notifyError disconnects once more and sets ResetFailed.
void ResetController::executeErrorCallback(const std::string &text)
{
    SPDLOG_ERROR("Error NAK received");
    m_connector->disconnectFromDevice();
    if (auto issue = FailureReportController::currentIssue())
        issue->setErrorCategory(QStringLiteral("Protocol"));
    const QString ringText = QString::fromStdString(text);
    SPDLOG_ERROR("Received reset error: {}", ringText);
    notifyError(Error(VaxonError::GeneralError, trReset("Received error: %1").arg(ringText), QString()));
}

// Ends the grace window. A link that dropped during it means success now. A link still up means no
// reset is proven, so the flow waits for the request's own timeout error.
void ResetController::resetAckGraceTimeout()
{
    if (!waitingForResetCompletion())
        return;
    if (!m_linkDroppedAfterRequest) {
        // The ring is still connected and silent: it has not rebooted, so
        // nothing says it was reset. The request's own time-out ends the flow.
        SPDLOG_WARN("Reset ACK grace timeout reached while the ring is still connected; waiting for its answer");
        return;
    }
    SPDLOG_WARN("Reset ACK grace timeout reached; finalizing reset as successful after expected disconnect");
    finalizeResetSuccess();
}

// Picks the ring whose system pairing is removed, in the same order as resolveTarget: target
// serial (refreshing the index), stored index, active device, constructed ring.
vaxon::Ring *ResetController::unpairingRing()
{
    if (DeviceManager *devices = m_app.deviceManager()) {
        if (!m_targetSerial.isEmpty()) {
            const int index = devices->indexOfDevice(m_targetSerial);
            if (index >= 0) {
                m_targetIndex = index;
                return devices->deviceAt(index);
            }
        }
        if (vaxon::Ring *ring = devices->deviceAt(m_targetIndex))
            return ring;
        if (vaxon::Ring *ring = devices->activeDevice())
            return ring;
    }
    return &m_ring;
}

// Runs at most once per flow, because m_resetFinalized is checked first. Whichever of ack, late
// drop or grace timeout comes first wins.
void ResetController::finalizeResetSuccess()
{
    if (m_resetFinalized)
        return;
    m_resetFinalized = true;
    m_resetAckGraceTimer.stop();

    // The removal of the wiped device is set up before ResetDone is
    // announced: a listener that ends the flow from within the announcement
    // ("Got it" at once) then completes it, as a later one does. The system
    // answers the unpair on a later turn at the earliest.
    vaxon::Ring *ring = unpairingRing();
    // A fresh id ties this removal's answer to this success alone; unpairFinished rejects any
    // other id.
    const quint64 opId = ++m_unpairOpId;
    m_unpairFinalized = false;
    m_bluetoothUnpairGraceTimer.start();
    // The system pairing is asked to go only when the connected advertisement's address carries a
    // name. Otherwise the registry entry is removed directly below.
    const bool systemPairing = !m_connectedAdvertisement.getAddress().name().isEmpty();
    if (systemPairing) {
        QPointer<ResetController> self(this);
        ring->removeBluetoothPairing(m_connectedAdvertisement.getAddress().deviceInfo().address(), [self, opId] {
            if (self)
                self->unpairFinished(opId);
        });
    }

    // The connector of the reset: the removal may bind another one while
    // the flow is left from within the announcement.
    const std::shared_ptr<ResetConnector> connector = m_connector;
    setFlowState(ResetDone);
    connector->disconnectFromDevice();
    dropCurrentIssue();
    // Nothing to ask the system: the registry entry goes now, unless the
    // flow was already left (and the entry removed) within the announcement.
    if (!systemPairing && !m_unpairFinalized)
        unpairFinished(opId);
}

// Example: success with id 4, then the user ends the flow. completePendingCleanup removes the
// entry with id 4 and endResetFlow raises the id to 5, so the system's answer carrying 4 is
// dropped here.
void ResetController::unpairFinished(quint64 opId)
{
    if (opId != m_unpairOpId) {
        SPDLOG_WARN("Ignoring stale system Bluetooth unpair callback (opId={}, expected={})", opId, m_unpairOpId);
        return;
    }
    // The grace timeout, the cleanup and the system answer may all arrive; only the first one
    // removes the entry.
    if (m_unpairFinalized)
        return;
    m_unpairFinalized = true;
    m_bluetoothUnpairGraceTimer.stop();
    unpair();
}

void ResetController::completePendingCleanup()
{
    // The ring has confirmed its reset and no longer knows this computer: a
    // flow that ends (or starts again) before the system answered the unpair
    // must not leave the wiped device in the registry. The system's late
    // answer then finds a newer operation id and is ignored.
    if (!m_resetFinalized || m_unpairFinalized)
        return;
    SPDLOG_INFO("Flow left before the system unpair answered; removing the reset device now");
    unpairFinished(m_unpairOpId);
}

// The system never answered. The entry is removed anyway, and a later answer finds the cleanup
// done.
void ResetController::bluetoothUnpairGraceTimeout()
{
    if (m_unpairFinalized)
        return;
    SPDLOG_WARN("System Bluetooth unpair callback timed out; finalizing local unpair cleanup");
    unpairFinished(m_unpairOpId);
}

// Logs the user out through the login controller found by id. A lookup that throws is logged; a
// missing or other-typed controller does nothing.
void ResetController::logoutUser()
{
    try {
        if (auto *login = qobject_cast<LoginController *>(Controller::getControllerById(
                Constants::ControllerIdInternal::Login)))
            login->logoutUser();
    } catch (const std::exception &e) {
        SPDLOG_WARN("No login controller to log the user out: {}", e.what());
    }
}

void ResetController::forgetTarget()
{
    m_targetIndex = -1;
    m_targetSerial.clear();
}

// Removes the reset device from the registry. An empty or absent registry unpairs the constructed
// ring instead, marks the app unpaired and logs out.
void ResetController::unpair()
{
    DeviceManager *devices = m_app.deviceManager();
    if (!devices || devices->deviceCount() == 0) {
        m_ring.unpairThisRing();
        m_app.setPairState(App::Unpaired);
        logoutUser();
        return;
    }
    const bool specificTarget = !m_targetSerial.isEmpty() || m_targetIndex >= 0;
    bool removed = false;
    if (!m_targetSerial.isEmpty()) {
        SPDLOG_INFO("Removing target device with serial {} after factory reset", m_targetSerial);
        removed = devices->removeDeviceBySerialNumber(m_targetSerial);
        if (!removed)
            SPDLOG_WARN("Target serial {} no longer exists in DeviceManager", m_targetSerial);
    }
    // The index is used only when the serial did not match and the device at that index has the
    // expected serial or none is known. This avoids removing a device that moved into the slot.
    // Example: target index 3 with a count of 3 is out of range and nothing is removed.
    if (!removed && m_targetIndex >= 0) {
        if (m_targetIndex >= devices->deviceCount()) {
            SPDLOG_WARN("Target device index {} is out of range (count={})", m_targetIndex, devices->deviceCount());
        } else if (vaxon::Ring *device = devices->deviceAt(m_targetIndex)) {
            if (m_targetSerial.isEmpty() || m_targetSerial == device->serialNumber()) {
                SPDLOG_INFO("Removing target device at index {} after factory reset", m_targetIndex);
                removed = devices->removeDevice(m_targetIndex);
            } else {
                SPDLOG_WARN("Target index {} points to serial {} (expected {})", m_targetIndex,
                            device->serialNumber(), m_targetSerial);
            }
        }
    }
    // No target at all: the active device goes, or index 0 when the active index is out of range.
    if (!specificTarget) {
        int index = devices->activeDeviceIndex();
        if (index < 0 || index >= devices->deviceCount())
            index = 0;
        SPDLOG_INFO("Removing active device at index {} after factory reset (no specific target)", index);
        removed = devices->removeDevice(index);
    }
    forgetTarget();

    // Nothing removed: the pair state and the connector stay as they are.
    if (!removed) {
        SPDLOG_ERROR("Factory reset cleanup could not remove a device from DeviceManager");
        return;
    }
    // Devices remain: the connector follows the new active device. When the last one goes, it
    // falls back to the constructed ring, the app becomes unpaired and the user is logged out.
    if (devices->deviceCount() > 0) {
        if (vaxon::Ring *active = devices->activeDevice())
            rebindConnectorForDevice(*active);
        return;
    }
    rebindConnectorForDevice(m_ring);
    m_app.setPairState(App::Unpaired);
    logoutUser();
}
