// The pairing controller's firmware update: the deferred update check between
// the device information and the clock read, the pending update handed to the
// page router after pairing, the set-up update's start path (kept, though no
// step of the set-up enters it) and the notifications that follow the
// set-up updater.

#include "ringpaircontroller.h"

#include "components/firmwareupdaterstm32.h"
#include "connectors/ringpairingconnector.h"
#include "logging.h"
#include "protocol/requests.h"
#include "ring.h"
#include "semanticversion.h"
#include "sysnotify/notificationenums.h"
#include "sysnotify/notificationobject.h"
#include "webservice/asyncreply.h"
#include "webservice/releasemanifest.h"
#include "webservice/releaserequesters.h"

#include <QPointer>

// One run of the deferred update check. Every callback of the run holds it;
// the generation tells whether the run is still the controller's current one.
struct RingPairController::DeferredPrecheck
{
    // Copied from the controller's counter just after it is incremented. A run counts as current
    // only while the two values are equal, so starting a new run makes every earlier one stale.
    quint64 generation = 0;
    // Holds the three decided flags and launchUpdate, all filled in by decidePrecheckPart.
    PairingUpdateCheckState state;
    // The completion. It is called at most once, when the third part is decided on the current
    // run, or at once when there is no target.
    std::function<void()> done;
    // Taken from the GetInfo snapshot and compared with the bundle's targets. The secure-element
    // value has already been through toMajorMinorVersion in executeGetInfoCallback.
    QString installedBootloader;
    QString installedSecureElement;
};

// --- deferred update check ------------------------------------------------------

void RingPairController::startDeferredUnifiedUpdatePrecheck(const QString &firmware, const QString &bootloader,
                                                            const QString &secureElement,
                                                            const std::function<void()> &done)
{
    vaxon::Ring *target = resolvePairingTargetRing();
    if (!target) {
        SPDLOG_ERROR("No valid target ring for deferred update precheck");
        // Disarms the flag of the active device, or of the primary ring.
        dropPendingUnifiedUpdate();
        // done still runs, so the caller's next step (the clock sync) is not lost.
        if (done)
            done();
        return;
    }

    // The counter is incremented first, so answers to the previous run are ignored when they
    // arrive.
    auto check = std::make_shared<DeferredPrecheck>();
    check->generation = ++m_precheckGeneration;
    check->done = done;
    check->installedBootloader = bootloader;
    check->installedSecureElement = secureElement;
    // This also stops the timer, so it must run before the timer is started again; in the other
    // order the new run would have no limit. A negative timeout setting counts as 0.
    cancelUpdateLookups();
    m_runningPrecheck = check;
    // One limit for the whole check: the bundle query's steps share it.
    m_updateLookupTimer->start(std::max(0, m_updateLookupTimeoutSeconds) * 1000);

    // Example: xj 2 queries model "1", and any other xj value, 4 included, queries model "2".
    const QString model = target->xjVersion() == 2 ? QStringLiteral("1") : QStringLiteral("2");
    SPDLOG_INFO("Starting deferred unified update precheck from setup GetInfo snapshot: firmware={}, bootloader={}, "
                "secureElement={}, xj={}",
                firmware, bootloader, secureElement, target->xjVersion());

    // An empty firmware string falls back to the ring's stored revision bytes.
    const QByteArray installedText = firmware.isEmpty() ? target->firmwareRevision() : firmware.toUtf8();
    const vaxon::SemanticVersion installed(installedText);

    // If instance() throws, the exception is logged, releases stays null, and the check is
    // abandoned. All parts are then decided without a launch, and done runs.
    ReleaseRequesters *releases = nullptr;
    try {
        releases = ReleaseRequesters::instance();
    } catch (const std::exception &exception) {
        SPDLOG_WARN("Skipping deferred firmware-update launch after current-firmware lookup failed: {}",
                    exception.what());
    }
    if (!releases) {
        abandonDeferredPrecheck(check);
        return;
    }

    // The replies call back on a later pass of the event loop, never from
    // inside the requests below; a late one finds the controller gone or the
    // generation moved on.
    QPointer<RingPairController> self(this);
    // Both lookups start together. The firmware decision needs both answers, while the bootloader
    // and secure-element parts need only the bundle.
    m_installedFirmwareLookup = releases->requestFirmwareMeta(
        installed, model,
        [self, check](ReleaseRequesters::FirmwareMetaResult result) {
            if (self)
                self->onInstalledFirmwareLookedUp(check, std::move(result));
        },
        ReleaseRequestersImpl::TolerantFileType);
    m_latestBundleLookup = releases->queryLatestFirmwareBundle(
        QStringLiteral("Stable"), model,
        [self, check](ReleaseRequesters::BundleResult result) {
            if (self)
                self->onLatestBundleLookedUp(check, std::move(result));
        },
        ReleaseRequestersImpl::TolerantFileType);
}

// Only the generation counts. Finishing a run leaves it current; only a new start makes it stale.
bool RingPairController::isCurrentPrecheck(const DeferredPrecheck &check) const
{
    return check.generation == m_precheckGeneration;
}

// part selects which decided flag to set. The first decision for a part wins, so a later false
// from abandonDeferredPrecheck cannot overturn it. launchUpdate is an OR, so any part asking for a
// launch sets it. Example: firmware true, then bootloader false, then secure element false gives
// launch=true, and done runs when the third arrives.
void RingPairController::decidePrecheckPart(const std::shared_ptr<DeferredPrecheck> &check,
                                            bool PairingUpdateCheckState::*part, bool launch)
{
    PairingUpdateCheckState &state = check->state;
    if (state.*part)
        return;
    state.*part = true;
    state.launchUpdate = state.launchUpdate || launch;
    if (!isCurrentPrecheck(*check))
        return;
    if (!state.firmwareDecided || !state.bootloaderDecided || !state.secureElementDecided)
        return;
    // On completion the timer stops, the run is dropped, the pending flag is published, and then
    // done runs.
    m_updateLookupTimer->stop();
    m_runningPrecheck.reset();
    setPendingUnifiedUpdateAfterPair(state.launchUpdate);
    // The completion runs once: every part is decided only once.
    if (check->done)
        check->done();
}

void RingPairController::onInstalledFirmwareLookedUp(const std::shared_ptr<DeferredPrecheck> &check,
                                                     std::variant<Error, FirmwareMeta> result)
{
    // A stale answer is ignored. An error abandons the whole check, so the remaining parts are
    // decided as no launch.
    if (!isCurrentPrecheck(*check))
        return;
    if (const Error *error = std::get_if<Error>(&result)) {
        SPDLOG_WARN("Skipping deferred firmware-update launch after current-firmware lookup failed: {}", *error);
        abandonDeferredPrecheck(check);
        return;
    }
    // Stored, and the decision is attempted; it goes ahead only once the bundle's meta has also
    // arrived.
    m_installedFirmwareMeta = std::get<FirmwareMeta>(std::move(result));
    runDeferredFirmwareDecision(check);
}

void RingPairController::onLatestBundleLookedUp(const std::shared_ptr<DeferredPrecheck> &check,
                                                std::variant<Error, LatestFirmwareBundle> result)
{
    if (!isCurrentPrecheck(*check))
        return;
    if (const Error *error = std::get_if<Error>(&result)) {
        SPDLOG_WARN("Skipping deferred firmware-update launch after latest bundle lookup failed: {}", *error);
        abandonDeferredPrecheck(check);
        return;
    }
    // The order is firmware, then bootloader, then secure element. Currency is checked again after
    // each step because any step can complete the run and call done, which is arbitrary code.
    const LatestFirmwareBundle bundle = std::get<LatestFirmwareBundle>(std::move(result));
    m_targetFirmwareMeta = bundle.meta;
    runDeferredFirmwareDecision(check);
    if (!isCurrentPrecheck(*check))
        return;

    const QString &installedBootloader = check->installedBootloader;
    const QString targetBootloader = bundle.manifest ? bundleBootloaderVersion(*bundle.manifest) : QString();
    // Example: installed "" against target "2.1" launches. Installed "2.1" against "2.1" does not.
    // With no manifest the target is empty and nothing launches.
    const bool bootloaderLaunch = !targetBootloader.isEmpty()
        && (installedBootloader.isEmpty() || !isVersionAtLeast(installedBootloader, targetBootloader));
    SPDLOG_INFO("Pairing bundle bootloader precheck resolved: installed={}, target={}, launch={}", installedBootloader,
                targetBootloader, bootloaderLaunch);
    decidePrecheckPart(check, &PairingUpdateCheckState::bootloaderDecided, bootloaderLaunch);
    if (!isCurrentPrecheck(*check))
        return;

    const QString &installedSecureElement = check->installedSecureElement;
    QString targetSecureElement = bundle.manifest ? bundleSecureElementVersion(*bundle.manifest) : QString();
    // The target goes through the same toMajorMinorVersion step as the installed value, so both
    // sides are compared in one form.
    if (!targetSecureElement.isEmpty())
        targetSecureElement = toMajorMinorVersion(targetSecureElement);
    const bool secureElementLaunch = !targetSecureElement.isEmpty()
        && (installedSecureElement.isEmpty() || !isVersionAtLeast(installedSecureElement, targetSecureElement));
    SPDLOG_INFO("Pairing bundle secure-element precheck resolved: installed={}, target={}, launch={}",
                installedSecureElement, targetSecureElement, secureElementLaunch);
    decidePrecheckPart(check, &PairingUpdateCheckState::secureElementDecided, secureElementLaunch);
}

// Called from both lookups, so whichever of the two metas arrives second makes the decision.
// Before that, the method returns without deciding.
void RingPairController::runDeferredFirmwareDecision(const std::shared_ptr<DeferredPrecheck> &check)
{
    if (!isCurrentPrecheck(*check) || !m_installedFirmwareMeta || !m_targetFirmwareMeta)
        return;
    using Check = FirmwareMeta::UpgradeCheck;
    bool launch = false;
    // Only Approved always launches. NotNewer and ProtocolTooNew never launch.
    switch (m_installedFirmwareMeta->checkUpgradeabilityTo(*m_targetFirmwareMeta)) {
    case Check::Approved:
        SPDLOG_INFO("Firmware is upgradeable; deferring unified update until after pairing completes");
        launch = true;
        break;
    case Check::NotNewer:
    case Check::ProtocolTooNew:
        SPDLOG_INFO("No deferred firmware update available");
        break;
    case Check::IncompatibleFingerprint:
        // A new device loses no enrolled fingerprints by the change.
        launch = m_pairNewRing;
        if (m_pairNewRing)
            SPDLOG_INFO("Firmware needs reset, but we're already reset");
        else
            SPDLOG_INFO("Firmware update would only be possible during reset");
        break;
    }
    decidePrecheckPart(check, &PairingUpdateCheckState::firmwareDecided, launch);
}

// Cancels the lookups first, so neither can answer afterwards. It then closes the parts that are
// still open.
void RingPairController::abandonDeferredPrecheck(const std::shared_ptr<DeferredPrecheck> &check)
{
    if (!isCurrentPrecheck(*check))
        return;
    cancelUpdateLookups();
    // Parts already decided keep their answer; the last open one completes.
    decidePrecheckPart(check, &PairingUpdateCheckState::firmwareDecided, false);
    decidePrecheckPart(check, &PairingUpdateCheckState::bootloaderDecided, false);
    decidePrecheckPart(check, &PairingUpdateCheckState::secureElementDecided, false);
}

void RingPairController::cancelUpdateLookups()
{
    // Taken out first: cancelling may run code that looks at the members.
    const std::shared_ptr<AsyncReply> installed = std::move(m_installedFirmwareLookup);
    const std::shared_ptr<AsyncReply> bundle = std::move(m_latestBundleLookup);
    m_installedFirmwareLookup.reset();
    m_latestBundleLookup.reset();
    if (installed)
        installed->cancel();
    if (bundle)
        bundle->cancel();
    // The metas are cleared so that a new run's firmware decision waits for its own answers and
    // never uses the previous run's.
    m_installedFirmwareMeta.reset();
    m_targetFirmwareMeta.reset();
    // Every caller either ends the check or starts a new one.
    m_updateLookupTimer->stop();
}

// One-shot: the flag is cleared and the change emitted only when it was set, so repeated calls
// emit nothing more.
void RingPairController::consumePendingUnifiedUpdateAfterPair()
{
    if (!m_pendingUnifiedUpdateAfterPair)
        return;
    SPDLOG_INFO("Consuming pending unified update after pair for UI handoff");
    m_pendingUnifiedUpdateAfterPair = false;
    emit pendingUnifiedUpdateAfterPairChanged();
}

// --- set-up update ----------------------------------------------------------------

void RingPairController::startUpdateClicked()
{
    SPDLOG_INFO("Clicked {} in state {}", "RingPairController::startUpdateClicked", m_flowState);
    // Acts only in FirmwareUpdate or FirmwareUpdateInProgress, so a click while the update is
    // already in progress sends the update request again.
    if (m_flowState != FirmwareUpdate && m_flowState != FirmwareUpdateInProgress)
        return;
    m_packetInProgress = true;
    setFlowState(FirmwareUpdateInProgress);
    SPDLOG_INFO("Issue device restart");
    // Procedure 0 with a 20 s limit. The acknowledgement is expected in executeRebootInOtaMode.
    sendRequest(0, dravik::protocol::update::buildUpdateRequest(), 20);
}

// Renames the ring to the connection's name, disconnects, and queues startUpdateAfterRestart after
// UpdateStartDelayMs. The packet flag stays up until that queued call clears it.
void RingPairController::executeRebootInOtaMode()
{
    SPDLOG_INFO("Restart ACKed. Disconnect");
    // The device advertises under its address's name while it waits in
    // update mode; the ring keeps that name so the updater finds it again.
    vaxon::Ring *ring = m_connectorRing ? m_connectorRing.data() : &m_ring;
    // Logs the name from before it is changed below.
    SPDLOG_INFO("Storing ring device name {} for after update", ring->name());
    if (m_connectionAddress)
        ring->setName(m_connectionAddress->name());
    if (m_pairingConnector)
        m_pairingConnector->disconnectFromDevice();
    m_packetInProgress = true;
    SPDLOG_INFO("Enqueue update start");
    m_dispatcher.call([this] { startUpdateAfterRestart(); }, UpdateStartDelayMs);
}

void RingPairController::startUpdateAfterRestart()
{
    SPDLOG_INFO("Issue update after restart");
    // Cleared first, so every early return below leaves the flag down.
    m_packetInProgress = false;
    auto *updater = qobject_cast<FirmwareUpdaterSTM32 *>(otaUpdater());
    if (!updater) {
        SPDLOG_ERROR("Cannot start STM32 update: updater cast failed");
        return;
    }
    vaxon::Ring *target = resolvePairingTargetRing();
    if (!target) {
        SPDLOG_ERROR("No valid target ring for OTA update");
        return;
    }
    // Nothing in the set-up provides an image: the update never starts
    // without one (an upload of nothing would leave the device in update mode).
    if (!m_connectionAddress || m_setupFirmwareImage.isEmpty() || !m_setupFirmwareMeta) {
        SPDLOG_ERROR("Cannot start set-up update without a connection address, image and metadata");
        return;
    }
    // The updater is told that the device has already rebooted into update mode, then the update
    // starts with the stored set-up image and metadata.
    updater->setTargetRing(target);
    updater->setDeviceRebootedInOta(true);
    otaUpdater()->startUpdate(*m_connectionAddress, FirmwareImage(m_setupFirmwareImage), *m_setupFirmwareMeta);
}

// --- set-up update notifications ------------------------------------------------

void RingPairController::attachNotificationsToUpdater()
{
    // State changes drive the notifications, and progress is forwarded only while uploading. Each
    // call adds new connections, so this is meant to run once per updater.
    FirmwareUpdaterInterface *updater = m_setupUpdater.get();
    connect(updater, &FirmwareUpdaterInterface::updateStateChanged, this,
            &RingPairController::onSetupUpdaterStateChanged);
    connect(updater, &FirmwareUpdaterInterface::updateProgressChanged, this, [this] {
        if (m_setupUpdater->updateState() == FirmwareUpdaterInterface::Uploading)
            showSetupUpdateProgress(m_setupUpdater->updateProgress());
    });
}

// Every path that opens one of the three notifications first closes the other two, so this code
// shows at most one of them at a time.
void RingPairController::onSetupUpdaterStateChanged()
{
    switch (m_setupUpdater->updateState()) {
    // Nothing closes the notifications through closeSetupNotifications.
    case FirmwareUpdaterInterface::Nothing:
        closeSetupNotifications();
        break;
    case FirmwareUpdaterInterface::WaitingForRing:
    case FirmwareUpdaterInterface::Connecting:
    case FirmwareUpdaterInterface::Uploading:
        showSetupUpdateProgress(0.0f);
        break;
    case FirmwareUpdaterInterface::Confirming:
        showSetupUpdateProgress(1.0f);
        break;
    case FirmwareUpdaterInterface::Success: {
        m_fwuErrorNotification->close();
        m_fwuProgressNotification->close();
        SysNotify::NotificationObject &notification = *m_fwuSuccessNotification;
        notification.reset();
        notification.setTitle(tr("Ring update succeeded"));
        notification.setDescription(tr("Successfully updated Vaxon firmware"));
        notification.setCategory(SysNotify::NotificationEnums::None);
        notification.setVisibility(SysNotify::NotificationEnums::Public);
        notification.setPriority(SysNotify::NotificationEnums::Default);
        notification.open();
        break;
    }
    case FirmwareUpdaterInterface::Failure: {
        m_fwuProgressNotification->close();
        m_fwuSuccessNotification->close();
        SysNotify::NotificationObject &notification = *m_fwuErrorNotification;
        notification.reset();
        notification.setTitle(tr("Ring update failed"));
        notification.setDescription(tr("Please check the application window"));
        notification.setCategory(SysNotify::NotificationEnums::Error);
        // A failure is shown as Secret and with High priority, unlike the Public and Default
        // settings used for success and progress.
        notification.setVisibility(SysNotify::NotificationEnums::Secret);
        notification.setPriority(SysNotify::NotificationEnums::High);
        notification.open();
        break;
    }
    }
}

// progress runs from 0.0 to 1.0 and is scaled against a maximum of 100 with int truncation; for
// example 0.456 gives 45. The notification is reset and opened again on every call.
void RingPairController::showSetupUpdateProgress(float progress)
{
    m_fwuErrorNotification->close();
    m_fwuSuccessNotification->close();
    SysNotify::NotificationObject &notification = *m_fwuProgressNotification;
    notification.reset();
    notification.setProgress(100, int(progress * 100), false);
    notification.setVisibility(SysNotify::NotificationEnums::Public);
    notification.setPriority(SysNotify::NotificationEnums::Default);
    notification.setCategory(SysNotify::NotificationEnums::Progress);
    notification.open();
}
