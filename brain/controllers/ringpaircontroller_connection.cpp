// The pairing controller's connection half: the second connect slot, the
// device choice with its duplicate check, the connector's callbacks, the one
// error handler, the retry and the protected-operations failure reports.

#include "ringpaircontroller.h"

#include "components/firmwareupdaterstm32.h"
#include "connectors/ringpairingconnector.h"
#include "controllers/failurereportcontroller.h"
#include "controllers/protectedoperationscontroller.h"
#include "devicemanager.h"
#include "logging.h"
#include "ring.h"

#include <exception>

// Runs the connection half of ring pairing. It starts a connection only from a disconnected
// connector, checks the device the user picks against rings that are already paired, and turns
// connector callbacks into screen changes. Connection and device errors go through
// handleErrorOccured, which stops pending work, files or drops the open failure report, and shows
// either a dialog or the failure screen. createProtectedOperations drops any previous
// protected-operations controller, builds one for the given ring, remembers that ring and wires
// its two failure signals here. Those failures are filed at most once per identical key within a
// time window. Page-facing calls go through runPageCall, so a thrown refusal ends as a warning
// instead of leaving the caller.
void RingPairController::createProtectedOperations(vaxon::Ring &ring)
{
    m_protectedOperations.reset();
    m_protectedOperations = std::make_unique<ProtectedOperationsController>(ring, m_app);
    m_protectedOperationsRing = &ring;
    connect(m_protectedOperations.get(), &ProtectedOperationsController::authorizationFailed, this,
            &RingPairController::onPopsAuthorizationFailed);
    connect(m_protectedOperations.get(), &ProtectedOperationsController::lifecycleEventFailed, this,
            &RingPairController::onPopsLifecycleEventFailed);
}

// Runs a call made by a page and catches any std::exception it throws, logging a warning under the
// given name, so the page's call just has no effect.
void RingPairController::runPageCall(const char *name, const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &exception) {
        // The refusal was logged where it was thrown; the page's call simply
        // has no effect.
        SPDLOG_WARN("{} refused: {}", name, exception.what());
    }
}

// With no open failure report the line is dropped.
void RingPairController::reportToCurrentIssue(const QString &line)
{
    if (const std::shared_ptr<IssueReport> issue = FailureReportController::currentIssue())
        issue->appendLogDetail(line);
}

void RingPairController::connectForPairingXJ3()
{
    // The connector must be prepared for the target before its state is read; if that fails
    // nothing is started and no issue is opened.
    if (!prepareConnectorForTarget(true))
        return;
    const bool disconnected = m_pairingConnector->connectorState() == RingConnector::Disconnected;
    SPDLOG_INFO("Connector disconnected = {}", disconnected);
    // In any state but Disconnected the call returns without opening an issue or connecting.
    if (!disconnected) {
        SPDLOG_INFO("Connector is not disconnected");
        return;
    }
    SPDLOG_INFO("Connector disconnected. Start connecting");
    // A new "Setup" issue is opened before connecting, so errors during the attempt attach to it
    // through currentIssue() in handleErrorOccured.
    if (FailureReportController *reports = FailureReportController::instance())
        reports->beginIssue(QStringLiteral("Setup"));
    performActualConnection(ConnectingRingScreenXJ3);
}

// Rejects a chosen device whose address matches the bond address of a ring already paired on this
// phone before the choice reaches the connector.
void RingPairController::discoveryDialogItemChosen(const QString &handle)
{
    SPDLOG_INFO("Discovery item chosen - {}", handle);
    DeviceManager *manager = deviceManager();
    RingDiscoveryModel *model = m_pairingConnector ? m_pairingConnector->discoveryModel() : nullptr;
    // With no device manager or discovery model, or a handle that matches no advertisement, the
    // check is skipped and the choice passes straight through.
    if (manager && model) {
        if (const std::optional<Advertisement> chosen = model->findBySelectableName(handle)) {
            const vaxon::Address device = chosen->getAddress();
            for (int position = 0; position < manager->deviceCount(); ++position) {
                vaxon::Ring *held = manager->deviceAt(position);
                // Empty slots, unpaired rings and the ring currently being paired are skipped, so
                // only a completed pairing can block the choice.
                if (!held || held == m_pairingDeviceRing || !held->isPaired())
                    continue;
                if (!device.isSameAddress(held->bondAddress()))
                    continue;
                SPDLOG_WARN("Selected device at {} matches already paired device at index {} (serial: {}). "
                            "Blocking selection.",
                            device.name(), held->deviceIndex(), held->serialNumber());
                // Shown as a dialog over the current page; the return keeps the handle from
                // reaching the connector and the connecting screen from being shown.
                handleErrorOccured(Error(VaxonError::GeneralError, tr("Device already paired"),
                                         tr("This device is already paired on this phone. Please select a "
                                            "different device.")),
                                   ErrorDialog);
                return;
            }
        }
    }
    if (m_pairingConnector)
        m_pairingConnector->discoveryDialogItemChosen(handle);
    setScreenId(ConnectingRingScreenXJ3, Constants::TransitionIdInternal::SlideLeft);
}

// --- connector callbacks ------------------------------------------------------

void RingPairController::connector_willBeConnectingToAddress(const vaxon::Address &address)
{
    SPDLOG_INFO("We will be connecting to {}", address);
    m_pairingTargetAddress = address;
}

void RingPairController::ring_connectingToDevice(const QString &name)
{
    SPDLOG_INFO("Connecting to {}", name);
    setConnectionStatusString(tr("Connecting to %1").arg(name));
    emit connectingToRing();
}

void RingPairController::ring_deviceDisconnected()
{
    // A disconnect the device makes on its own is treated as a Bluetooth connection error and
    // leads to the failure screen.
    handleErrorOccured(Error(VaxonError::BluetoothConnectionError, tr("Device disconnected by itself"), QString()),
                       FailureScreen);
}

void RingPairController::ring_errorOccured(const Error &error)
{
    handleErrorOccured(error, FailureScreen);
}

void RingPairController::connector_advertisementDiscoveredButSkip(const Advertisement &advertisement)
{
    // Skipped advertisements matter only while searching for an existing ring; in new-ring mode or
    // any other state they are ignored.
    if (m_pairNewRing || m_flowState != SearchingForRing)
        return;
    // The flag latches on the first registered-and-authenticated advertisement, so the signal
    // fires once while it stays set.
    if (advertisement.type() == Advertisement::Type::RegisteredAndAuthenticated && !m_broadcastStateReported) {
        m_broadcastStateReported = true;
        emit ringInBroadcastStateFound();
    }
}

// --- the error path -----------------------------------------------------------

void RingPairController::handleErrorOccured(const Error &error, ErrorMode mode)
{
    // Errors while no flow runs or during a firmware update are ignored. Because this handler sets
    // the state to Nothing below, a second error from the same failure is dropped.
    if (m_flowState == Nothing || m_flowState == FirmwareUpdate)
        return;
    SPDLOG_ERROR("Received error {} in state {}", error, m_flowState);

    // Queued delayed steps are cancelled before the link is dropped, so a pending commit or
    // pairing step cannot run afterwards.
    m_dispatcher.cancelAll();
    if (m_pairingConnector)
        m_pairingConnector->disconnectFromDevice();
    setLastError(error);

    m_updatePrecheckPending = false;
    ++m_precheckGeneration;
    cancelUpdateLookups();
    m_packetInProgress = false;

    // A pending post-pair update is cleared only when pairing never completed; an error after a
    // successful pair keeps it.
    if (!m_pairingCompleted)
        setPendingUnifiedUpdateAfterPair(false);

    FailureReportController *reports = FailureReportController::instance();
    const std::shared_ptr<IssueReport> issue = FailureReportController::currentIssue();
    // The open issue gets the Bluetooth category and the error before it is filed or discarded
    // below.
    if (issue) {
        issue->setErrorCategory(QStringLiteral("Bluetooth"));
        issue->appendLogDetail(error.toString());
        issue->setError(error);
    }

    setFlowState(Nothing);

    const VaxonError code = error.errorCode();
    // Not finding a ring is not filed as a failure: the issue is discarded and the lookup timeout
    // screen is shown, whatever mode was asked for.
    if (code == VaxonError::NoRingFound || code == VaxonError::RingNotFound) {
        SPDLOG_ERROR("No ring found");
        if (reports)
            reports->clearCurrentIssue();
        setScreenId(RingLookupTimeout, Constants::TransitionIdInternal::SlideLeft);
        return;
    }
    if (issue && reports)
        reports->reportCurrentIssue();
    emit flowErrorOccured(error);
    // ErrorDialog keeps the current screen under a dialog; FailureScreen moves to the connection
    // failure screen.
    if (mode == ErrorDialog)
        emit showErrorDialog(error.text(), error.detail(), code);
    else
        setScreenId(ConnectionFailureScreen, Constants::TransitionIdInternal::SlideLeft);
}

void RingPairController::retryPairing()
{
    SPDLOG_INFO("Clicked {}", "RingPairController::retryPairing");
    // Sets the skip-firmware-update flag, resets the flow and drops all setup firmware state, so
    // the new attempt starts with no image or lookup carried over.
    setSkipFwUpdate(true);
    setFlowState(Nothing);
    m_updatePrecheckPending = false;
    ++m_precheckGeneration;
    m_setupFirmwareImage.clear();
    m_setupFirmwareMeta.reset();
    cancelUpdateLookups();
    m_setupUpdater->resetUpdate();
    if (m_screenId == ConnectingRingScreenXJ3) {
        // The connecting page is already shown (the error came as a dialog
        // over it) and starts a connection only when it becomes active:
        // start the new connection here.
        connectForPairingXJ3();
        return;
    }
    setScreenId(ConnectingRingScreenXJ3, Constants::TransitionIdInternal::SlideRight);
}

// --- protected-operations failures ---------------------------------------------

void RingPairController::onPopsAuthorizationFailed(const QString &error, int httpStatusCode, bool authorizationDenied)
{
    SPDLOG_ERROR("[POPS] Authorization API request failed during pairing: {} (HTTP {}, denied={})", error,
                 httpStatusCode, authorizationDenied);
    const QString detail = error.isEmpty() ? tr("Unknown error") : error;
    reportPopsApiFailure(tr("Protected operations authorization failed"), detail,
                         authorizationDenied ? VaxonError::ActionRefused : VaxonError::NetworkError);
    emit showPopsFailureDialog(tr("Error"), tr("There was a network failure. Try again later."));
}

void RingPairController::onPopsLifecycleEventFailed(const QString &error)
{
    // Lifecycle failures are only filed; no dialog is shown.
    SPDLOG_ERROR("[POPS] Lifecycle API request failed during pairing: {}", error);
    reportPopsApiFailure(tr("Protected operations lifecycle event failed"),
                         error.isEmpty() ? tr("Unknown error") : error, VaxonError::NetworkError);
}

void RingPairController::reportPopsApiFailure(const QString &title, const QString &detail, VaxonError code)
{
    const QString shownDetail = detail.isEmpty() ? tr("Unknown error") : detail;
    // The key joins title, detail and code, e.g. "Protected operations lifecycle event
    // failed|Unknown error|<code>". The same key again within PopsReportWindowMs of the last filed
    // one is suppressed. A different key, or no valid last time, is filed and becomes the new
    // reference.
    const QString key = QStringLiteral("%1|%2|%3").arg(title, shownDetail).arg(int(code));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (key == m_lastPopsIssueKey && m_lastPopsIssueTime.isValid()
        && m_lastPopsIssueTime.msecsTo(now) < PopsReportWindowMs) {
        SPDLOG_INFO("[POPS] Suppressing duplicate issue report: {}", key);
        return;
    }
    m_lastPopsIssueKey = key;
    m_lastPopsIssueTime = now;

    FailureReportController *reports = FailureReportController::instance();
    std::shared_ptr<IssueReport> issue = FailureReportController::currentIssue();
    // With no open issue a "ProtectedOperations" issue is started, so the failure is still filed.
    if (!issue && reports) {
        reports->beginIssue(QStringLiteral("ProtectedOperations"));
        issue = FailureReportController::currentIssue();
    }
    if (!issue) {
        SPDLOG_ERROR("[POPS] Failed to acquire failure report object");
        return;
    }
    issue->setErrorCategory(QStringLiteral("Protocol"));
    issue->appendLogDetail(QStringLiteral("[POPS] %1: %2").arg(title, shownDetail));
    // Denials get an extra line so the report is not read as a network failure.
    if (code == VaxonError::ActionRefused)
        issue->appendLogDetail(QStringLiteral("[POPS] Classification: authorization denial (not a network failure)."));
    issue->setError(Error(code, title, shownDetail));
    reports->reportCurrentIssue();
}

void RingPairController::acknowledgePopsFailure()
{
    SPDLOG_INFO("Acknowledge POPS failure on screen {} (previous {})", m_screenId, m_previousScreenId);
    // Pair mode and XJ choice are captured before cleanup so resetEverything restores them.
    const ResetConfiguration kept{m_pairNewRing, selectedXj()};
    const FlowScreenId current = m_screenId;
    const FlowScreenId previous = m_previousScreenId;
    cleanupUnpairedSecondDeviceSlot();
    // Goes back to the previous screen, or to PathSelectionScreen when there is none or it is the
    // current one; e.g. previous NoScreenId gives PathSelectionScreen.
    const FlowScreenId back = (previous == NoScreenId || previous == current) ? PathSelectionScreen : previous;
    resetEverything(back, Constants::TransitionIdInternal::SlideRight, kept);
}
