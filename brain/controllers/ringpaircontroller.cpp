/*
 * Runs the ring-pairing flow behind the setup screens: each user-action slot moves m_screenId and
 * m_flowState, and resetEverything returns all flow state to a chosen screen. One pairing
 * connector, rebuilt by bindConnectorForRing whenever the target ring changes, carries discovery
 * and sends setup, device-info and update answers to shared proxies. The target is the primary
 * ring or a second-device slot added to the DeviceManager. resolvePairingTargetRing recovers a
 * slot that has disappeared, and cleanupUnpairedSecondDeviceSlot removes one whose pairing never
 * finished. Firmware-update state reaches the UI through Qt property bindings on the setup
 * updater, and the unpair methods remove devices and log the user out.
 */
#include "ringpaircontroller.h"

#include "app.h"
#include "bluetooth/bluetoothstatemanager.h"
#include "components/firmwareupdaterstm32.h"
#include "connectors/ringpairingconnector.h"
#include "controllers/failurereportcontroller.h"
#include "controllers/logincontroller.h"
#include "controllers/protectedoperationscontroller.h"
#include "controllers/setupresponsehandlerproxy.h"
#include "devicemanager.h"
#include "logging.h"
#include "status.h"
#include "protocol_proxy/protocol_proxy.h"
#include "ring.h"
#include "sysnotify/notificationmanager.h"
#include "sysnotify/notificationobject.h"
#include "task/immediatebgtask.h"

#include <QMetaEnum>

#include <stdexcept>

// Logs the calling method's name prefixed with the class name, for slots driven by button presses.
#define LOG_CLICKED() SPDLOG_INFO("Clicked {}", std::string("RingPairController::") + __func__)

namespace {

// Looks the value up in Qt's meta-object table for its enum, so Enum must be registered with
// Q_ENUM; a value with no key prints as "?".
template<typename Enum>
fmt::string_view enumKey(Enum value)
{
    const char *key = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return key ? fmt::string_view(key) : fmt::string_view("?");
}

} // namespace

// Lets the flow and screen enums print by key name in the log lines of setFlowState and
// setScreenId.
fmt::string_view fmt::formatter<RingPairController::FlowState>::keyOf(RingPairController::FlowState state)
{
    return enumKey(state);
}

fmt::string_view fmt::formatter<RingPairController::FlowScreenId>::keyOf(RingPairController::FlowScreenId screen)
{
    return enumKey(screen);
}

// A null notification manager falls back to the global instance. The notification objects,
// background task and both timers are children of the controller, so Qt deletes them with it.
// construct() runs last because its bindings and notification setup use the objects created here.
RingPairController::RingPairController(Status &status, vaxon::Ring &ring, App &app, Brain &brain,
                                       SysNotify::NotificationManager *notifications)
    : Controller(Constants::ControllerIdInternal::PairRing, status, ring, app, brain)
    , m_notifications(notifications ? notifications : SysNotify::NotificationManager::instance())
{
    m_fwuProgressNotification = new SysNotify::NotificationObject;
    m_fwuErrorNotification = new SysNotify::NotificationObject;
    m_fwuSuccessNotification = new SysNotify::NotificationObject;
    for (SysNotify::NotificationObject *notification :
         {m_fwuProgressNotification, m_fwuErrorNotification, m_fwuSuccessNotification})
        notification->setParent(this);
    m_backgroundTask = new ImmediateBgTask(this);
    m_discoveryRestartTimer = new QTimer(this);
    m_discoveryRestartTimer->setObjectName(QStringLiteral("DiscoveryRestartTimer"));
    m_discoveryRestartTimer->setSingleShot(true);
    m_discoveryRestartTimer->setInterval(DiscoveryRestartDelayMs);
    connect(m_discoveryRestartTimer, &QTimer::timeout, this, &RingPairController::restartDiscoveryIfStillDisconnected);
    m_updateLookupTimer = new QTimer(this);
    m_updateLookupTimer->setObjectName(QStringLiteral("DeferredUpdateCheckTimer"));
    m_updateLookupTimer->setSingleShot(true);
    // Copying the shared pointer keeps the running check alive while abandonDeferredPrecheck works
    // on it; with no check running, the timeout does nothing.
    connect(m_updateLookupTimer, &QTimer::timeout, this, [this] {
        if (const std::shared_ptr<DeferredPrecheck> check = m_runningPrecheck) {
            SPDLOG_WARN("Skipping deferred firmware-update launch after the update check timed out");
            abandonDeferredPrecheck(check);
        }
    });
    construct();
}

RingPairController::~RingPairController()
{
    m_protectedOperations.reset();
    // The bindings read the updater and the controller: drop them before the
    // members they read go.
    m_backgroundTask->bindableActive().takeBinding();
    m_firmwareUpdateHint.takeBinding();
    m_updateStatusString.takeBinding();
    m_otaUpdater.takeBinding();
    // The connector's requiredXj binding reads this controller's m_selectedXj, so it is detached
    // as well.
    if (m_pairingConnector)
        m_pairingConnector->bindableRequiredXj().takeBinding();
}

// The setup and RTC proxies must exist before bindConnectorForRing, which registers both with the
// new connector. The relay for the primary ring is created before the bind so the bind can
// register it.
void RingPairController::construct()
{
    m_setupProxy = std::make_shared<SetupResponseHandlerProxy>(this);
    m_rtcProxy = std::make_shared<ProtocolProxy::RtcSyncResponseHandler>();
    createProtectedOperations(m_ring);

    bindConnectorForRing(&m_ring);

    m_setupUpdater = std::make_shared<FirmwareUpdaterSTM32>();
    m_setupUpdater->construct();

    // Every firmware-update property below reads the updater through m_otaUpdater, so all of them
    // follow it and yield empty strings or false when it is null.
    m_otaUpdater.setBinding([this]() -> FirmwareUpdaterInterface * { return m_setupUpdater.get(); });
    m_firmwareUpdateHint.setBinding([this] {
        FirmwareUpdaterInterface *updater = m_otaUpdater.value();
        return updater ? updater->userHint() : QString();
    });
    m_updateStatusString.setBinding([this] {
        FirmwareUpdaterInterface *updater = m_otaUpdater.value();
        return updater ? updater->statusString() : QString();
    });

    // The background task stays active while an update is in flight (waiting, connecting,
    // uploading, confirming) and stops on nothing, success or failure. A state outside the enum is
    // logged and treated as inactive.
    m_backgroundTask->bindableActive().setBinding([this] {
        FirmwareUpdaterInterface *updater = m_otaUpdater.value();
        if (!updater)
            return false;
        const auto state = updater->bindableUpdateState().value();
        switch (state) {
        case FirmwareUpdaterInterface::WaitingForRing:
        case FirmwareUpdaterInterface::Connecting:
        case FirmwareUpdaterInterface::Uploading:
        case FirmwareUpdaterInterface::Confirming:
            return true;
        case FirmwareUpdaterInterface::Nothing:
        case FirmwareUpdaterInterface::Success:
        case FirmwareUpdaterInterface::Failure:
            return false;
        }
        SPDLOG_ERROR("??? {}", int(state));
        return false;
    });

    // The returned notifier must be kept, since Qt drops the callback when it is destroyed. Each
    // change of m_selectedXj is copied into m_connectedXjVersion.
    m_selectedXjNotifier = m_selectedXj.addNotifier([this] { m_connectedXjVersion = m_selectedXj.value(); });

    m_fwuErrorNotification->setNotificationId(QStringLiteral("SetupFwuError"));
    m_fwuSuccessNotification->setNotificationId(QStringLiteral("SetupFwuSuccess"));
    m_fwuProgressNotification->setNotificationId(QStringLiteral("SetupFwuProgress"));
    attachNotificationsToUpdater();

    // All six monitors report this one source location.
    const auto here = spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION};
    attachMonitor<bool>(this, "pairNewRing", spdlog::level::info, here);
    attachMonitor<bool>(this, "skipFwUpdate", spdlog::level::info, here);
    attachMonitor<QString>(this, "connectionStatusString", spdlog::level::info, here);
    attachMonitor<QString>(this, "updateVersion", spdlog::level::info, here);
    attachMonitor<int>(this, "maxFingerprintNum", spdlog::level::info, here);
    attachMonitor<int>(this, "selectedXj", spdlog::level::info, here);
}

// --- properties -------------------------------------------------------------

void RingPairController::setPairNewRing(bool pairNewRing)
{
    // Like the other setters here, a repeated value emits no change signal.
    if (m_pairNewRing == pairNewRing)
        return;
    SPDLOG_INFO("Set pair new ring - {}", pairNewRing);
    m_pairNewRing = pairNewRing;
    emit pairNewRingChanged();
}

void RingPairController::setSkipFwUpdate(bool skip)
{
    if (m_skipFwUpdate == skip)
        return;
    SPDLOG_INFO("Set skip FW Update - {}", skip);
    m_skipFwUpdate = skip;
    emit skipFwUpdateChanged();
}

void RingPairController::setUpdateVersion(const QString &version)
{
    if (m_updateVersion == version)
        return;
    m_updateVersion = version;
    emit updateVersionChanged();
}

void RingPairController::setFingerprintScanProgress(int progress)
{
    if (m_fingerprintScanProgress == progress)
        return;
    m_fingerprintScanProgress = progress;
    emit fingerprintScanProgressChanged();
}

void RingPairController::setMaxFingerprintNum(int count)
{
    if (m_maxFingerprintNum == count)
        return;
    m_maxFingerprintNum = count;
    emit maxFingerprintNumChanged();
}

void RingPairController::setFingerprintScanBarProgress(float progress)
{
    // Fuzzy comparison, so float noise in the bar value raises no signal.
    if (qFuzzyCompare(m_fingerprintScanBarProgress, progress))
        return;
    m_fingerprintScanBarProgress = progress;
    emit fingerprintScanBarProgressChanged();
}

RingConnector *RingPairController::pairingConnector() const
{
    return m_pairingConnector.get();
}

void RingPairController::setLastError(const Error &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void RingPairController::setConnectionStatusString(const QString &text)
{
    if (m_connectionStatusString == text)
        return;
    SPDLOG_INFO("Set status {}", text);
    m_connectionStatusString = text;
    emit connectionStatusStringChanged();
}

void RingPairController::setFlowState(FlowState state)
{
    if (m_flowState == state)
        return;
    SPDLOG_INFO("Change flow {} -> {}", m_flowState, state);
    m_flowState = state;
    emit flowStateChanged();
}

// A call with the current screen does nothing, even with another transition. Otherwise the old
// screen is kept in m_previousScreenId and the transition travels with the signal.
void RingPairController::setScreenId(FlowScreenId screen, TransitionId transition)
{
    if (m_screenId == screen)
        return;
    SPDLOG_INFO("Change screen {} -> {}", m_screenId, screen);
    m_previousScreenId = m_screenId;
    m_screenId = screen;
    emit screenIdChanged(screen, transition);
}

// Unlike writeSelectedXjDirectly, this also reaches the discovery filter. The model first gets the
// chosen value, then the connector's requiredXj (bound to m_selectedXj), so it ends on the
// connector's value. A running discovery is stopped and restarted after DiscoveryRestartDelayMs
// with the new filter.
void RingPairController::setSelectedXj(int selectedXj)
{
    if (m_selectedXj.value() == selectedXj)
        return;
    SPDLOG_INFO("Selected XJ changed from {} to {}", m_selectedXj.value(), selectedXj);
    m_selectedXj = selectedXj;
    if (m_pairingConnector && m_pairingConnector->discoveryModel()) {
        RingDiscoveryModel *model = m_pairingConnector->discoveryModel();
        SPDLOG_INFO("Setting required XJ version on discovery model to {}", selectedXj);
        model->setRequiredXjVersion(selectedXj);
        SPDLOG_INFO("Connector requiredXj value is now: {}", m_pairingConnector->requiredXj());
        SPDLOG_INFO("Forcing immediate synchronization of discovery model requiredXjVersion");
        model->setRequiredXjVersion(m_pairingConnector->requiredXj());
        if (m_pairingConnector->connectorState() == RingConnector::Discovering) {
            SPDLOG_INFO("Restarting discovery process with new filter");
            m_pairingConnector->disconnectFromDevice();
            m_discoveryRestartTimer->start();
        }
    }
    emit selectedXjChanged();
}

// Changes the value without touching the discovery model or restarting discovery; flow resets use
// it, and requiredXj still follows through its binding.
void RingPairController::writeSelectedXjDirectly(int value)
{
    if (m_selectedXj.value() == value)
        return;
    m_selectedXj = value;
    emit selectedXjChanged();
}

// During the delay the connector may have been replaced or started connecting. Only one still
// Disconnected starts a new search, which passes through connectForPairing's checks.
void RingPairController::restartDiscoveryIfStillDisconnected()
{
    if (!m_pairingConnector || m_pairingConnector->connectorState() != RingConnector::Disconnected)
        return;
    SPDLOG_INFO("Restarting discovery after device type change");
    connectForPairing();
}

// Arms or disarms the target ring's known setup seed to match the flag before announcing it.
void RingPairController::setPendingUnifiedUpdateAfterPair(bool pending)
{
    if (m_pendingUnifiedUpdateAfterPair == pending)
        return;
    m_pendingUnifiedUpdateAfterPair = pending;
    if (vaxon::Ring *target = pendingUpdateTargetRing())
        target->armKnownSetupSeedForNextUnifiedUpdate(pending);
    emit pendingUnifiedUpdateAfterPairChanged();
}

// With nothing pending it neither calls the ring nor emits.
void RingPairController::dropPendingUnifiedUpdate()
{
    if (!m_pendingUnifiedUpdateAfterPair)
        return;
    m_pendingUnifiedUpdateAfterPair = false;
    if (vaxon::Ring *target = pendingUpdateTargetRing())
        target->armKnownSetupSeedForNextUnifiedUpdate(false);
    emit pendingUnifiedUpdateAfterPairChanged();
}

// The pairing target first, then the manager's active device, then the primary ring.
vaxon::Ring *RingPairController::pendingUpdateTargetRing()
{
    if (vaxon::Ring *target = resolvePairingTargetRing())
        return target;
    if (DeviceManager *manager = deviceManager(); manager && manager->activeDevice())
        return manager->activeDevice();
    return &m_ring;
}

// --- flow -------------------------------------------------------------------

bool RingPairController::isBluetoothOn() const
{
    // No state manager instance counts as Bluetooth off.
    BluetoothStateManager *manager = BluetoothStateManager::instance();
    return manager && manager->bluetoothState() == BluetoothStateManager::PoweredOn;
}

void RingPairController::closeSetupNotifications()
{
    m_fwuProgressNotification->close();
    m_fwuErrorNotification->close();
    m_fwuSuccessNotification->close();
}

// Starts a fresh flow: the completion mark, any pending update and deferred update lookups of the
// previous flow are dropped. The XJ choice returns to 0 without restarting discovery.
void RingPairController::beginFlow()
{
    LOG_CLICKED();
    m_pairingCompleted = false;
    m_updatePrecheckPending = false;
    ++m_precheckGeneration;
    cancelUpdateLookups();

    // Written directly: the first screen of the new flow is then always
    // announced, even when it equals the last screen of the previous flow.
    m_flowState = Nothing;
    m_screenId = NoScreenId;
    emit flowStateChanged();

    setSkipFwUpdate(false);
    dropPendingUnifiedUpdate();
    writeSelectedXjDirectly(0);
    setLastError(Error());

    // With Bluetooth off the user is sent to grant access; bluetoothApproved later resumes at the
    // notification check.
    if (isBluetoothOn())
        checkNotificationState();
    else
        setScreenId(BluetoothAccessScreen, Constants::TransitionIdInternal::NoTransition);
}

// When notifications are permitted, or permission was already asked, the permission screen is
// skipped and the flow resets straight to ring type selection. Without a notification manager the
// screen is always shown.
void RingPairController::checkNotificationState()
{
    SPDLOG_INFO("Check notification state");
    if (m_notifications
        && (m_notifications->notificationsPermitted() || m_notifications->notificationPermissionAsked())) {
        notificationScreenConfirmed();
        return;
    }
    SPDLOG_INFO("Set notification permission screen");
    setScreenId(NotificationPermissionScreen, Constants::TransitionIdInternal::NoTransition);
}

// Returns every piece of flow state to its start and shows the given screen. Queued dispatcher
// work is cancelled first so nothing queued earlier acts on the reset state. Fingerprint scan
// progress restarts at 1 with a maximum of 0. The pairing target is forgotten and the connector
// disconnected last.
void RingPairController::resetEverything(FlowScreenId screen, TransitionId transition,
                                         ResetConfiguration configuration)
{
    SPDLOG_INFO("Reset entire flow to screen {}", screen);
    m_dispatcher.cancelAll();
    closeSetupNotifications();
    if (FailureReportController *reports = FailureReportController::instance())
        reports->clearCurrentIssue();
    setPairNewRing(configuration.pairNewRing);
    setScreenId(screen, transition);
    setFlowState(Nothing);
    setConnectionStatusString(tr("Searching for the ring..."));
    setUpdateVersion(QString());
    setLastError(Error());
    m_updatePrecheckPending = false;
    ++m_precheckGeneration;
    m_setupFirmwareImage.clear();
    m_setupFirmwareMeta.reset();
    cancelUpdateLookups();
    m_packetInProgress = false;
    m_setupUpdater->resetUpdate();
    m_broadcastStateReported = false;
    writeSelectedXjDirectly(configuration.selectedXj);
    setFingerprintScanProgress(1);
    setMaxFingerprintNum(0);
    setFingerprintScanBarProgress(0);
    m_fingerprintScanCounter = 0;
    forgetPairingTarget();
    SPDLOG_INFO("Disconnect from device {}", vaxon::qptr(this));
    if (m_pairingConnector)
        m_pairingConnector->disconnectFromDevice();
    SPDLOG_INFO("Flow reset complete");
}

// A pending update survives only a flow that completed pairing. An unfinished second-device slot
// is removed and the connector rebound to the primary ring before the reset, so the reset's
// disconnect acts on the primary ring's connector.
void RingPairController::terminateFlow()
{
    SPDLOG_INFO("Terminate flow");
    if (!m_pairingCompleted)
        dropPendingUnifiedUpdate();
    m_pairingCompleted = false;
    cleanupUnpairedSecondDeviceSlot();
    resetEverything(NoScreenId, Constants::TransitionIdInternal::SlideRight, {false, 0});
}

void RingPairController::bluetoothApproved()
{
    LOG_CLICKED();
    checkNotificationState();
}

// pairNewRing and the XJ choice go back to false and 0.
void RingPairController::notificationScreenConfirmed()
{
    SPDLOG_INFO("Notification screen confirmed");
    resetEverything(RingTypeSelectionScreen, Constants::TransitionIdInternal::SlideLeft, {false, 0});
}

void RingPairController::ringXjSelected()
{
    setScreenId(PathSelectionIntroScreen, Constants::TransitionIdInternal::SlideLeft);
}

void RingPairController::pairNewRingIntroNext()
{
    LOG_CLICKED();
    setScreenId(PathSelectionScreen, Constants::TransitionIdInternal::SlideLeft);
}

// The second-device slot is dropped because the user left before pairing it.
void RingPairController::pathSelectionIntroCancel()
{
    LOG_CLICKED();
    cleanupUnpairedSecondDeviceSlot();
    resetEverything(RingTypeSelectionScreen, Constants::TransitionIdInternal::SlideRight, {false, 0});
}

void RingPairController::ringTypeSelectionBack()
{
    SPDLOG_INFO("Ring type go back");
    writeSelectedXjDirectly(0);
    setScreenId(RingTypeSelectionScreen, Constants::TransitionIdInternal::SlideRight);
}

void RingPairController::newRingSetup()
{
    setPairNewRing(true);
    forgetPairingTarget();
    setScreenId(FindingYourPinScreen, Constants::TransitionIdInternal::SlideLeft);
}

// An existing ring goes straight to authorisation, or to the Bluetooth-off screen when Bluetooth
// is off.
void RingPairController::existingRingSetup()
{
    LOG_CLICKED();
    setPairNewRing(false);
    forgetPairingTarget();
    setScreenId(isBluetoothOn() ? AuthRingScreenXJ3 : BluetoothOffScreen, Constants::TransitionIdInternal::SlideLeft);
}

void RingPairController::findingYourPinNext()
{
    setScreenId(PlaceRingOnChargerScreen, Constants::TransitionIdInternal::SlideLeft);
}

void RingPairController::findingYourPinBack()
{
    goBackToFlowSelection();
}

// Keeps the chosen XJ but resets everything else, pairNewRing included.
void RingPairController::goBackToFlowSelection()
{
    SPDLOG_INFO("Go back to flow selection");
    resetEverything(PathSelectionScreen, Constants::TransitionIdInternal::SlideRight, {false, selectedXj()});
}

void RingPairController::placeRingOnChargerCancel()
{
    LOG_CLICKED();
    setScreenId(FindingYourPinScreen, Constants::TransitionIdInternal::SlideRight);
}

void RingPairController::placeRingOnChargerNext()
{
    LOG_CLICKED();
    connectToPowerNext();
}

void RingPairController::connectToPowerNext()
{
    setScreenId(isBluetoothOn() ? DeviceSelectionScreenXJ3 : BluetoothOffScreen,
                Constants::TransitionIdInternal::SlideLeft);
}

void RingPairController::connectToPowerCancel()
{
    setScreenId(PlaceRingOnChargerScreen, Constants::TransitionIdInternal::SlideRight);
}

// Resumes the path chosen before Bluetooth was turned on: device selection for a new ring,
// authorisation for an existing one.
void RingPairController::bluetoothPowerOk()
{
    LOG_CLICKED();
    if (m_pairNewRing)
        connectToPowerNext();
    else
        setScreenId(AuthRingScreenXJ3, Constants::TransitionIdInternal::SlideLeft);
}

void RingPairController::startRingPairingXJ3()
{
    SPDLOG_INFO("Start XJ3 ring pairing");
    setScreenId(DeviceSelectionScreenXJ3, Constants::TransitionIdInternal::SlideLeft);
}

// Returns to the screen before the search on the current path: the charger screen for a new ring,
// authorisation for an existing one. pairNewRing and the XJ choice are kept, and an unfinished
// second-device slot is removed first.
void RingPairController::cancelConnectingScreen()
{
    SPDLOG_INFO("Clicked {} in state {}", "RingPairController::cancelConnectingScreen", m_flowState);
    SPDLOG_INFO("Cancel connect for pairing");
    const bool pairNew = m_pairNewRing;
    cleanupUnpairedSecondDeviceSlot();
    resetEverything(pairNew ? PlaceRingOnChargerScreen : AuthRingScreenXJ3,
                    Constants::TransitionIdInternal::SlideRight, {pairNew, selectedXj()});
}

void RingPairController::cancelPairing()
{
    LOG_CLICKED();
    cleanupUnpairedSecondDeviceSlot();
    resetEverything(RingTypeSelectionScreen, Constants::TransitionIdInternal::SlideRight, {false, 0});
}

// --- the pairing connector --------------------------------------------------

void RingPairController::bindConnectorForRing(vaxon::Ring *ring)
{
    if (m_pairingConnector && m_connectorRing == ring)
        return;
    std::shared_ptr<DiduRovuvuvOverazozi> previous = std::move(m_pairingConnector);
    m_pairingConnector.reset();
    if (previous) {
        previous->disconnect(this);
        previous->bindableRequiredXj().takeBinding();
        if (previous->connectorState() != RingConnector::Disconnected) {
            try {
                previous->disconnectFromDevice();
            } catch (const std::exception &exception) {
                SPDLOG_ERROR("Failed to disconnect previous pairing connector while rebinding: {}", exception.what());
            } catch (...) {
                SPDLOG_ERROR("Failed to disconnect previous pairing connector while rebinding: unknown error");
            }
        }
    }
    m_connectorRing.clear();
    if (!ring)
        return;
    auto connector = std::make_shared<DiduRovuvuvOverazozi>(m_app, *ring);
    connector->baseConstruct();
    m_pairingConnector = connector;
    m_connectorRing = ring;

    connect(connector.get(), &RingConnector::deviceConnected, this, &RingPairController::ring_deviceConnected);
    connect(connector.get(), &RingConnector::deviceDisconnected, this, &RingPairController::ring_deviceDisconnected);
    connect(connector.get(), &RingConnector::errorOccured, this, &RingPairController::ring_errorOccured);
    connect(connector.get(), &RingConnector::connectingToDevice, this, &RingPairController::ring_connectingToDevice);
    connect(connector.get(), &RingConnector::advertisementDiscoveredButSkip, this,
            &RingPairController::connector_advertisementDiscoveredButSkip);
    // These two run directly in the emitting thread during the emit, not later from the event
    // loop.
    connect(connector.get(), &DiduRovuvuvOverazozi::notifyExecuteQueryPackageCallback, this,
            &RingPairController::connector_notifyExecuteQueryPackageCallback, Qt::DirectConnection);
    connect(connector.get(), &RingConnector::willBeConnectingToAddress, this,
            &RingPairController::connector_willBeConnectingToAddress, Qt::DirectConnection);

    // Setup, device-info and update answers all go to the one setup proxy, shared by every
    // connector this controller builds.
    connector->registerResponseHandler<dravik::protocol::SetupResponseHandler>(commonDataTypes_PackageId_SETUP,
                                                                             m_setupProxy);
    connector->registerResponseHandler<dravik::protocol::DeviceInfoResponseHandler>(
        commonDataTypes_PackageId_DEVICE_INFO, m_setupProxy);
    connector->registerResponseHandler<dravik::protocol::UpdateResponseHandler>(commonDataTypes_PackageId_UPDATE,
                                                                              m_setupProxy);
    connector->registerProtocolProxyHandler(m_rtcProxy);

    // The relay grants only to connectors of its own ring: a connector of a
    // second-device slot gets a relay of that slot's ring.
    if (!m_protectedOperations || m_protectedOperationsRing != ring)
        createProtectedOperations(*ring);
    if (m_protectedOperations) {
        m_protectedOperations->registerWithConnector(connector);
        SPDLOG_INFO("[POPS] Protected Operations authorization enabled for pairing connector on device index {}",
                    ring->deviceIndex());
    }

    // The connector's filter follows the XJ choice from now on; the discovery model gets the
    // current value once here.
    connector->bindableRequiredXj().setBinding([this] { return m_selectedXj.value(); });
    if (RingDiscoveryModel *model = connector->discoveryModel())
        model->setRequiredXjVersion(selectedXj());
    attachConnector(this, connector.get(), &m_app);
    // Emitted on every rebuild, so anything showing the connector picks up the new one.
    emit pairingConnectorChanged();
}


// Makes sure the connector serves the current pairing target, rebinding when it serves another
// ring. Returns false only if no target exists or the rebind left no connector; forXj3 changes
// only the log text.
bool RingPairController::prepareConnectorForTarget(bool forXj3)
{
    // The log texts name the connect slot that asks.
    const char *what = forXj3 ? "XJ3 pairing" : "pairing";
    if (m_pairingTargetAddress)
        SPDLOG_INFO("Connect for {} to {}", what, *m_pairingTargetAddress);
    else
        SPDLOG_INFO("Connect for {} to {}", what, "none");
    vaxon::Ring *target = resolvePairingTargetRing();
    if (!target) {
        SPDLOG_ERROR("Connect for {} aborted: no valid target ring", what);
        return false;
    }
    if (!m_pairingConnector || m_connectorRing != target) {
        SPDLOG_WARN("Connector/ring mismatch before {}. Rebinding connector", what);
        bindConnectorForRing(target);
    }
    if (!m_pairingConnector) {
        SPDLOG_ERROR("Connect for {} aborted: connector is null after rebind", what);
        return false;
    }
    return true;
}

// Starts a search only from a fully disconnected connector; a connect already under way is left
// alone. A failure-report issue named Setup is opened before the search begins.
void RingPairController::connectForPairing()
{
    if (!prepareConnectorForTarget(false))
        return;
    if (m_pairingConnector->connectorState() != RingConnector::Disconnected)
        return;
    if (FailureReportController *reports = FailureReportController::instance())
        reports->beginIssue(QStringLiteral("Setup"));
    m_pairingConnector->setDiscoveryDialogNeeded(true);
    performActualConnection(DeviceSelectionScreenXJ3);
}

// The target's old pairing is dropped before searching, except for a paired ring held by the
// device manager that is neither the second-device slot nor the primary ring. The connect call
// then depends on pairNewRing and whether a target address is known: existing ring by address or
// dialog, new ring by address or dialog.
void RingPairController::performActualConnection(FlowScreenId screen)
{
    SPDLOG_INFO("Perform connection {}", vaxon::qptr(this));
    closeSetupNotifications();
    vaxon::Ring *target = resolvePairingTargetRing();
    if (!target) {
        SPDLOG_ERROR("No valid pairing target ring");
        return;
    }
    if (deviceManager() && target->isPaired() && target != m_pairingDeviceRing && target != &m_ring)
        SPDLOG_WARN("Skipping unpairThisRing() on existing paired device at index {} to avoid data loss",
                    target->deviceIndex());
    else
        target->unpairThisRing();
    setScreenId(screen, Constants::TransitionIdInternal::SlideLeft);
    setFlowState(SearchingForRing);
    setConnectionStatusString(tr("Searching for the ring..."));
    m_pairingConnector->setAnyDeviceDiscoveryTimeout(60);
    if (!m_pairNewRing) {
        SPDLOG_INFO("Connect for existing ring");
        if (m_pairingTargetAddress)
            m_pairingConnector->connectForRingPairing(m_pairingTargetAddress);
        else
            m_pairingConnector->connectForRingPairingWithDialog();
    } else if (m_pairingTargetAddress) {
        SPDLOG_INFO("Ring XJ is {}", selectedXj());
        SPDLOG_INFO("Ring address is {}", *m_pairingTargetAddress);
        m_pairingConnector->connectForNewRingSetup(m_pairingTargetAddress);
    } else {
        SPDLOG_INFO("Connect to ring with dialog");
        m_pairingConnector->connectForNewRingSetupWithDialog();
    }
}

// --- second device and unpairing ---------------------------------------------

DeviceManager *RingPairController::deviceManager() const
{
    return m_app.deviceManager();
}

// Pointer identity against each device the manager holds. With no manager only the primary ring
// counts, and null is never owned.
bool RingPairController::isOwnedByDeviceManager(const vaxon::Ring *ring) const
{
    if (!ring)
        return false;
    DeviceManager *manager = deviceManager();
    if (!manager)
        return ring == &m_ring;
    for (int position = 0; position < manager->deviceCount(); ++position) {
        if (manager->deviceAt(position) == ring)
            return true;
    }
    return false;
}

// Adds an empty slot to the device manager and points the pairing connector at it, without
// changing screens. With no manager it falls back to the ordinary flow; with the manager full it
// does nothing. An empty manager first loads the legacy device, whose result is only logged; the
// slot is added either way.
void RingPairController::beginFlowForSecondDevice()
{
    SPDLOG_INFO("Starting pairing flow for second device");
    DeviceManager *manager = deviceManager();
    if (!manager) {
        SPDLOG_WARN("DeviceManager not available, falling back to single device flow");
        beginFlow();
        return;
    }
    SPDLOG_INFO("DeviceManager state before second-device setup: deviceCount={}, activeIndex={}",
                manager->deviceCount(), manager->activeDeviceIndex());
    for (int position = 0; position < manager->deviceCount(); ++position) {
        vaxon::Ring *held = manager->deviceAt(position);
        SPDLOG_INFO("  device[{}] = {} index={} serial={} paired={}", position, vaxon::qptr(held),
                    held ? held->deviceIndex() : -1, held ? held->serialNumber() : QString(),
                    held ? held->isPaired() : false);
    }
    if (!manager->canAddDevice()) {
        SPDLOG_WARN("Cannot add second device: already at maximum capacity");
        return;
    }
    if (manager->deviceCount() == 0) {
        SPDLOG_INFO("DeviceManager empty, attempting to load legacy device");
        const bool loaded = manager->ensureLegacyDeviceLoaded();
        SPDLOG_INFO("ensureLegacyDeviceLoaded result: {}, deviceCount now: {}", loaded, manager->deviceCount());
    }
    vaxon::Ring *slot = manager->addDevice();
    if (!slot) {
        SPDLOG_ERROR("Failed to create new device slot");
        return;
    }
    SPDLOG_INFO("Created new device slot at index {} (serial: {})", slot->deviceIndex(), slot->serialNumber());
    // The slot is remembered both by guarded pointer and by index, so resolvePairingTargetRing can
    // find it again if the pointer goes stale.
    m_pairingDeviceRing = slot;
    m_pairingDeviceIndex = slot->deviceIndex();
    SPDLOG_INFO("Set m_pairingDeviceRing = {} (index={}, ptr_matches_dm={}) Binding pairing connector to "
                "second-device slot {}",
                vaxon::qptr(slot), m_pairingDeviceIndex, isOwnedByDeviceManager(slot), m_pairingDeviceIndex);
    bindConnectorForRing(slot);
}

// With no second-device slot in use the target is the active device, or the primary ring without
// one; a slot still held by the manager is returned as is.
vaxon::Ring *RingPairController::resolvePairingTargetRing()
{
    DeviceManager *manager = deviceManager();
    const bool hasSlot = m_pairingDeviceRing || m_pairingDeviceIndex >= 0;
    if (!hasSlot) {
        if (manager && manager->activeDevice())
            return manager->activeDevice();
        return &m_ring;
    }
    if (isOwnedByDeviceManager(m_pairingDeviceRing))
        return m_pairingDeviceRing;

    // The slot has gone. The ring itself may already be deleted, so only
    // the guarded pointer and the index remembered with the slot are read.
    SPDLOG_WARN("Pairing target ring at {} (index={}) failed DeviceManager ownership check (dm={}, "
                "deviceCount={}). Attempting recovery.",
                vaxon::qptr(m_pairingDeviceRing.data()), m_pairingDeviceIndex, vaxon::qptr(manager),
                manager ? manager->deviceCount() : -1);
    // Recovery order: the device at the remembered index if still in range, whether paired or not,
    // then the last unpaired device scanning from the end. Example: index 2 with two devices left
    // is out of range, so positions 1 then 0 are checked for an unpaired ring. A ring found either
    // way becomes the remembered slot.
    if (manager) {
        for (int position = 0; position < manager->deviceCount(); ++position) {
            vaxon::Ring *held = manager->deviceAt(position);
            SPDLOG_WARN("  device[{}] = {} (index={})", position, vaxon::qptr(held), held ? held->deviceIndex() : -1);
        }
        if (m_pairingDeviceIndex >= 0 && m_pairingDeviceIndex < manager->deviceCount()) {
            if (vaxon::Ring *atIndex = manager->deviceAt(m_pairingDeviceIndex)) {
                SPDLOG_INFO("Recovered pairing target via device index {}", m_pairingDeviceIndex);
                m_pairingDeviceRing = atIndex;
                return atIndex;
            }
        }
        for (int position = manager->deviceCount() - 1; position >= 0; --position) {
            vaxon::Ring *held = manager->deviceAt(position);
            if (held && !held->isPaired()) {
                SPDLOG_INFO("Recovered pairing target via unpaired slot at index {}", position);
                m_pairingDeviceRing = held;
                m_pairingDeviceIndex = position;
                return held;
            }
        }
    }
    // Nothing found: the slot is forgotten and the primary ring serves.
    m_pairingDeviceRing.clear();
    m_pairingDeviceIndex = -1;
    SPDLOG_WARN("Could not recover pairing target, falling back to legacy m_ring");
    return &m_ring;
}

// Undoes beginFlowForSecondDevice for a slot whose pairing did not finish. The slot is forgotten
// first, and every branch that gets past the empty check rebinds the connector to the primary
// ring. A slot that became paired stays in the manager; an unpaired one is removed.
void RingPairController::cleanupUnpairedSecondDeviceSlot()
{
    if (!m_pairingDeviceRing && m_pairingDeviceIndex < 0)
        return;
    vaxon::Ring *ring = m_pairingDeviceRing.data();
    const int rememberedIndex = m_pairingDeviceIndex;
    m_pairingDeviceRing.clear();
    m_pairingDeviceIndex = -1;

    if (!isOwnedByDeviceManager(ring)) {
        SPDLOG_WARN("Temporary pairing ring pointer is stale ({}). Rebinding to primary ring only.", vaxon::qptr(ring));
        bindConnectorForRing(&m_ring);
        return;
    }
    bindConnectorForRing(&m_ring);
    if (ring->isPaired())
        return;
    DeviceManager *manager = deviceManager();
    if (!manager)
        return;
    int position = -1;
    const int index = ring->deviceIndex();
    // The ring's own index is tried first and trusted only if the manager holds this very ring
    // there; otherwise every position is searched.
    if (index >= 0 && index < manager->deviceCount() && manager->deviceAt(index) == ring) {
        position = index;
    } else {
        for (int candidate = 0; candidate < manager->deviceCount(); ++candidate) {
            if (manager->deviceAt(candidate) == ring) {
                position = candidate;
                break;
            }
        }
    }
    Q_UNUSED(rememberedIndex);
    if (position < 0) {
        SPDLOG_WARN("Temporary pairing ring was not found in device manager during cleanup");
        return;
    }
    SPDLOG_INFO("Cleaning up temporary unpaired device slot at index {}", position);
    manager->removeDevice(position);
}

// A lookup that throws counts the same as no login controller, and the log-out is skipped.
void RingPairController::logOutUser()
{
    Controller *login = nullptr;
    try {
        login = Controller::getControllerById(Constants::ControllerIdInternal::Login);
    } catch (const std::exception &) {
        login = nullptr;
    }
    if (auto *controller = qobject_cast<LoginController *>(login)) {
        controller->logoutUser();
        return;
    }
    SPDLOG_WARN("No login controller registered; skipping the log-out");
}

// Only std::exception is caught. The unpair message is shown whatever the action, and false tells
// the caller the work was cut short.
bool RingPairController::storeGuarded(const char *action, const std::function<void()> &work)
{
    // A store that fails leaves the device as it was and says so; the
    // program goes on.
    try {
        work();
        return true;
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Caught exception: {} ({})", exception.what(), action);
        setLastError(Error(VaxonError::GeneralError, tr("The device could not be unpaired"),
                           QString::fromUtf8(exception.what())));
        m_status.setNotify(tr("Error"), tr("The device could not be unpaired"));
        return false;
    }
}

void RingPairController::unpair()
{
    storeGuarded("unpair", [this] { unpairActiveDevice(); });
}

// An out-of-range active index is treated as 0: with two devices and an active index of -1, the
// first device is removed. A removal the manager refuses falls back to unpairing the primary ring.
// The app becomes Unpaired only when no device is left, yet the user is logged out in every case.
void RingPairController::unpairActiveDevice()
{
    DeviceManager *manager = deviceManager();
    if (manager && manager->deviceCount() > 0) {
        int position = manager->activeDeviceIndex();
        if (position < 0 || position >= manager->deviceCount())
            position = 0;
        if (!manager->removeDevice(position)) {
            SPDLOG_WARN("Failed to remove active device {}, falling back to legacy unpair", position);
            m_ring.unpairThisRing();
        }
        if (manager->deviceCount() == 0)
            m_app.setPairState(App::Unpaired);
    } else {
        m_ring.unpairThisRing();
        if (manager && manager->deviceCount() == 0)
            m_app.setPairState(App::Unpaired);
    }
    logOutUser();
}

// Without a device manager the index is ignored and the active device is unpaired instead. Unlike
// unpairActiveDevice, this logs the user out only when the last device goes, and a refused removal
// changes nothing.
void RingPairController::unpairDevice(int deviceIndex)
{
    SPDLOG_INFO("Unpair device at index {}", deviceIndex);
    DeviceManager *manager = deviceManager();
    if (!manager) {
        SPDLOG_WARN("DeviceManager not available, falling back to single device unpair");
        unpair();
        return;
    }
    storeGuarded("unpair device", [this, manager, deviceIndex] {
        if (!manager->removeDevice(deviceIndex)) {
            SPDLOG_ERROR("Failed to remove device at index {}", deviceIndex);
            return;
        }
        if (manager->deviceCount() == 0) {
            m_app.setPairState(App::Unpaired);
            logOutUser();
        }
    });
}

// Unlike unpairDevice, a missing device manager or an unknown serial number leads only to a log
// line.
void RingPairController::unpairDeviceBySerial(const QString &serialNumber)
{
    SPDLOG_INFO("Unpair device with serial {}", serialNumber);
    DeviceManager *manager = deviceManager();
    if (!manager) {
        SPDLOG_WARN("DeviceManager not available");
        return;
    }
    const int position = manager->indexOfDevice(serialNumber);
    if (position < 0) {
        SPDLOG_ERROR("Device with serial {} not found", serialNumber);
        return;
    }
    unpairDevice(position);
}
