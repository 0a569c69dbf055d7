// The pairing controller's set-up exchange with a connected device: package
// query, begin set-up, device information, clock read and set, then
// "verified". The light-pattern slots are served though no step enters them.

#include "ringpaircontroller.h"

#include "connectors/ringpairingconnector.h"
#include "controllers/failurereportcontroller.h"
#include "devicemanager.h"
#include "logging.h"
#include "protocol/requests.h"
#include "protocol_proxy/protocol_proxy.h"
#include "ring.h"
#include "semanticversion.h"
#include "webservice/componentversions.h"

#include <QDateTime>

#include <cstring>
#include <stdexcept>

namespace {

// A fixed-size text field of an answer, up to its first zero.
template<std::size_t N>
QString fieldText(const char (&field)[N])
{
    // strnlen stops at N, so a field filled to the end with no terminating zero still gives N
    // bytes and nothing past the array is read. trimmed then drops surrounding whitespace, so a
    // field of spaces comes back empty, which callers treat as not reported.
    return QString::fromUtf8(field, qsizetype(strnlen(field, N))).trimmed();
}

// The first version among the secure-element component groups (3, 5, 6).
QString secureElementComponentVersion(const deviceInfo_ResponseData &info)
{
    // formatComponentVersions writes all three outputs. The label map and piv result are discarded
    // here, and only the fido result is returned.
    QMap<QString, QString> labels;
    QString fido;
    QString piv;
    formatComponentVersions(info, labels, fido, piv);
    return fido;
}

// The serial of a ring, empty while none was read (the ring shows a
// placeholder then, which must never match another device's placeholder).
QString knownSerial(const vaxon::Ring &ring)
{
    const QString serial = ring.serialNumber();
    // Mapping the placeholder to empty lets the duplicate-serial check in executeGetInfoCallback
    // skip it, since that check ignores empty serials.
    return serial == QLatin1String("UNPAIRED") ? QString() : serial;
}

} // namespace

// The caller name is ignored. Only the flow state and the screen id are logged.
void RingPairController::logStateAndScreen(const char *) const
{
    SPDLOG_INFO("State {} Screen {}", m_flowState, m_screenId);
}

// Returns true as soon as the connector accepts the request, which says nothing about the answer.
// Without a connector, a BluetoothConnectionError is built here and takes the same refusal path as
// one the connector reports.
bool RingPairController::sendRequest(int procedureId, const unifiedProtocol_Request &request, int timeoutSeconds)
{
    // Raised before the attempt and lowered below only on refusal. On success it stays up until an
    // answer handler such as executePairChallengeAnswerCompleteCallback clears it.
    m_packetInProgress = true;
    const std::optional<Error> refused =
        m_pairingConnector ? m_pairingConnector->sendUnifiedProtocolRequest(procedureId, request, timeoutSeconds)
                           : std::optional<Error>(Error(VaxonError::BluetoothConnectionError,
                                                        tr("Device is not connected"), QString()));
    if (!refused)
        return true;
    // Nothing went out, so no answer can come: the step fails now instead of
    // waiting for one.
    SPDLOG_ERROR("Request of procedure {} not sent: {}", procedureId, *refused);
    m_packetInProgress = false;
    handleErrorOccured(*refused, FailureScreen);
    return false;
}

// Records the connection and resets the begin-setup guard so the new connection can start set-up.
// It refuses a device whose bond address belongs to another paired ring. Otherwise it arms the
// deferred update check and starts the package query.
void RingPairController::ring_deviceConnected(const Advertisement &advertisement)
{
    m_connectionAddress = advertisement.getAddress();
    m_advertisedXj = advertisement.xjVersion();
    m_beginSetupAlreadyClicked = false;
    m_connectionAdvertisement = advertisement;
    SPDLOG_INFO("Connected to {}", *m_connectionAddress);

    DeviceManager *manager = deviceManager();
    // The address check runs only while an extra device is being paired. The ring being paired and
    // unpaired slots are skipped, so only a different, paired ring with the same bond address
    // aborts. The early return means no request is sent.
    if (m_pairingDeviceRing && manager) {
        for (int position = 0; position < manager->deviceCount(); ++position) {
            vaxon::Ring *held = manager->deviceAt(position);
            if (!held || held == m_pairingDeviceRing || !held->isPaired())
                continue;
            if (!held->bondAddress().isSameAddress(*m_connectionAddress))
                continue;
            SPDLOG_WARN("Device at BLE address {} is already paired at index {} (serial: {}). Aborting "
                        "second-device pairing.",
                        m_connectionAddress->address(), held->deviceIndex(), held->serialNumber());
            handleErrorOccured(Error(VaxonError::GeneralError, tr("Device already paired"),
                                     tr("This device is already paired on this phone. Please select a different "
                                        "device.")),
                               ErrorDialog);
            return;
        }
    }

    // skipFwUpdate is read as it stands at connect time. Example: false gives pending=true and the
    // flag is then forced to true. True gives pending=false and the flag is left as it is, so no
    // deferred check runs later.
    m_updatePrecheckPending = !m_skipFwUpdate;
    if (m_skipFwUpdate) {
        SPDLOG_INFO("First-time setup deferred update check is disabled because skipFwUpdate is already true");
    } else {
        SPDLOG_INFO("First-time setup will use setup GetInfo to decide deferred unified update requirements");
        setSkipFwUpdate(true);
    }
    continue_Pair();
}

// Passes through ConnectedToRing straight into QueryPackage. beginRingSetupClicked, which acts
// only in ConnectedToRing, therefore finds the flow already past that state once this has run.
void RingPairController::continue_Pair()
{
    SPDLOG_INFO("Continue pairing process");
    setFlowState(ConnectedToRing);
    setFlowState(QueryPackage);
    // Procedure 0 with a 60 s limit. The answer is expected in
    // connector_notifyExecuteQueryPackageCallback while the state is still QueryPackage.
    sendRequest(0, dravik::protocol::package_query::buildQueryPackageRequest(commonDataTypes_PackageId_SETUP), 60);
}

void RingPairController::beginRingSetupClicked()
{
    // Acts at most once per connection, because ring_deviceConnected clears the flag, and only in
    // ConnectedToRing.
    if (m_beginSetupAlreadyClicked.value() || m_flowState != ConnectedToRing)
        return;
    m_beginSetupAlreadyClicked = true;
    setFlowState(QueryPackage);
    sendRequest(0, dravik::protocol::package_query::buildQueryPackageRequest(commonDataTypes_PackageId_SETUP), 60);
}

// The package info is ignored; only the flow state decides. In QueryPackage the flow moves to
// SendSetupRequest and sends a set-up request typed by m_pairNewRing. In any other state the
// answer counts as a protocol error shown on the failure screen.
void RingPairController::connector_notifyExecuteQueryPackageCallback(const dravik::protocol::PackageInfo &)
{
    if (m_flowState == QueryPackage) {
        setFlowState(SendSetupRequest);
        setup_commands_SetupRequestType type = setup_commands_SetupRequestType_EXISTING_RING;
        if (m_pairNewRing) {
            SPDLOG_INFO("Pairing new ring");
            type = setup_commands_SetupRequestType_NEW_RING;
        } else {
            SPDLOG_INFO("Pairing existing ring");
        }
        sendRequest(0, dravik::protocol::setup::buildSetupRequest(type), 60);
        return;
    }
    // The current issue report, if there is one, is tagged before the error is handled.
    if (const std::shared_ptr<IssueReport> issue = FailureReportController::currentIssue())
        issue->setErrorCategory(QStringLiteral("Protocol"));
    handleErrorOccured(Error(VaxonError::ProtocolError,
                             tr("Received package query callback while not preparing setup ?"), QString()),
                       FailureScreen);
}

// The payload is ignored. The state moves to TempKeyDelivery before the GetInfo request, which has
// a 10 s limit. A refusal to send is handled inside sendRequest. The catches cover exceptions
// thrown while the request is built or sent: an Error is passed on as it is, and a std::exception
// is wrapped as a ProtocolError carrying what() as detail.
void RingPairController::executeBeginSetupCallback(const std::vector<uint8_t> &)
{
    logStateAndScreen(__func__);
    setFlowState(TempKeyDelivery);
    SPDLOG_INFO("Sending setup GetInfo request to determine installed versions before deferred update check");
    try {
        sendRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10);
    } catch (const Error &error) {
        SPDLOG_CRITICAL("Caught exception on crypto {}", error);
        if (const std::shared_ptr<IssueReport> issue = FailureReportController::currentIssue()) {
            issue->setErrorCategory(QStringLiteral("Protocol"));
            issue->appendLogDetail(error.toString());
        }
        ring_errorOccured(error);
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Caught exception on crypto {}", exception.what());
        if (const std::shared_ptr<IssueReport> issue = FailureReportController::currentIssue()) {
            issue->setErrorCategory(QStringLiteral("Protocol"));
            issue->appendLogDetail(QString::fromUtf8(exception.what()));
        }
        ring_errorOccured(
            Error(VaxonError::ProtocolError, tr("Failed to begin setup"), QString::fromUtf8(exception.what())));
    }
}

// Logs the reported fields and updates the target ring. It resolves installed firmware, bootloader
// and secure-element versions with fallbacks, and stops on a duplicate serial. It then either runs
// the deferred update check with the clock sync as its completion, or goes to the clock sync
// directly.
void RingPairController::executeGetInfoCallback(const deviceInfo_ResponseData &info)
{
    SPDLOG_INFO("Received device info:");
    SPDLOG_INFO("MFG name = {}", fieldText(info.manufacturerName));
    SPDLOG_INFO("Model number = {}", fieldText(info.modelNumber));
    SPDLOG_INFO("Serial number = {}", fieldText(info.serialNumber));
    SPDLOG_INFO("HW rev= {}", fieldText(info.hardwareRevision));
    SPDLOG_INFO("FW rev= {}", fieldText(info.firmwareRevision));
    SPDLOG_INFO("Proto rev= {}", fieldText(info.protocolRevision));
    SPDLOG_INFO("BLE rev= {}", fieldText(info.bleRevision));
    SPDLOG_INFO("FIDO rev= {}", fieldText(info.fidoRevision));
    SPDLOG_INFO("MAC Addr = {}", fieldText(info.macAddress));
    SPDLOG_INFO("Battery level = {}", info.batteryLevel);
    SPDLOG_INFO("Log blocks remaining = {}", info.logBlocksRemaining);

    vaxon::Ring *target = resolvePairingTargetRing();
    // With no target the method returns after logging, and no clock sync is requested, so the
    // exchange stops here.
    if (!target) {
        SPDLOG_ERROR("No valid target ring for device info update");
        return;
    }

    // Each version prefers the fresh answer and falls back to the ring's stored value. The
    // fallbacks are read before updateFromDeviceInfo runs, so they see the ring's earlier values.
    QString firmware = fieldText(info.firmwareRevision);
    if (firmware.isEmpty())
        firmware = QString::fromUtf8(target->firmwareRevision()).trimmed();
    QString bootloader = fieldText(info.bootloaderVersion);
    if (bootloader.isEmpty())
        bootloader = target->bootloaderVersion().trimmed();
    // The first non-empty value wins, tried in this order: the fidoRevision field, the component
    // groups, the ring's fidoVersion, then its fidoRevision. The result is then passed through
    // toMajorMinorVersion.
    QString secureElement = fieldText(info.fidoRevision);
    if (secureElement.isEmpty())
        secureElement = secureElementComponentVersion(info);
    if (secureElement.isEmpty())
        secureElement = target->fidoVersion().trimmed();
    if (secureElement.isEmpty())
        secureElement = target->fidoRevision().trimmed();
    secureElement = toMajorMinorVersion(secureElement);

    // The resolved values are written over whatever updateFromDeviceInfo set, each only when it is
    // non-empty.
    target->updateFromDeviceInfo(info);
    if (!firmware.isEmpty()) {
        target->setFirmwareRevision(firmware.toUtf8());
        target->setFirmwareVersion(firmware);
    }
    if (!bootloader.isEmpty())
        target->setBootloaderVersion(bootloader);
    if (!secureElement.isEmpty())
        target->setFidoVersion(secureElement);
    SPDLOG_INFO("Setup GetInfo resolved installed versions: firmware={}, bootloader={}, secureElement={}, "
                "updatePrecheckPending={}",
                firmware, bootloader, secureElement, m_updatePrecheckPending);

    DeviceManager *manager = deviceManager();
    // Read after updateFromDeviceInfo, so this is the ring's serial after that update. A
    // placeholder gives an empty string, and the check below is then skipped.
    const QString serial = knownSerial(*target);
    if (manager && !serial.isEmpty() && manager->deviceCount() > 0) {
        for (int position = 0; position < manager->deviceCount(); ++position) {
            vaxon::Ring *held = manager->deviceAt(position);
            // Only another paired ring with the same serial aborts; the target itself is skipped.
            if (!held || held == target || !held->isPaired() || held->serialNumber() != serial)
                continue;
            SPDLOG_WARN("Device with serial {} is already paired at index {}. Aborting pairing to prevent duplicate.",
                        serial, position);
            handleErrorOccured(Error(VaxonError::GeneralError, tr("Device already paired"),
                                     tr("This device is already paired on this phone. Please select a different "
                                        "device.")),
                               ErrorDialog);
            // Runs after the error is handled. The return that follows means no clock sync is
            // requested.
            cleanupUnpairedSecondDeviceSlot();
            return;
        }
    }

    // The flag is cleared before the check starts, so a repeated GetInfo answer does not start a
    // second check. The clock sync is passed as the completion and runs only once the check has
    // decided, or at once when there is no target.
    if (m_updatePrecheckPending) {
        m_updatePrecheckPending = false;
        SPDLOG_INFO("Using setup GetInfo snapshot to evaluate deferred unified update launch");
        startDeferredUnifiedUpdatePrecheck(firmware, bootloader, secureElement,
                                           [this] { requestRtcSyncAfterGetInfo(); });
    } else {
        SPDLOG_INFO("Setup GetInfo completed with no deferred unified update precheck pending");
        requestRtcSyncAfterGetInfo();
    }
}

// Both proxy callbacks are installed before GetUtcTime is sent, and each call replaces the
// previous pair. The chain is: read the clock, record it as InitialRtcTime, set the clock
// (procedure 1, 30 s), then finish verification for a new or an existing ring.
void RingPairController::requestRtcSyncAfterGetInfo()
{
    m_rtcProxy->getUtcTimeCallback = [this](uint64_t deviceTime) {
        SPDLOG_INFO("Ring RTC is {}", deviceTime);
        if (const std::shared_ptr<IssueReport> issue = FailureReportController::currentIssue())
            issue->keyValues.insert(QStringLiteral("InitialRtcTime"), QString::number(deviceTime));
        // The phone's time in milliseconds since the Unix epoch, sent as uint64.
        const auto now = uint64_t(QDateTime::currentMSecsSinceEpoch());
        sendRequest(1, dravik::protocol::rtc_sync::buildSetUtcTimeRequest(now), 30);
    };
    m_rtcProxy->setUtcTimeCallback = [this](rtc_sync_SyncResult result) {
        // 0 is logged as OK and any other result as IGNORED. Verification continues either way, so
        // a refused clock set does not stop pairing.
        SPDLOG_INFO("RTC sync was {}", result == 0 ? "OK" : "IGNORED");
        if (m_pairNewRing)
            ringVerificationCompleteForNewSet(SetupImageCount);
        else
            ringVerificationCompleteForExistingRing();
    };
    SPDLOG_INFO("Request RTC");
    sendRequest(0, dravik::protocol::rtc_sync::buildGetUtcTimeRequest(), 30);
}

// imageCount must lie between 1 and 255; for example 0 or 256 throws before any state changes.
// Then the state becomes RingVerifyComplete and the screen is chosen by selectedXj. The enrolment
// counters are reset: counter 0, progress 1, maximum imageCount, bar 0.0.
void RingPairController::ringVerificationCompleteForNewSet(uint32_t imageCount)
{
    if (imageCount < 1 || imageCount > 255)
        VAXON_THROW(std::runtime_error(fmt::format("Invalid number of images {}", imageCount)));
    setFlowState(RingVerifyComplete);
    // Only xj 4 goes straight to finger selection; every other value shows PutYourRingOnFts first.
    if (selectedXj() == 4) {
        SPDLOG_INFO("Orvalet detected in ringVerificationCompleteForNewSet, skipping PutOnYourRing screen, going "
                    "directly to finger selection");
        setScreenId(SelectFingerScreen, Constants::TransitionIdInternal::SlideLeft);
    } else {
        setScreenId(PutYourRingOnFts, Constants::TransitionIdInternal::SlideLeft);
    }
    m_fingerprintScanCounter = 0;
    setFingerprintScanProgress(1);
    setMaxFingerprintNum(int(imageCount));
    setFingerprintScanBarProgress(0.0f);
}

// An existing ring goes on to pairMyRing directly, with no fingerprint enrolment screens.
void RingPairController::ringVerificationCompleteForExistingRing()
{
    setFlowState(RingVerifyComplete);
    pairMyRing();
}

// --- light-pattern challenge ----------------------------------------------------

void RingPairController::nextPatternClicked(int fingerIndex, bool)
{
    // The finger index is sent as the challenge answer (procedure 3, 120 s); the second parameter
    // is ignored.
    sendRequest(3, dravik::protocol::setup::buildPairChallengeAnswerRequest(uint32_t(fingerIndex)), 120);
}

// Sends nothing to the device; it only raises the timeout as an error dialog.
void RingPairController::patternSelectionTimeout()
{
    SPDLOG_ERROR("Ring pattern selection timed out");
    handleErrorOccured(Error(VaxonError::PatternSelectionTimeout, tr("The time is up!"),
                             tr("You didn't provide an answer in time. Please try again.")),
                       ErrorDialog);
}

// Clears the packet flag. This answer is valid only when an existing ring is being paired; for a
// new ring it throws.
void RingPairController::executePairChallengeAnswerCompleteCallback()
{
    logStateAndScreen(__func__);
    m_packetInProgress = false;
    if (m_pairNewRing)
        VAXON_THROW(std::runtime_error("Pair new ring state invalid"));
    ringVerificationCompleteForExistingRing();
}

// The failure text is logged only when present. The packet flag is cleared, the issue is tagged
// ColorCode, and a mismatch dialog is shown.
void RingPairController::executePairChallengeAnswerFailureCallback(const FailureText &error)
{
    if (error)
        SPDLOG_ERROR("Pairing challenge failed: {}", *error);
    else
        SPDLOG_ERROR("Pairing challenge failed");
    m_packetInProgress = false;
    reportToCurrentIssue(QStringLiteral("ColorCode"));
    handleErrorOccured(Error(VaxonError::PatternMismatch, tr("Pattern mismatch!"),
                             tr("Your answer does not match the connected device's LED. Please try again.")),
                       ErrorDialog);
}

void RingPairController::executeSetupInvalidIntentCallback()
{
    logStateAndScreen(__func__);
    reportToCurrentIssue(QStringLiteral("Protocol"));
    handleErrorOccured(Error(VaxonError::ProtocolError, tr("Pairing failed. Invalid intent !"), QString()),
                       FailureScreen);
}

// Logs the method name as critical, then throws. The do/while(false) wrapper makes the macro one
// statement, so it is also safe after an unbraced if.
#define NOT_IMPLEMENTED_ANSWER()                                                   \
    do {                                                                           \
        SPDLOG_CRITICAL("Should not have called this {}", __func__);               \
        VAXON_THROW(std::runtime_error("Not implemented"));                        \
    } while (false)

// Reaching any of these five answers throws.
void RingPairController::executeTempKeyDeliveryCallback() { NOT_IMPLEMENTED_ANSWER(); }
void RingPairController::executeBeginColorCodeStageCallback() { NOT_IMPLEMENTED_ANSWER(); }
void RingPairController::executePairChallengeAnswerReadyForNextCallback() { NOT_IMPLEMENTED_ANSWER(); }
void RingPairController::executePairChallengeAnswerCompleteCallback(uint32_t) { NOT_IMPLEMENTED_ANSWER(); }
void RingPairController::executeBlePairNotReadyYet() { NOT_IMPLEMENTED_ANSWER(); }

// Answers to procedures 9 and 10 are accepted and have no effect.
void RingPairController::executeProcedure9SuccessCallback() {}
void RingPairController::executeProcedure9FailureCallback(const FailureText &) {}
void RingPairController::executeSelectedFingerCallback(uint32_t, uint32_t) {}
void RingPairController::executeSelectedFingerFailureCallback(const FailureText &) {}
