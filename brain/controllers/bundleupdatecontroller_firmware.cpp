// The bootloader and firmware stages: gathers their metadata and images,
// decides when the flow is ready and what the page shows, starts one upload
// session (bootloader first when it is wanted, the firmware following) and
// turns the uploader's states, progress and errors into the flow state.

#include "controllers/bundleupdatecontroller.h"

#include "components/firmwareupdaterstm32.h"
#include "controllers/bundleversionorder.h"
#include "controllers/failurereportcontroller.h"
#include "controllers/issuereport.h"
#include "controllers/updateinfrastructure.h"
#include "formatters.h"
#include "logging.h"
#include "models/firmwarechannelsmodel.h"
#include "ring.h"
#include "tracecontext.h"
#include "webservice/bootloadermetaloader.h"
#include "webservice/releaseimageloader.h"
#include "webservice/secureelementmetaloader.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// Each loader callback stores its result and then calls evaluateUpdateReadiness, the one place
// that moves the flow to TimeToUpdate once every wanted stage has its metadata and image; until
// then it keeps the flow checking and builds the version label. The stage-selection setters run
// that evaluation again during a check and may start a missing download. startUpdateClick hands
// the images to m_firmwareUpdater. With a bootloader stage it stores the firmware image and starts
// the bootloader upload, so the updater carries on with the firmware; otherwise it starts the
// firmware upload directly. The updater's state changes, progress and errors are then mapped onto
// flow states, failure reports and notifications.
QString versionText(const std::optional<FirmwareMeta> &meta)
{
    return meta ? QString::fromUtf8(meta->version().rawText) : QString();
}

void notifyStarted()
{
    // Notifications are skipped when no manager instance exists; several updater states call this,
    // so it can fire more than once per session.
    if (FotaNotificationManager *notifications = FotaNotificationManager::instance())
        notifications->notifyUpdateStarted();
}

void notifyFailed(const Error &error)
{
    // Skipped silently when no notification manager instance exists.
    if (FotaNotificationManager *notifications = FotaNotificationManager::instance())
        notifications->notifyUpdateFailed(error);
}

} // namespace

bool BundleUpdateController::inCheck() const
{
    // TimeToUpdate still counts as part of the check, so selection changes made on the ready page
    // are evaluated again.
    return m_flowState == CheckingForUpdate || m_flowState == DownloadingImage || m_flowState == TimeToUpdate;
}

bool BundleUpdateController::updateCheckRunning() const
{
    // Unlike inCheck, excludes TimeToUpdate: late bootloader results re-evaluate only while a
    // check or download is still running.
    return m_flowState == CheckingForUpdate || m_flowState == DownloadingImage;
}

void BundleUpdateController::evaluateUpdateReadiness()
{
    const bool bootloader = wantsBootloaderStage();
    const bool firmware = wantsFirmwareStage();
    // Neither stage wanted ends the check at once; the secure-element stage plays no part in this
    // decision.
    if (!bootloader && !firmware) {
        setFlowState(NoUpdateAvailable);
        return;
    }
    // A running download keeps its DownloadingImage state instead of falling back to the checking
    // page.
    const auto notReady = [this] {
        if (m_flowState != DownloadingImage)
            setFlowState(CheckingForUpdate);
    };
    // The bootloader becomes pending only once both its metadata and its image are present.
    if (bootloader) {
        if (!m_bootloaderMeta || !m_bootloaderImage)
            return notReady();
        setBootloaderUpdatePending(true);
    } else {
        setBootloaderUpdatePending(false);
    }
    // The firmware image is required even when only the bootloader is wanted, because the
    // bootloader session carries it into the firmware stage.
    if (!m_firmwareImageReady || !m_firmwareImage || !m_targetFirmwareMeta)
        return notReady();

    const QString b = versionText(m_bootloaderMeta);
    const QString f = versionText(m_targetFirmwareMeta);
    QString label;
    // Example: with bootloader "2.1.0" and firmware "3.4.0" both wanted, the label is "2.1.0
    // (Bootloader) + 3.4.0 (Firmware)"; with only firmware wanted it is just "3.4.0".
    if (bootloader && firmware)
        label = b + QStringLiteral(" (Bootloader) + ") + f + QStringLiteral(" (Firmware)");
    else if (bootloader && m_firmwareUpToDate && f.isEmpty())
        label = b + QStringLiteral(" (Bootloader) + ") + QStringLiteral("Firmware up to date");
    else if (bootloader && m_firmwareUpToDate)
        label = b + QStringLiteral(" (Bootloader) + ") + f + QStringLiteral(" (Firmware up to date)");
    else if (bootloader)
        label = b + QStringLiteral(" (Bootloader)");
    else
        label = f;
    setUpdateVersion(label);
    setFlowState(TimeToUpdate);
}

// --- stage choices ---

void BundleUpdateController::setFirmwareUpdateSelected(bool selected)
{
    // An unchanged value returns early, so no signal is emitted and nothing is re-evaluated.
    if (m_firmwareUpdateSelected == selected)
        return;
    m_firmwareUpdateSelected = selected;
    refreshFirmwareUpdatePending();
    emit firmwareUpdateSelectedChanged();
    // Choosing the firmware on the ready page with no image yet starts the download; readiness is
    // evaluated when the image arrives.
    if (selected && m_flowState == TimeToUpdate && wantsFirmwareStage() && m_targetFirmwareMeta
        && !(m_firmwareImageReady && m_firmwareImage)) {
        startFirmwareImageDownload(*m_targetFirmwareMeta);
        return;
    }
    if (inCheck())
        evaluateUpdateReadiness();
}

void BundleUpdateController::setBootloaderUpdateSelected(bool selected)
{
    if (m_bootloaderUpdateSelected == selected)
        return;
    m_bootloaderUpdateSelected = selected;
    if (selected) {
        // If the bootloader data is already loaded, the stage becomes pending right away, without
        // waiting for a new evaluation.
        if (wantsBootloaderStage() && m_bootloaderImage && m_bootloaderMeta && !m_bootloaderUpdatePending)
            setBootloaderUpdatePending(true);
        emit bootloaderUpdateSelectedChanged();
        // Missing bootloader data during a check starts a fresh load for the selected channel.
        if (wantsBootloaderStage() && inCheck() && (!m_bootloaderMeta || !m_bootloaderImage))
            onBootloaderChannelChanged();
        // The bootloader stage also needs the firmware image, so a missing one is downloaded; that
        // download leads to the next evaluation.
        if (wantsBootloaderStage() && m_targetFirmwareMeta
            && (m_flowState == CheckingForUpdate || m_flowState == TimeToUpdate)
            && !(m_firmwareImageReady && m_firmwareImage)) {
            startFirmwareImageDownload(*m_targetFirmwareMeta);
            return;
        }
    } else {
        // Deselecting clears the pending flag but keeps the loaded bootloader metadata and image.
        setBootloaderUpdatePending(false);
        emit bootloaderUpdateSelectedChanged();
    }
    if (inCheck())
        evaluateUpdateReadiness();
}

void BundleUpdateController::setSecureElementUpdateSelected(bool selected)
{
    if (m_secureElementUpdateSelected == selected)
        return;
    m_secureElementUpdateSelected = selected;
    refreshSecureElementUpdatePending();
    emit secureElementUpdateSelectedChanged();
    // Metadata is loaded only when the stage is wanted during a check and none is present yet.
    if (selected && wantsSecureElementStage() && inCheck() && !m_secureElementMeta)
        onSecureElementChannelChanged();
}

// --- bootloader stage data ---

void BundleUpdateController::onBootloaderChannelChanged()
{
    VAXON_TRACE_SCOPE();
    const QString channel = selectedBundleChannel();
    const FirmwareChannel firmwareChannel = m_firmwareChannels->selectedChannelInfo();
    // A named channel whose stabilityRank equals the int maximum gets no bootloader stage: the
    // pending flag is cleared and nothing is loaded.
    if (!firmwareChannel.name.isEmpty() && firmwareChannel.stabilityRank == std::numeric_limits<int>::max()) {
        setBootloaderUpdatePending(false);
        return;
    }
    m_bootloaderUpToDate = false;
    setBootloaderUpdatePending(false);
    // Manifest data comes first; the channel metadata loader is used only when the manifest lacks
    // a usable bootloader version or blob hash.
    if (!tryPrepareBootloaderBundleStageFromManifest())
        m_bootloaderMetaLoader->setChannelName(channel, true);
}

void BundleUpdateController::skipBootloaderStage()
{
    // Marking the stage up to date and dropping its metadata and image stops a later evaluation
    // from waiting on bootloader data.
    m_bootloaderUpToDate = true;
    m_bootloaderMeta.reset();
    m_bootloaderImage.reset();
    setBootloaderUpdatePending(false);
}

void BundleUpdateController::onBootloaderMetadataLoaded()
{
    m_bootloaderMeta = m_bootloaderMetaLoader->metadata();
    // The manifest's bootloader entry may replace the loaded metadata's version before the
    // comparison below.
    overrideBundleComponentMetaVersion(m_bootloaderMeta, m_bundleManifest, QStringLiteral("bootloader"),
                                       QStringLiteral("binary"), false);
    // Empty metadata still gets a second chance from the manifest; the stage is skipped only if
    // that also fails.
    if (!m_bootloaderMeta) {
        SPDLOG_ERROR("Bootloader metadata is empty after successful load");
        if (!tryPrepareBootloaderBundleStageFromManifest()) {
            SPDLOG_WARN("Skipping bootloader stage in external flow because metadata is empty");
            skipBootloaderStage();
            evaluateUpdateReadiness();
        }
        return;
    }
    const QString target = versionText(m_bootloaderMeta);
    SPDLOG_INFO("{}", QStringLiteral("Bootloader metadata details: version=%1, id=%2").arg(target).arg(m_bootloaderMeta->id()));
    const QString installed = installedBootloaderVersion();
    // Example: installed "2.1.0" and target "2.0.5" means the bootloader is current, so the stage
    // is skipped and readiness re-evaluated.
    if (dottedVersionAtLeast(installed, target)) {
        SPDLOG_INFO("{}", QStringLiteral("Skipping bootloader stage because it is already up to date (current=%1 target=%2)")
                              .arg(installed, target));
        skipBootloaderStage();
        evaluateUpdateReadiness();
        return;
    }
    const QString hash = m_bundleManifest
        ? bundleComponentBlobHash(*m_bundleManifest, QStringLiteral("bootloader"), QStringLiteral("binary")).trimmed()
        : QString();
    // With no manifest or no blob hash, the image is fetched by the metadata's release id instead
    // of by blob hash.
    if (hash.isEmpty()) {
        SPDLOG_WARN("Bundle bootloader stage is missing a blob hash; falling back to firmware-id download");
        m_bootloaderImageLoader->loadReleaseVersion(false, m_bootloaderMeta->id());
    } else {
        SPDLOG_INFO("{}", QStringLiteral("Loading bootloader bundle blob from hash %1").arg(hash));
        m_bootloaderImageLoader->loadBinaryBlob(hash, 23);
    }
}

void BundleUpdateController::onBootloaderMetadataLoadFailed(const Error &error)
{
    SPDLOG_ERROR("{}", QStringLiteral("Failed to load bootloader metadata: %1").arg(error.toString()));
    // A successful manifest preparation takes over the stage; otherwise it is skipped, and
    // readiness is evaluated only while a check is still running.
    if (!tryPrepareBootloaderBundleStageFromManifest()) {
        SPDLOG_WARN("Skipping bootloader stage in external flow after metadata load failure");
        skipBootloaderStage();
        if (updateCheckRunning())
            evaluateUpdateReadiness();
    }
}

void BundleUpdateController::onBootloaderImageDownloaded()
{
    SPDLOG_INFO("Bootloader image loaded successfully");
    m_bootloaderImage = m_bootloaderImageLoader->standardImage();
    if (m_bootloaderImage)
        SPDLOG_INFO("{}", QStringLiteral("Bootloader image details: size=%1 bytes").arg(m_bootloaderImage->size()));
    else
        SPDLOG_ERROR("Bootloader image is empty after successful load");
    // Pending is set only when the user selected the bootloader and it is not already up to date.
    if (m_bootloaderImage && m_bootloaderMeta) {
        SPDLOG_INFO("Both bootloader metadata and image are available, ready for update if user selects");
        if (m_bootloaderUpdateSelected && !m_bootloaderUpToDate)
            setBootloaderUpdatePending(true);
    } else {
        SPDLOG_ERROR("{}", QStringLiteral("Cannot proceed with bootloader update - image available: %1, metadata available: %2")
                               .arg(QString::fromLatin1(m_bootloaderImage ? "true" : "false"),
                                    QString::fromLatin1(m_bootloaderMeta ? "true" : "false")));
        SPDLOG_WARN("Skipping bootloader stage in external flow because bootloader image is unavailable");
        skipBootloaderStage();
    }
    // The firmware's download may have failed meanwhile: its failure stays
    // on the page rather than turning back into a check that never ends.
    if (updateCheckRunning())
        evaluateUpdateReadiness();
}

// --- firmware image ---

void BundleUpdateController::onFirmwareImageDownloaded()
{
    VAXON_TRACE_SCOPE();
    // A late download result is ignored once the flow has left checking or downloading, for
    // example after a failure or a device change.
    if (m_flowState != DownloadingImage && m_flowState != CheckingForUpdate)
        return;
    if (auto image = m_fwLoader->standardImage()) {
        m_firmwareImage = std::move(image);
        m_firmwareImageReady = true;
        evaluateUpdateReadiness();
    } else if (const std::optional<Error> &error = m_fwLoader->lastError();
               error && error->errorCode() == VaxonErrorCodes::VaxonError::StorageError) {
        // The computer could not keep the image: the failure names storage,
        // not the network.
        setLastError(*error);
        setFlowState(UpdateFailed);
    } else {
        // Any other missing image, including one with no recorded error, is shown as a network
        // error.
        setFlowState(NetworkError);
    }
}

// --- secure-element stage entry ---

void BundleUpdateController::onSecureElementChannelChanged()
{
    VAXON_TRACE_SCOPE();
    const QString channel = selectedBundleChannel();
    // With no channel selected, nothing is reset or loaded.
    if (channel.isEmpty())
        return;
    m_secureElementUpToDate = false;
    refreshSecureElementUpdatePending();
    // As with the bootloader, manifest data comes first; the channel metadata loader is the
    // fallback.
    if (!tryPrepareSecureElementBundleStageFromManifest())
        m_secureElementMetaLoader->setChannelName(channel, true);
}

// --- the update button and the session ---

std::optional<Advertisement> BundleUpdateController::freshSetupAdvertisementSeed(const vaxon::Ring &ring) const
{
    // Only a first-time-setup advertisement with an address name and a valid timestamp can seed an
    // update.
    const Advertisement &kept = ring.battery()->lastAdvertisement();
    if (kept.type() != Advertisement::Type::FirstTimeSetup || kept.getAddress().name().isEmpty()
        || !kept.timestamp().isValid())
        return std::nullopt;
    // A negative age (timestamp in the future) or an age above SetupSeedMaxAgeMs rejects the seed,
    // and the caller falls back to the bond address.
    const qint64 age = kept.timestamp().msecsTo(QDateTime::currentDateTimeUtc());
    if (age < 0 || age > SetupSeedMaxAgeMs)
        return std::nullopt;
    return kept;
}

void BundleUpdateController::startUpdateClick()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Clicked {}", "startUpdateClick");
    // After a failure the click works as a retry: the flow is reset to Nothing and a fresh check
    // begins.
    if (m_flowState == UpdateFailed || m_flowState == NetworkError)
        setFlowState(Nothing);
    if (m_flowState == Nothing) {
        enterFirmwareUpdateCheck();
        return;
    }
    // Any other state, or a missing updater, makes the click do nothing.
    if (m_flowState != TimeToUpdate || !m_firmwareUpdater)
        return;
    const bool bootloader = wantsBootloaderStage();
    const bool firmware = wantsFirmwareStage();
    if (!bootloader && !firmware) {
        setFlowState(NoUpdateAvailable);
        return;
    }
    vaxon::Ring &ring = activeRing();
    // Every session starts with a cleared reboot flag and with firmware set to follow a bootloader
    // stage, aimed at the active ring.
    m_firmwareUpdater->setDeviceRebootedInOta(false);
    m_firmwareUpdater->setContinueWithFirmwareAfterBootloader(true);
    m_firmwareUpdater->setTargetRing(&ring);
    if (bootloader) {
        if (!m_firmwareImage || !m_targetFirmwareMeta) {
            setFlowState(UpdateFailed);
            return;
        }
        // The firmware image is stored in the updater first; the bootloader session uploads it
        // after the bootloader.
        m_firmwareUpdater->setFirmwareImage(*m_firmwareImage, *m_targetFirmwareMeta);
        // If the updater ends up with no stored firmware image, the bootloader does not start and
        // the flow stays at TimeToUpdate.
        if (m_firmwareUpdater->storedFirmwareImageSize() != 0) {
            m_firmwareUpdater->setBootloaderUpdate(true);
            startBootloaderUpdate();
        }
        return;
    }
    if (!m_firmwareImage || !m_targetFirmwareMeta) {
        setFlowState(UpdateFailed);
        return;
    }
    m_firmwareUpdater->setBootloaderUpdate(false);
    std::optional<Advertisement> seed;
    // The known-seed flag is consumed even when the kept advertisement is too old to use.
    if (ring.consumeKnownSetupSeedForNextUnifiedUpdate())
        seed = freshSetupAdvertisementSeed(ring);
    if (seed) {
        SPDLOG_INFO("Starting unified firmware update from fresh setup advertisement seed");
        m_firmwareUpdater->startUpdateFromKnownSetupAdvertisement(*seed, *m_firmwareImage, *m_targetFirmwareMeta);
    } else {
        m_updaterComponent.value()->startUpdate(ring.bondAddress(), *m_firmwareImage, *m_targetFirmwareMeta);
    }
    // Set right after starting; later updater state changes replace it.
    setFlowState(UpdateInProgress);
}

void BundleUpdateController::startBootloaderUpdate()
{
    // Both checks record an error before failing, so the failure page has a message to show.
    if (selectedBundleChannel().isEmpty()) {
        setLastError(Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("No bootloader channel selected"),
                           QString()));
        setFlowState(UpdateFailed);
        return;
    }
    if (!m_bootloaderImage || !m_bootloaderMeta) {
        setLastError(Error(VaxonErrorCodes::VaxonError::GeneralError,
                           QStringLiteral("Missing bootloader image or metadata"), QString()));
        setFlowState(UpdateFailed);
        return;
    }
    // SearchingForRing is set first so notifyStarted fires while the search is shown; the final
    // state then marks the bootloader session.
    setFlowState(SearchingForRing);
    notifyStarted();
    vaxon::Ring &ring = activeRing();
    std::optional<Advertisement> seed;
    if (ring.consumeKnownSetupSeedForNextUnifiedUpdate())
        seed = freshSetupAdvertisementSeed(ring);
    if (seed) {
        SPDLOG_INFO("Starting unified bootloader update from fresh setup advertisement seed");
        m_firmwareUpdater->startUpdateFromKnownSetupAdvertisement(*seed, *m_bootloaderImage, *m_bootloaderMeta);
    } else {
        m_updaterComponent.value()->startUpdate(ring.bondAddress(), *m_bootloaderImage, *m_bootloaderMeta);
    }
    setFlowState(BootloaderUpdateInProgress);
}

void BundleUpdateController::onFirmwareUpdateStateChanged()
{
    VAXON_TRACE_SCOPE();
    // Updater events are ignored while no flow is running.
    if (m_flowState == Nothing)
        return;
    switch (m_updaterComponent.value()->updateState()) {
    case FirmwareUpdaterInterface::Nothing:
        break;
    case FirmwareUpdaterInterface::WaitingForRing:
        notifyStarted();
        setFlowState(SearchingForRing);
        break;
    case FirmwareUpdaterInterface::Connecting:
        notifyStarted();
        setFlowState(ConnectingToRing);
        break;
    case FirmwareUpdaterInterface::Uploading:
        notifyStarted();
        setFlowState(UpdateInProgress);
        break;
    case FirmwareUpdaterInterface::Confirming:
        setFlowState(ConfirmingUpdate);
        break;
    case FirmwareUpdaterInterface::Success:
        // The pending issue is cleared before success is announced, so no failure report is left
        // behind.
        FailureReportController::clearCurrentIssue();
        if (FotaNotificationManager *notifications = FotaNotificationManager::instance())
            notifications->notifyUpdateSucceeded();
        emit _p_flushUpdaterTime(true);
        setFlowState(UpdateSuccess);
        break;
    case FirmwareUpdaterInterface::Failure:
        // The issue gets the last error recorded by onFirmwareUpdateErrorOccurred before it is
        // reported.
        if (auto issue = FailureReportController::currentIssue()) {
            issue->setError(m_lastError);
            FailureReportController::reportCurrentIssue();
        }
        setFlowState(UpdateFailed);
        break;
    }
}

void BundleUpdateController::checkBootloaderCompletion()
{
    // Only a bootloader session is checked; Success or Failure from the updater decides its
    // outcome.
    if (m_flowState != BootloaderUpdateInProgress)
        return;
    const auto state = m_updaterComponent.value()->updateState();
    if (state == FirmwareUpdaterInterface::Success || state == FirmwareUpdaterInterface::Failure)
        onBootloaderUpdateComplete(state == FirmwareUpdaterInterface::Success);
}

void BundleUpdateController::onFirmwareUpdateProgress()
{
    // The uploader's progress is clamped to 1, and the pending flag is cleared
    // here: the bootloader stage completes once per session.
    const int percent = int(std::floor(double(m_updaterComponent.value()->updateProgress()) * 100.0));
    // Reaching 100 while the bootloader is still pending moves the flow to confirming.
    if (m_flowState == UpdateInProgress && m_bootloaderUpdatePending && percent == 100) {
        setBootloaderUpdatePending(false);
        emit bootloaderUpdateComplete();
        setFlowState(ConfirmingUpdate);
    }
}

void BundleUpdateController::onFirmwareUpdateErrorOccurred(const Error &error)
{
    VAXON_TRACE_SCOPE();
    // The error is only recorded and reported here; the flow state changes when the updater
    // reports Failure.
    setLastError(error);
    if (auto issue = FailureReportController::currentIssue())
        issue->appendLogDetail(QString::fromStdString(fmt::format("{}", error)));
    notifyFailed(error);
}

void BundleUpdateController::onBootloaderUpdateComplete(bool success)
{
    // Success is handled like the bootloader's completion in onFirmwareUpdateProgress.
    if (success) {
        setBootloaderUpdatePending(false);
        emit bootloaderUpdateComplete();
        setFlowState(ConfirmingUpdate);
        return;
    }
    if (auto issue = FailureReportController::currentIssue())
        SPDLOG_ERROR("{}", QStringLiteral("Failure report details: %1").arg(issue->description));
    // The failure is stored as m_lastError before notifyFailed reads it.
    setLastError(Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("Bootloader update failed"), QString()));
    setFlowState(UpdateFailed);
    notifyFailed(m_lastError);
}
