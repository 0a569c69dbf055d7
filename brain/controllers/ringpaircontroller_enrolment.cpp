// The pairing controller's last steps for a verified device: finger choice,
// fingerprint enrolment image by image, commit to the secure element, and the
// final pairing that stores the device in a registry slot.

#include "ringpaircontroller.h"

#include "battery.h"
#include "connectors/ringpairingconnector.h"
#include "controllers/failurereportcontroller.h"
#include "devicemanager.h"
#include "logging.h"
#include "protocol/requests.h"
#include "ring.h"

#include <algorithm>
#include <stdexcept>

// Finishes pairing for a verified device. It moves through the screens for putting the ring on and
// choosing a finger, then runs a fingerprint enrolment loop that asks for one image at a time
// until the device reports completion. It then commits the result to the secure element and stores
// the device in a device manager slot. Each step checks m_flowState, and for a new ring the states
// run FpScan, FpScanNext, FpScanComplete, SecureElementCommit, CommitComplete and
// PairingInProgress. Entry points in the wrong state throw, which runPageCall turns into a
// warning, while pairMyRing and retry_Pairing simply return. Device replies arrive through the
// execute*Callback methods, failures reach handleErrorOccured as dialogs, and the delays between
// commit, pairing and completion run on m_dispatcher, which that handler cancels.
#define LOG_CLICKED() SPDLOG_INFO("Clicked {}", std::string("RingPairController::") + __func__)

namespace {

constexpr int FirstImageTimeoutSeconds = 120;
constexpr int NextImageTimeoutSeconds = 45;
constexpr int CommitTimeoutSeconds = 60;
constexpr int ProgressStages = 5;

} // namespace

void RingPairController::enterPutYourRingOnFts(bool wentBack)
{
    LOG_CLICKED();
    SPDLOG_INFO("selectedXj = {}, wentBack = {}", selectedXj(), wentBack);
    // An XJ value of 4 goes straight to finger selection; any other value shows the put-on-ring
    // screen, sliding right when the user came back.
    if (selectedXj() == 4) {
        SPDLOG_INFO("Orvalet detected, skipping PutOnYourRing screen, going directly to finger selection");
        setScreenId(SelectFingerScreen, Constants::TransitionIdInternal::SlideLeft);
        return;
    }
    SPDLOG_INFO("Vaxon Ring detected, showing PutOnYourRing screen");
    setScreenId(PutYourRingOnFts,
                wentBack ? Constants::TransitionIdInternal::SlideRight : Constants::TransitionIdInternal::SlideLeft);
}

void RingPairController::enterFingerSelection()
{
    LOG_CLICKED();
    setFlowState(SelectFinger);
    setScreenId(SelectFingerScreen, Constants::TransitionIdInternal::SlideLeft);
}

void RingPairController::returnToVerificationComplete()
{
    LOG_CLICKED();
    setScreenId(RingVerificationCompleteScreen, Constants::TransitionIdInternal::SlideRight);
}

void RingPairController::fingerAndHandSelected(int hand, int finger)
{
    SPDLOG_INFO("Clicked {}. Hand = {}, finger = {}", "RingPairController::fingerAndHandSelected", hand, finger);
    // A value outside the enums would be stored in the ring's record and
    // read back as a hand or finger that does not exist.
    if (hand < vaxon::Ring::UnselectedHand || hand > vaxon::Ring::RightHand || finger < vaxon::Ring::UnselectedFinger
        || finger > vaxon::Ring::ThumbFinger) {
        SPDLOG_ERROR("Refusing hand {} / finger {}: outside the known values", hand, finger);
        return;
    }
    // Hand and finger go to the ring that pairing will store; if none resolves, the selection is
    // dropped and the screen stays.
    vaxon::Ring *target = resolvePairingTargetRing();
    if (!target) {
        SPDLOG_ERROR("No valid target ring for finger/hand selection");
        return;
    }
    target->setHand(vaxon::Ring::HandId(hand));
    target->setFinger(vaxon::Ring::FingerId(finger));
    setFlowState(FpScan);
    setScreenId(FpScanScreen, Constants::TransitionIdInternal::SlideLeft);
}

QString RingPairController::pairingTargetFingerName()
{
    vaxon::Ring *target = resolvePairingTargetRing();
    // Empty when no target ring resolves.
    return target ? target->scanFingerNameForFts() : QString();
}

void RingPairController::startFpScanExecute()
{
    runPageCall("startFpScanExecute", [this] { startFpScanExecuteChecked(); });
}

void RingPairController::startFpScanExecuteChecked()
{
    logStateAndScreen(__func__);
    if (m_flowState != FpScan)
        VAXON_THROW(std::runtime_error("Invalid state"));
    // The state moves to FpScanNext before sending, so the success callback accepts the reply. The
    // first image may take 120 seconds and later ones 45.
    setFlowState(FpScanNext);
    sendRequest(8, dravik::protocol::setup::buildCollectAndProcessNextFingerRequest(), FirstImageTimeoutSeconds);
}

void RingPairController::executeCollectAndProcessNextFingerprintSuccessCallback(
    setup_commands_ProcessFingerprintResult result)
{
    SPDLOG_INFO("State {} Screen {} result = {}", m_flowState, m_screenId, int(result));
    if (m_flowState != FpScanNext)
        VAXON_THROW(std::runtime_error("Invalid fingerprint scan state"));
    // With fewer than five images the plain division gives a step of zero.
    const int maximum = std::max(1, m_maxFingerprintNum);
    const int step = std::max(1, maximum / ProgressStages);
    m_packetInProgress = false;
    switch (int(result)) {
    case setup_commands_ProcessFingerprintResult_SAMPLE_ACCEPTED: {
        // The next image is requested before the counter moves, so when the request cannot be
        // sent, count and progress stay as they were.
        if (!sendRequest(8, dravik::protocol::setup::buildCollectAndProcessNextFingerRequest(),
                         NextImageTimeoutSeconds))
            return;
        ++m_fingerprintScanCounter;
        SPDLOG_INFO("Captured {} of {}", m_fingerprintScanCounter, m_maxFingerprintNum);
        // Rounds the count up to a multiple of five and divides by the step. With 20 images the
        // step is 4: image 1 gives 5/4 = 1, image 6 gives 10/4 = 2 and image 20 gives 20/4 = 5.
        // The clamp holds 1..5 if more images arrive than expected.
        const int stage = ((m_fingerprintScanCounter + 4) / 5 * 5) / step;
        setFingerprintScanProgress(std::clamp(stage, 1, ProgressStages));
        // The bar is the plain fraction, e.g. 6 of 20 gives 0.3.
        setFingerprintScanBarProgress(std::clamp(float(m_fingerprintScanCounter) / float(maximum), 0.0f, 1.0f));
        emit fingerScanNext();
        return;
    }
    case setup_commands_ProcessFingerprintResult_SAMPLE_REJECTED:
        // A rejected sample asks for another image without counting it.
        if (!sendRequest(8, dravik::protocol::setup::buildCollectAndProcessNextFingerRequest(),
                         NextImageTimeoutSeconds))
            return;
        emit fingerScanFailed();
        return;
    case setup_commands_ProcessFingerprintResult_ENROLMENT_COMPLETE:
        // Completion forces full progress whatever the count; FpScanComplete is the state
        // startSecureElementCommitChecked requires.
        SPDLOG_INFO("Fingerprint scan complete");
        setFingerprintScanProgress(ProgressStages);
        setFlowState(FpScanComplete);
        setFingerprintScanBarProgress(1.0f);
        emit lastFingerprintScanned();
        return;
    default:
        // Any other result code is refused by throwing.
        VAXON_THROW(std::runtime_error("Invalid value received"));
    }
}

void RingPairController::executeCollectAndProcessNextFingerprintFailureCallback(const FailureText &error)
{
    SPDLOG_CRITICAL("State {} Screen {} What {}", m_flowState, m_screenId, error.value_or(std::string()));
    // Empty failure text is shown as "Unknown error".
    const QString reason = error ? QString::fromStdString(*error) : tr("Unknown error");
    handleErrorOccured(Error(VaxonError::FingerprintScanFailed, tr("Fingerprint scan failure"),
                             tr("Unable to perform fingerprint scan: %1").arg(reason)),
                       ErrorDialog);
}

namespace {
// Each legacy enrolment callback only logs and reports this error as a dialog, so the older
// collection protocol never advances the flow.
Error unsupportedFirmwareError()
{
    return Error(VaxonError::FingerprintScanFailed, RingPairController::tr("Unsupported firmware"),
                 RingPairController::tr("Please update ring firmware to the latest version"));
}
} // namespace

void RingPairController::executeFingerCollectionReadyForNextCallback_legacy()
{
    SPDLOG_ERROR("State {} Screen {}", m_flowState, m_screenId);
    handleErrorOccured(unsupportedFirmwareError(), ErrorDialog);
}

void RingPairController::executeFingerCollectionCompleteCallback_legacy(uint32_t count)
{
    SPDLOG_ERROR("State {} Screen {} imageCount = {}", m_flowState, m_screenId, count);
    handleErrorOccured(unsupportedFirmwareError(), ErrorDialog);
}

void RingPairController::executeFingerCollectionFailureCallback_legacy(const FailureText &error)
{
    SPDLOG_ERROR("State {} Screen {} - what {}", m_flowState, m_screenId, error.value_or(std::string()));
    handleErrorOccured(unsupportedFirmwareError(), ErrorDialog);
}

void RingPairController::executeFingerProcessNextCallback_legacy(setup_commands_ProcessFingerprintResult result)
{
    SPDLOG_ERROR("State {} Screen {} result = {}", m_flowState, m_screenId, int(result));
    handleErrorOccured(unsupportedFirmwareError(), ErrorDialog);
}

void RingPairController::executeFingerProcessingFailureCallback_legacy(const FailureText &error)
{
    SPDLOG_ERROR("State {} Screen {} What {}", m_flowState, m_screenId, error.value_or(std::string()));
    handleErrorOccured(unsupportedFirmwareError(), ErrorDialog);
}

void RingPairController::startSecureElementCommit()
{
    runPageCall("startSecureElementCommit", [this] { startSecureElementCommitChecked(); });
}

void RingPairController::startSecureElementCommitChecked()
{
    logStateAndScreen(__func__);
    if (m_flowState != FpScanComplete)
        VAXON_THROW(std::runtime_error("Invalid state"));
    setFlowState(SecureElementCommit);
    setScreenId(SecureElementCommitScreen, Constants::TransitionIdInternal::SlideLeft);
    // The commit may take up to 60 seconds.
    sendRequest(6, dravik::protocol::setup::buildCommitToFlashRequest(), CommitTimeoutSeconds);
}

void RingPairController::executeCommitToFlashSuccessCallback()
{
    logStateAndScreen(__func__);
    m_packetInProgress = false;
    emit secureElementCommitComplete();
    // The success signal fires at once. The move to CommitComplete and pairMyRing wait
    // CommitToPairDelayMs on the dispatcher, so an error in between cancels them.
    m_dispatcher.call(
        [this] {
            setFlowState(CommitComplete);
            pairMyRing();
        },
        CommitToPairDelayMs);
}

void RingPairController::executeCommitToFlashFailureCallback(const FailureText &error)
{
    logStateAndScreen(__func__);
    SPDLOG_CRITICAL("Failed to commit - {}", error.value_or(std::string()));
    handleErrorOccured(Error(VaxonError::GeneralError, tr("Secure Element Failure"),
                             tr("Unable to commit fingerprint to Secure Element")),
                       ErrorDialog);
}

void RingPairController::pairMyRing()
{
    logStateAndScreen(__func__);
    // A new ring must have its fingerprint committed, while an existing ring needs only
    // verification; in any other state nothing happens.
    const bool expected = m_pairNewRing ? m_flowState == CommitComplete : m_flowState == RingVerifyComplete;
    if (!expected)
        return;
    setFlowState(PairingInProgress);
    // Pairing runs through two dispatcher delays, PairToRetryDelayMs then RetryToCompleteDelayMs,
    // each checking PairingInProgress again.
    m_dispatcher.call([this] { retry_Pairing(); }, PairToRetryDelayMs);
}

void RingPairController::retry_Pairing()
{
    logStateAndScreen(__func__);
    if (m_flowState != PairingInProgress)
        return;
    // Runs from the dispatcher's timer: a refusal must end here, not in the
    // event loop.
    m_dispatcher.call([this] { runPageCall("executeBlePairComplete", [this] { executeBlePairComplete({}); }); },
                      RetryToCompleteDelayMs);
}

void RingPairController::executeBlePairComplete(const std::vector<uint8_t> &)
{
    logStateAndScreen(__func__);
    m_packetInProgress = false;
    if (m_flowState != PairingInProgress)
        VAXON_THROW(std::runtime_error("Invalid state"));

    // Logs every slot before choosing a target, for diagnosing slot mix-ups.
    DeviceManager *manager = deviceManager();
    SPDLOG_INFO("executeBlePairComplete: m_pairingDeviceRing={}, &m_ring={}", vaxon::qptr(m_pairingDeviceRing.data()),
                vaxon::qptr(&m_ring));
    if (manager) {
        SPDLOG_INFO("executeBlePairComplete: deviceCount={}, activeIndex={}", manager->deviceCount(),
                    manager->activeDeviceIndex());
        for (int position = 0; position < manager->deviceCount(); ++position) {
            vaxon::Ring *held = manager->deviceAt(position);
            SPDLOG_INFO("  device[{}] = {} index={} paired={} serial={}", position, vaxon::qptr(held),
                        held ? held->deviceIndex() : -1, held ? held->isPaired() : false,
                        held ? held->serialNumber() : QString());
        }
    }

    vaxon::Ring *target = resolvePairingTargetRing();
    if (!target) {
        SPDLOG_ERROR("No valid target ring for pairing");
        return;
    }
    SPDLOG_INFO("Pairing device with index {} (serial: {}, paired={})", target->deviceIndex(), target->serialNumber(),
                target->isPaired());

    // A resolved target that is already paired and is neither the primary ring nor the one being
    // paired is swapped for the highest-index unpaired slot, found by scanning down from the last
    // slot.
    if (manager && target->isPaired() && target != m_pairingDeviceRing && target != &m_ring
        && manager->deviceCount() > 0) {
        for (int position = manager->deviceCount() - 1; position >= 0; --position) {
            vaxon::Ring *held = manager->deviceAt(position);
            if (held && !held->isPaired()) {
                SPDLOG_WARN("Redirecting pairing from existing device index {} to unpaired slot index {}",
                            target->deviceIndex(), position);
                m_pairingDeviceRing = held;
                m_pairingDeviceIndex = position;
                target = held;
                break;
            }
        }
        // After the loop the target equals m_pairingDeviceRing only if a slot was found; otherwise
        // the second-device slot is cleaned up and the pair is abandoned.
        if (target->isPaired() && target != m_pairingDeviceRing) {
            SPDLOG_ERROR("All DeviceManager slots are paired; cannot find unpaired slot for second device pairing. "
                         "Aborting to prevent crash on device index {}.",
                         target->deviceIndex());
            cleanupUnpairedSecondDeviceSlot();
            handleErrorOccured(Error(VaxonError::GeneralError, tr("Pairing failed"),
                                     tr("Could not complete pairing. Please try again.")),
                               ErrorDialog);
            return;
        }
    }

    const QString serial = target->serialNumber();
    if (manager && !serial.isEmpty() && serial != QLatin1String("UNPAIRED")) {
        const int found = manager->indexOfDevice(serial);
        // A serial already held at another index means the same device is being added twice. The
        // new slot is removed, the existing one becomes active, and the slot fields are cleared
        // after the error.
        if (found >= 0 && found != target->deviceIndex()) {
            SPDLOG_WARN("Device with serial {} already paired at index {}, dropping duplicate index {}", serial, found,
                        target->deviceIndex());
            const int duplicate = target->deviceIndex();
            // The connector of a second-device slot belongs to the slot's ring:
            // move it back to the primary ring before the slot goes.
            if (m_connectorRing == target)
                bindConnectorForRing(&m_ring);
            manager->removeDevice(duplicate);
            manager->setActiveDeviceIndex(manager->indexOfDevice(serial));
            handleErrorOccured(Error(VaxonError::GeneralError, tr("Device already paired"),
                                     tr("This device is already paired on this phone.")),
                               ErrorDialog);
            m_pairingDeviceRing.clear();
            m_pairingDeviceIndex = -1;
            return;
        }
    }

    // The user's XJ choice wins, and the advertised value is used only when none is set; with
    // neither, the ring keeps its value.
    if (selectedXj() >= 1)
        target->setXjVersion(selectedXj());
    else if (m_advertisedXj >= 1)
        target->setXjVersion(m_advertisedXj);

    const std::optional<Error> failed =
        Controller::Pair(m_app, *target, m_connectionAddress.value_or(vaxon::Address()));
    if (failed) {
        // The failed pair is recorded in the open issue and the unpaired second-device slot is
        // cleaned up before the error dialog.
        m_pairingCompleted = false;
        reportToCurrentIssue(QStringLiteral("Protocol"));
        cleanupUnpairedSecondDeviceSlot();
        handleErrorOccured(Error(VaxonError::GeneralError, tr("Pairing failed"), failed->text()), ErrorDialog);
        return;
    }

    // On success the issue is dropped, the link is closed and the state set to Nothing, so
    // handleErrorOccured ignores any later error.
    if (FailureReportController *reports = FailureReportController::instance())
        reports->clearCurrentIssue();
    if (m_pairingConnector)
        m_pairingConnector->disconnectFromDevice();
    m_connectionAddress.reset();
    setFlowState(Nothing);
    m_connectionAdvertisement.touch();
    target->battery()->forceSetupUpdate(m_connectionAdvertisement);
    // Set only for a second-device pairing: its slot becomes the active device and the slot fields
    // are forgotten.
    if (m_pairingDeviceRing && manager) {
        const int index = m_pairingDeviceRing->deviceIndex();
        manager->setActiveDeviceIndex(index);
        SPDLOG_INFO("Set newly paired device at index {} as active", index);
        m_pairingDeviceRing.clear();
        m_pairingDeviceIndex = -1;
    }
    // Marks pairing as done, so a later handleErrorOccured keeps a pending post-pair update.
    m_pairingCompleted = true;
    emit pairingComplete();
}
