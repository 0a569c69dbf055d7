// The update check: installed versions of the active ring, the release of
// the firmware it runs, and the newest bundle of the selected channel (one
// retry per check), handed to the requirement resolution.

#include "controllers/bundleupdatecontroller.h"

#include "components/firmwareupdaterstm32.h"
#include "components/secureelementupdater.h"
#include "controllers/failurereportcontroller.h"
#include "controllers/updateinfrastructure.h"
#include "controllers/updatepreferenceprobe.h"
#include "formatters.h"
#include "logging.h"
#include "ring.h"
#include "semanticversion.h"
#include "tracecontext.h"
#include "webservice/asyncreply.h"
#include "webservice/fotametaloader.h"
#include "webservice/releaserequesters.h"

// Resets the per-check state, suspends the background update and then starts the precheck. The
// flow state is set to CheckingForUpdate before the precheck, because the precheck callback
// continues only while that state holds.
void BundleUpdateController::enterFirmwareUpdateCheck()
{
    VAXON_TRACE_SCOPE();
    setLastError(Error());
    // Any resolution or secure-element request left over from an earlier check is cancelled before
    // its data is reset, so it cannot write into the new check.
    cancelBundleResolution();
    cancelSecureElementRequests();

    m_installedFirmwareMeta.reset();
    m_bundleManifest.reset();
    m_bootloaderImage.reset();
    m_bootloaderMeta.reset();
    m_firmwareImageReady = false;
    m_firmwareUpToDate = false;
    m_bootloaderUpToDate = false;
    m_secureElementUpToDate = false;
    refreshFirmwareUpdatePending();
    refreshSecureElementUpdatePending();
    m_metadataRetried = false;
    m_failedLoadOwnsFinish = false;
    setSecureElementTargetVersion(QString());
    setBootloaderUpdatePending(false);

    // The setters are used here, unlike in finishFirmwareUpdateCheck, so that their side effects
    // run as well as the notifications.
    setBundleUpdateSelected(true);
    setFirmwareUpdateSelected(true);
    setSecureElementUpdateSelected(true);
    setBootloaderUpdateSelected(true);

    // The background update stays suspended for the whole check. finishFirmwareUpdateCheck resumes
    // it.
    if (m_bgFotaManager)
        m_bgFotaManager->suspendBgUpdate();
    setFlowState(CheckingForUpdate);
    m_installedVersions = InstalledComponentVersions();
    // The connector is rebound before the precheck so that the version request goes to the ring
    // that is active now.
    rebindConnector(activeRing());
    startInstalledVersionPrecheck();
}

void BundleUpdateController::startInstalledVersionPrecheck()
{
    m_metadataRetried = false;
    const vaxon::Ring &ring = activeRing();
    SPDLOG_INFO("{}", QStringLiteral("Starting installed-version precheck for device index %1 (%2)")
                          .arg(ring.deviceIndex())
                          .arg(ring.name()));
    m_precheckInFlight = true;
    // Each call takes a new id. Only the callback whose id still equals m_precheckGeneration may
    // act.
    const quint64 requestId = ++m_precheckGeneration;
    QPointer<BundleUpdateController> self(this);
    requestInstalledComponentVersions(
        [self, requestId](const InstalledComponentVersions &snapshot) {
            // The controller may have been destroyed before the snapshot arrives. The QPointer
            // then reads null, and the callback returns.
            if (!self)
                return;
            if (!self->m_precheckInFlight || self->m_precheckGeneration != requestId) {
                SPDLOG_INFO("{}", QStringLiteral("Ignoring stale installed-version snapshot for request %1").arg(requestId));
                return;
            }
            self->m_installedVersions = snapshot;
            self->m_precheckInFlight = false;
            // If the user left the check or it failed meanwhile, the snapshot is stored but the
            // chain stops here.
            if (self->m_flowState == CheckingForUpdate)
                self->requestInstalledFirmwareMeta();
            else
                SPDLOG_INFO("{}", QStringLiteral("Skipping update-check continuation because flow state changed to %1")
                                      .arg(int(self->m_flowState)));
        },
        false);
}

void BundleUpdateController::requestInstalledFirmwareMeta()
{
    const vaxon::Ring &ring = activeRing();
    const QString installed = installedApplicationVersion();
    // When no application version is known, the ring's firmware revision stands in for it when
    // asking the release service.
    const QByteArray versionBytes = installed.isEmpty() ? ring.firmwareRevision() : installed.toUtf8();
    const vaxon::SemanticVersion version(versionBytes);
    QPointer<BundleUpdateController> self(this);
    ReleaseRequesters *client = releaseServiceClient();
    // Without a client the request cannot be made. The failure takes the same path as a failed
    // bundle load, including its single retry.
    if (!client) {
        handleBundleLoadFailure(releaseServiceUnavailable());
        return;
    }
    m_installedMetaReply = client->requestFirmwareMeta(
        version, releaseModelText(ring),
        [self](ReleaseRequesters::FirmwareMetaResult result) {
            if (!self)
                return;
            self->m_installedMetaReply.reset();
            if (auto *meta = std::get_if<FirmwareMeta>(&result)) {
                self->m_installedFirmwareMeta = *meta;
            } else {
                const Error &error = std::get<Error>(result);
                // Only FirmwareNotFound is tolerated, for example firmware unknown to the service.
                // The check then continues without installed metadata, while any other error goes
                // to handleBundleLoadFailure.
                if (error.errorCode() != VaxonErrorCodes::VaxonError::FirmwareNotFound) {
                    self->handleBundleLoadFailure(error);
                    return;
                }
                self->m_installedFirmwareMeta.reset();
            }
            self->loadNewestBundle();
        },
        17);
}

// Used both for the first load of the check and for its single retry. The loader's outcome reaches
// onFirmwareMetadataLoaded or onFirmwareMetadataLoadFailed.
void BundleUpdateController::loadNewestBundle()
{
    m_metaLoader->setBundleReleaseLookup(true);
    m_metaLoader->setChannelName(selectedBundleChannel(), true);
}

void BundleUpdateController::onFirmwareMetadataLoaded()
{
    VAXON_TRACE_SCOPE();
    // std::exchange clears the flag and returns its old value, so exactly one finish that follows
    // a failure is ignored.
    if (std::exchange(m_failedLoadOwnsFinish, false))
        return;
    if (m_flowState != CheckingForUpdate)
        return;
    // A finish with no metadata ends the check as UpdateFailed. With metadata, the resolution gets
    // the meta together with the loader's manifest, which may be empty.
    if (const auto meta = m_metaLoader->metadata())
        resolveBundleRequirementsAndContinue(*meta, m_metaLoader->bundleManifest());
    else
        setFlowState(UpdateFailed);
}

void BundleUpdateController::onFirmwareMetadataLoadFailed(const Error &error)
{
    VAXON_TRACE_SCOPE();
    // The finish that follows belongs to this failed load; whatever a retry
    // brings arrives with its own finish.
    m_failedLoadOwnsFinish = true;
    handleBundleLoadFailure(error);
}

void BundleUpdateController::handleBundleLoadFailure(const Error &error)
{
    if (m_flowState != CheckingForUpdate)
        return;
    // With firmware or bootloader selected, the first failure reloads and the second ends the
    // check as NetworkError with its error. With neither selected, the firmware target is dropped
    // and readiness is judged from the remaining stages, for example the secure element alone.
    if (m_firmwareUpdateSelected || m_bootloaderUpdateSelected) {
        if (m_metadataRetried) {
            setLastError(error);
            setFlowState(NetworkError);
            setUpdateVersion(QString());
        } else {
            m_metadataRetried = true;
            loadNewestBundle();
        }
        return;
    }
    m_targetFirmwareMeta.reset();
    m_firmwareImage.reset();
    m_firmwareImageReady = false;
    evaluateUpdateReadiness();
}

// Ends the check from any state. It invalidates outstanding callbacks, cancels requests, stops
// loaders and updaters, clears stage data and resumes background updates.
void BundleUpdateController::finishFirmwareUpdateCheck()
{
    VAXON_TRACE_SCOPE();
    activeRing().armKnownSetupSeedForNextUnifiedUpdate(false);
    setFlowState(Nothing);
    setSecureElementFlowState(Nothing);
    m_precheckInFlight = false;
    // Raising the generation makes any installed-version snapshot still on its way stale.
    ++m_precheckGeneration;
    m_metadataRetried = false;
    m_failedLoadOwnsFinish = false;

    // Open requests are cancelled before the data they would fill is cleared.
    cancelInstalledVersionRequest();
    cancelBundleResolution();
    cancelSecureElementRequests();
    if (m_installedMetaReply) {
        m_installedMetaReply->cancel();
        m_installedMetaReply.reset();
    }
    stopLoaders();
    if (m_firmwareUpdater)
        m_firmwareUpdater->resetUpdate();
    if (m_secureElementUpdater)
        m_secureElementUpdater->resetUpdate();

    m_firmwareImage.reset();
    m_targetFirmwareMeta.reset();
    m_installedFirmwareMeta.reset();
    m_bootloaderImage.reset();
    m_bootloaderMeta.reset();
    m_secureElementImage.reset();
    m_secureElementMeta.reset();
    m_bundleManifest.reset();

    // Back to "everything selected", without the setters' side effects.
    const auto select = [this](bool &flag, void (BundleUpdateController::*changed)()) {
        if (flag)
            return;
        flag = true;
        emit(this->*changed)();
    };
    select(m_bundleUpdateSelected, &BundleUpdateController::bundleUpdateSelectedChanged);
    select(m_bootloaderUpdateSelected, &BundleUpdateController::bootloaderUpdateSelectedChanged);
    select(m_firmwareUpdateSelected, &BundleUpdateController::firmwareUpdateSelectedChanged);
    select(m_secureElementUpdateSelected, &BundleUpdateController::secureElementUpdateSelectedChanged);
    m_firmwareImageReady = false;
    m_firmwareUpToDate = false;
    m_bootloaderUpToDate = false;
    m_secureElementUpToDate = false;
    refreshFirmwareUpdatePending();
    refreshSecureElementUpdatePending();

    m_installedVersions = InstalledComponentVersions();
    setSecureElementProgress(0.0);
    m_secureElementTargetDeviceIndex = -1;
    m_secureElementStartScheduled = false;
    setSecureElementTargetVersion(QString());
    setBootloaderUpdatePending(false);

    // Clears the failure-report issue of this check, so a later report does not carry it over.
    FailureReportController::clearCurrentIssue();
    if (m_preferenceProbe)
        m_preferenceProbe->exit();
    // The check suspended the hourly background check; leaving resumes it.
    if (m_bgFotaManager)
        m_bgFotaManager->resumeBgUpdate();
    // Clears update notifications when a notification manager instance exists, that is, when
    // instance() returns non-null.
    if (FotaNotificationManager *notifications = FotaNotificationManager::instance())
        notifications->clearUpdateNotifications();
}
