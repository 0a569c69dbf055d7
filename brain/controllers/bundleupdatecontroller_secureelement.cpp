// The secure-element stage: the script prepared by the bundle check, or
// fetched here from the release service; the ring chosen from a discovery
// list or the active ring; a check that the ring needs the new version; then
// the secure-element updater, whose states drive secureElementFlowState.

#include "controllers/bundleupdatecontroller.h"

#include "components/secureelementupdater.h"
#include "controllers/bundleversionorder.h"
#include "controllers/updateinfrastructure.h"
#include "devicemanager.h"
#include "formatters.h"
#include "logging.h"
#include "models/secureelementchannelsmodel.h"
#include "ring.h"
#include "ringconnector.h"
#include "semanticversion.h"
#include "webservice/asyncreply.h"
#include "webservice/releaseimageloader.h"
#include "webservice/releaserequesters.h"
#include "webservice/secureelementmetaloader.h"

#include <QTimer>

#include <algorithm>

namespace {

// Runs the secure-element stage: metadata and a script image are gathered through the loaders'
// handlers or the release-service callbacks in startSecureElementUpdate, and
// startSecureElementStage is entered only once both are held. Callbacks capture
// m_secureElementRequestGeneration, so cancelSecureElementRequests bumps it to turn late answers
// into no-ops. A ring is then taken from the active device or the connector's discovery list, and
// selectRingForUpdate compares installed and target major.minor versions before a delayed updater
// start guarded by m_secureElementStartScheduled. Updater states map onto secureElementFlowState,
// and success records the new version on the target ring. SecureElementDataType goes with both the
// blob load and the firmware request.
constexpr int SecureElementDataType = 25;

// Returns the metadata's raw version text, or an empty string when there is no metadata, so
// callers need no null check of their own.
QString rawVersion(const std::optional<FirmwareMeta> &meta)
{
    return meta ? QString::fromUtf8(meta->version().rawText) : QString();
}

// True for the four mid-run states; Nothing, Success and Failure let a new run begin, which is how
// selectRingForUpdate uses it.
bool updaterRuns(FirmwareUpdaterInterface::UpdateState state)
{
    return state == FirmwareUpdaterInterface::WaitingForRing || state == FirmwareUpdaterInterface::Connecting
        || state == FirmwareUpdaterInterface::Uploading || state == FirmwareUpdaterInterface::Confirming;
}

} // namespace

// Bumping the generation makes any callback still pending from startSecureElementUpdate see a
// mismatch and return. Clearing the awaited-start flag stops a finished image download from
// starting the stage. std::exchange nulls each member before cancel() is called on the taken
// reply.
void BundleUpdateController::cancelSecureElementRequests()
{
    ++m_secureElementRequestGeneration;
    m_secureElementStartAwaitsScript.reset();
    if (auto reply = std::exchange(m_secureElementMetaReply, nullptr))
        reply->cancel();
    if (auto reply = std::exchange(m_secureElementImageReply, nullptr))
        reply->cancel();
}

// The manifest's "se"/"logic" entry may override the loaded version before it is used. Example:
// raw 2.9.4 gives target 2.9; an empty installed version, or one that is not dottedVersionAtLeast
// 2.9, loads the script, while installed 2.9 marks the stage up to date.
void BundleUpdateController::onSecureElementMetadataLoaded()
{
    m_secureElementMeta = m_secureElementMetaLoader->metadata();
    overrideBundleComponentMetaVersion(m_secureElementMeta, m_bundleManifest, QStringLiteral("se"),
                                       QStringLiteral("logic"), true);
    // Without metadata the manifest alone may still prepare the stage; the target version is
    // cleared only if that fails too.
    if (!m_secureElementMeta) {
        SPDLOG_ERROR("Secure element metadata is empty after successful load");
        if (!tryPrepareSecureElementBundleStageFromManifest())
            setSecureElementTargetVersion(QString());
        return;
    }
    const QString raw = rawVersion(m_secureElementMeta);
    SPDLOG_INFO("{}", QStringLiteral("Secure element metadata details: version=%1, id=%2").arg(raw).arg(m_secureElementMeta->id()));
    const QString target = toMajorMinorVersion(raw);
    const QString installed = installedSecureElementVersion();
    if (installed.isEmpty() || !dottedVersionAtLeast(installed, target)) {
        setSecureElementTargetVersion(target);
        loadSecureElementScript();
        return;
    }
    SPDLOG_INFO("{}", QStringLiteral("Skipping secure element stage on external build (installed=%1 target=%2)")
                          .arg(installed, target));
    // Meta and image are dropped, so a later startSecureElementUpdate finds neither and asks the
    // channel instead of reusing this stage.
    m_secureElementUpToDate = true;
    refreshSecureElementUpdatePending();
    setSecureElementTargetVersion(tr("Up to date"));
    m_secureElementMeta.reset();
    m_secureElementImage.reset();
}

// The manifest's blob hash is preferred so the ring receives exactly the bundle's script; without
// it, the release image for the metadata id is requested. Either result is read from the loader in
// onSecureElementImageDownloaded.
void BundleUpdateController::loadSecureElementScript()
{
    const QString hash = m_bundleManifest
        ? bundleComponentBlobHash(*m_bundleManifest, QStringLiteral("se"), QStringLiteral("logic")).trimmed()
        : QString();
    if (!hash.isEmpty()) {
        SPDLOG_INFO("{}", QStringLiteral("Loading secure element bundle blob from hash %1").arg(hash));
        m_secureElementImageLoader->loadBinaryBlob(hash, SecureElementDataType);
        return;
    }
    SPDLOG_WARN("Bundle secure-element stage is missing a blob hash; falling back to firmware-id download");
    // m_secureElementMeta is dereferenced here; both callers reach this only with metadata set.
    m_secureElementImageLoader->loadReleaseVersion(false, m_secureElementMeta->id());
}

// Same fallback as an empty successful load: try the manifest, else clear the target.
void BundleUpdateController::onSecureElementMetadataLoadFailed(const Error &error)
{
    SPDLOG_ERROR("{}", QStringLiteral("Failed to load secure element metadata: %1").arg(error.text()));
    if (!tryPrepareSecureElementBundleStageFromManifest())
        setSecureElementTargetVersion(QString());
}

// Stores whatever image the loader holds, possibly none, and logs readiness; the stage is acted on
// only if a start was waiting for this script.
void BundleUpdateController::onSecureElementImageDownloaded()
{
    m_secureElementImage = m_secureElementImageLoader->standardImage();
    if (m_secureElementImage)
        SPDLOG_INFO("{}", QStringLiteral("Secure element image loaded successfully: size=%1 bytes").arg(m_secureElementImage->size()));
    else
        SPDLOG_ERROR("Secure element image download ended without an image");
    if (m_secureElementImage && m_secureElementMeta)
        SPDLOG_INFO("Both secure element metadata and image are available, ready for update if user selects");
    else
        SPDLOG_ERROR("{}",
                     QStringLiteral("Cannot proceed with secure element update - image available: %1, metadata available: %2")
                         .arg(QString::fromLatin1(m_secureElementImage ? "true" : "false"),
                              QString::fromLatin1(m_secureElementMeta ? "true" : "false")));
    // Taking the flag consumes the pending start, so one download answer starts or fails the stage
    // at most once; its value is the autoStartWhenReady of the waiting start.
    const std::optional<bool> autoStart = std::exchange(m_secureElementStartAwaitsScript, std::nullopt);
    if (!autoStart)
        return;
    if (m_secureElementImage && m_secureElementMeta) {
        startSecureElementStage(*autoStart);
        return;
    }
    // Without both pieces the stage fails with the loader's error, or a generic release-service
    // error when the loader recorded none.
    failSecureElementStage(m_secureElementImageLoader->lastError().value_or(releaseServiceUnavailable()));
}

// Any error other than StorageError is shown as NetworkError; the error is then recorded and
// notified when a notification manager exists.
void BundleUpdateController::failSecureElementStage(const Error &error)
{
    // A download the computer could not keep names storage, not the network.
    setSecureElementFlowState(error.errorCode() == VaxonErrorCodes::VaxonError::StorageError ? UpdateFailed
                                                                                            : NetworkError);
    setLastError(error);
    if (FotaNotificationManager *notifications = FotaNotificationManager::instance())
        notifications->notifyUpdateFailed(error);
}

// Three routes: reuse a prepared meta and image, wait for or retry the bundle script, or fetch the
// channel's latest metadata and then its image. Cancelling first drops an earlier run's callbacks
// and awaited start.
void BundleUpdateController::startSecureElementUpdate(bool autoStartWhenReady)
{
    VAXON_TRACE_SCOPE();
    cancelSecureElementRequests();
    if (m_secureElementMeta && m_secureElementImage) {
        SPDLOG_INFO("Using prepared bundle secure element stage with target version {}", rawVersion(m_secureElementMeta));
        setSecureElementFlowState(CheckingForUpdate);
        startSecureElementStage(autoStartWhenReady);
        return;
    }
    // The check prepared the bundle's own stage and fetched its script: the
    // stage waits for that script, and fails when it did not come. Started
    // again after that failure ("Try again"), it asks for the same script
    // again. The channel's newest script (below) may be another version, one
    // the ring already runs, and the stage would end as if nothing were to do.
    if (m_secureElementMeta && (m_secureElementImageLoader->loadInProgress() || m_secureElementImageLoader->lastError())) {
        // Read before the state is reset to CheckingForUpdate, which would hide the earlier
        // failure.
        const bool afterFailure =
            m_secureElementFlowState == NetworkError || m_secureElementFlowState == UpdateFailed;
        setSecureElementFlowState(CheckingForUpdate);
        if (m_secureElementImageLoader->loadInProgress()) {
            SPDLOG_INFO("Secure element stage waits for its script download");
            m_secureElementStartAwaitsScript = autoStartWhenReady;
            return;
        }
        // Example: the prepare download fails, so the first start fails at once with NetworkError;
        // "Try again" then finds NetworkError and downloads again.
        if (!afterFailure) {
            SPDLOG_ERROR("Secure element stage cannot start: its script could not be downloaded");
            failSecureElementStage(*m_secureElementImageLoader->lastError());
            return;
        }
        SPDLOG_INFO("Secure element stage downloads its script again");
        // Set before the load, whose answer may come before it returns.
        m_secureElementStartAwaitsScript = autoStartWhenReady;
        loadSecureElementScript();
        return;
    }
    // Captured so the callbacks can tell whether a later cancel superseded this request.
    const quint64 generation = m_secureElementRequestGeneration;
    setSecureElementFlowState(CheckingForUpdate);
    setSecureElementTargetVersion(QString());
    // A missing channels model or an unselected channel falls back to "Stable".
    QString channel = m_secureElementChannels ? m_secureElementChannels->selectedChannelName() : QString();
    if (channel.isEmpty())
        channel = QStringLiteral("Stable");

    // QPointer lets each callback notice that the controller was destroyed before its answer
    // arrived.
    QPointer<BundleUpdateController> self(this);
    const auto fail = [self](const Error &error) { self->failSecureElementStage(error); };
    ReleaseRequesters *client = releaseServiceClient();
    if (!client) {
        fail(releaseServiceUnavailable());
        return;
    }
    // The reply is held so cancelSecureElementRequests can cancel it; the callback then requests
    // the image by the returned metadata id.
    m_secureElementMetaReply = client->requestLatestFirmwareMeta(
        channel, QStringLiteral("4"),
        [self, generation, autoStartWhenReady, fail](ReleaseRequesters::FirmwareMetaResult result) {
            // Stale answers, from a destroyed controller or an older generation, leave all state
            // untouched.
            if (!self || self->m_secureElementRequestGeneration != generation)
                return;
            self->m_secureElementMetaReply.reset();
            if (auto *error = std::get_if<Error>(&result)) {
                fail(*error);
                return;
            }
            const FirmwareMeta meta = std::get<FirmwareMeta>(result);
            self->m_secureElementMeta = meta;
            // The full raw version is shown here; startSecureElementStage later shortens it to
            // major.minor.
            self->setSecureElementTargetVersion(QString::fromUtf8(meta.version().rawText));
            ReleaseRequesters *client = ReleaseRequesters::instance();
            self->m_secureElementImageReply = client->requestFirmware(
                FirmwareKey{SecureElementDataType, meta.id()},
                [self, generation, autoStartWhenReady, fail](ReleaseRequesters::FirmwareImageResult result) {
                    if (!self || self->m_secureElementRequestGeneration != generation)
                        return;
                    self->m_secureElementImageReply.reset();
                    if (auto *error = std::get_if<Error>(&result)) {
                        fail(*error);
                        return;
                    }
                    self->m_secureElementImage = std::get<FirmwareImage>(result);
                    // Without an updater, meta and image stay stored and the flow remains in
                    // CheckingForUpdate.
                    if (self->m_secureElementUpdater)
                        self->startSecureElementStage(autoStartWhenReady);
                });
        },
        SecureElementDataType);
}

// Recovery mode always goes to ring selection from the discovery list, auto-start goes straight to
// the active ring, and otherwise the stage waits in TimeToUpdate for the user.
void BundleUpdateController::startSecureElementStage(bool autoStartWhenReady)
{
    const QString target = toMajorMinorVersion(rawVersion(m_secureElementMeta));
    if (!target.isEmpty())
        setSecureElementTargetVersion(target);
    if (!m_secureElementUpdater)
        return;
    if (m_secureElementRecoveryMode)
        startSecureElementUpdateClick(true);
    else if (autoStartWhenReady)
        startSecureElementUpdateClick(false);
    else
        setSecureElementFlowState(TimeToUpdate);
}

// Filter for the connector's unpaired list: the listed advertisement types may be connected for
// the update, and every other type is shown with the reason text.
RingDiscoveryModel::ConnectabilityReason BundleUpdateController::secureElementConnectability(
    const Advertisement &advertisement)
{
    using T = Advertisement::Type;
    switch (advertisement.type()) {
    case T::Pairing:
    case T::RegisteredBattery:
    case T::RegisteredShore:
    case T::UnregisteredBattery:
    case T::UnregisteredShore:
    case T::Error:
    case T::SecureElementUpdate:
        return RingDiscoveryModel::ConnectabilityReason::connectable();
    default:
        return RingDiscoveryModel::ConnectabilityReason::notConnectable(
            tr("Ring must be in pairing mode, updating SE, error, or registered shore"), QString());
    }
}

// With target selection or recovery mode the user picks a ring from discovery after any connection
// is dropped; otherwise the active device, or m_ring when there is none, is used directly.
void BundleUpdateController::startSecureElementUpdateClick(bool allowTargetSelection)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Clicked {}", "startSecureElementUpdateClick");
    setSecureElementFlowState(SearchingForRing);
    if (allowTargetSelection || m_secureElementRecoveryMode) {
        if (!m_ringConnector) {
            setSecureElementFlowState(UpdateFailed);
            return;
        }
        if (RingDiscoveryModel *discovery = m_ringConnector->discoveryModel())
            discovery->setRequiredXjVersion(0);
        // A connector that is not Disconnected gets DisconnectWaitMs to drop its link; if it still
        // has not, the stage fails rather than listing rings.
        if (m_ringConnector->connectorState() != RingConnector::Disconnected) {
            m_ringConnector->disconnectFromDevice();
            QTimer::singleShot(DisconnectWaitMs, this, [this] {
                if (!m_ringConnector || m_ringConnector->connectorState() != RingConnector::Disconnected) {
                    setSecureElementFlowState(UpdateFailed);
                    return;
                }
                connectToSecureElementTarget();
            });
            return;
        }
        connectToSecureElementTarget();
        return;
    }

    DeviceManager *devices = m_app.deviceManager();
    vaxon::Ring *ring = devices ? devices->activeDevice() : nullptr;
    if (!ring)
        ring = &m_ring;
    // The connector is bound to the ring before its bond address is read; a ring with an empty
    // bond name cannot be targeted.
    rebindConnector(*ring);
    const vaxon::Address address = ring->bondAddress();
    if (address.name().isEmpty()) {
        setSecureElementFlowState(UpdateFailed);
        return;
    }
    // Kept so that success records the new version on this ring.
    m_secureElementTargetDeviceIndex = ring->deviceIndex();
    selectRingForUpdate(address.name(), address.deviceInfo());
}

void BundleUpdateController::connectToSecureElementTarget()
{
    // The user picks the ring from the connector's list: selectRingForUpdate.
    m_ringConnector->connectToUnpairedDevice(&BundleUpdateController::secureElementConnectability);
}

void BundleUpdateController::selectRingForUpdate(const QString &name, const QBluetoothDeviceInfo &deviceInfo)
{
    VAXON_TRACE_SCOPE();
    // A second click on a row, or a repeated call, would schedule another run.
    if (m_secureElementStartScheduled
        || (m_secureElementUpdater && updaterRuns(m_secureElementUpdater->updateState()))) {
        SPDLOG_INFO("Ignoring ring selection {}: a secure element update is already starting or running", name);
        return;
    }
    // A missing script or missing metadata at this point is reported as NetworkError.
    if (!m_secureElementImage || !m_secureElementMeta) {
        setSecureElementFlowState(NetworkError);
        return;
    }
    const vaxon::Address address(name, deviceInfo);
    vaxon::Ring *chosen = nullptr;
    if (DeviceManager *devices = m_app.deviceManager()) {
        // Only a paired device with a matching bond address is taken; chosen stays null for an
        // unknown ring.
        for (int index = 0; index < devices->deviceCount(); ++index) {
            vaxon::Ring *candidate = devices->deviceAt(index);
            if (candidate && candidate->isPaired() && candidate->bondAddress().isSameAddress(address)) {
                chosen = candidate;
                m_secureElementTargetDeviceIndex = candidate->deviceIndex();
                break;
            }
        }
    }
    QByteArray manufacturerData = deviceInfo.manufacturerData(Advertisement::kCompanyId);
    if (m_ringConnector) {
        const Advertisement last = m_ringConnector->lastAdvertisement();
        // The connector's last advertisement replaces the device info's data only when it came
        // from the same address and is non-empty.
        if (last.getAddress().isSameAddress(address) && !last.manufacturerData().isEmpty())
            manufacturerData = last.manufacturerData();
    }
    // A ring that already runs the target ends as NoUpdateAvailable, with the update version set
    // to the full raw text.
    if (!needsSecureElementUpdate(manufacturerData, chosen, address)) {
        setUpdateVersion(rawVersion(m_secureElementMeta));
        setSecureElementFlowState(NoUpdateAvailable);
        return;
    }
    if (chosen)
        rebindConnector(*chosen);
    if (!m_secureElementUpdater) {
        setSecureElementFlowState(UpdateFailed);
        return;
    }
    // Set before the disconnect wait so a repeated selection during that wait is ignored.
    m_secureElementStartScheduled = true;
    if (m_ringConnector && m_ringConnector->connectorState() != RingConnector::Disconnected) {
        m_ringConnector->disconnectFromDevice();
        QTimer::singleShot(DisconnectWaitMs, this, [this, address] {
            // The active device may have changed meanwhile and taken the connector.
            if (!m_ringConnector || m_ringConnector->connectorState() != RingConnector::Disconnected) {
                m_secureElementStartScheduled = false;
                setSecureElementFlowState(UpdateFailed);
                return;
            }
            scheduleSecureElementStart(address, StartWaitMs);
        });
        return;
    }
    scheduleSecureElementStart(address, StartWaitMs);
}

void BundleUpdateController::scheduleSecureElementStart(const vaxon::Address &address, int delayMs)
{
    m_secureElementStartScheduled = true;
    // The flag stays set until startSecureElementUpdaterNow runs after delayMs.
    QTimer::singleShot(delayMs, this, [this, address] { startSecureElementUpdaterNow(address); });
}

void BundleUpdateController::startSecureElementUpdaterNow(const vaxon::Address &address)
{
    // Cleared first so every outcome allows a new selection.
    m_secureElementStartScheduled = false;
    // The update flow may have ended during the wait and taken the script with it.
    if (!m_secureElementImage || m_secureElementImage->size() == 0 || !m_secureElementUpdater) {
        SPDLOG_WARN("Secure element update not started: the script is no longer available");
        setSecureElementFlowState(UpdateFailed);
        return;
    }
    // The updater receives an empty FirmwareMeta and from here drives the flow through its state
    // changes.
    m_secureElementUpdater->startUpdate(address, *m_secureElementImage, FirmwareMeta());
}

// A GetInfo probe of the same device decides first; otherwise the higher of the advertised applet
// version and the ring's stored fido version; with neither known, an update is assumed needed.
// Example: target 2.9, advertised 2.8 and stored 2.9 give max 2.9, not below, so no update.
bool BundleUpdateController::needsSecureElementUpdate(const QByteArray &manufacturerData, const vaxon::Ring *ring,
                                                      const std::optional<vaxon::Address> &address) const
{
    // Compared as major.minor numbers: the script's 2.9.4 is applet 2.9.
    const auto target = majorMinorNumbers(toMajorMinorVersion(rawVersion(m_secureElementMeta)));
    // An unparseable target counts every installed version as below, so the update proceeds; pairs
    // compare major first, so (2,10) is above (2,9).
    const auto below = [&target](const std::pair<int, int> &installed) { return !target || installed < *target; };

    if (m_installedVersions.fromGetInfo && !m_installedVersions.address.name().isEmpty()) {
        const vaxon::Address &probed = m_installedVersions.address;
        // A known ring is matched by its bond address, an unknown one by the passed address; an
        // empty name never matches.
        const bool sameDevice = ring ? (!ring->bondAddress().name().isEmpty() && ring->bondAddress().isSameAddress(probed))
                                     : (address && !address->name().isEmpty() && probed.isSameAddress(*address));
        if (sameDevice) {
            // An unparseable probed version falls through to the advertised and stored versions.
            if (const auto installed = majorMinorNumbers(installedSecureElementVersion()))
                return below(*installed);
        }
    }
    const auto advertised = advertisedAppletVersion(manufacturerData);
    const auto stored = ring ? majorMinorNumbers(ring->fidoVersion()) : std::nullopt;
    std::optional<std::pair<int, int>> installed;
    if (advertised && stored)
        installed = std::max(*advertised, *stored);
    else
        installed = advertised ? advertised : stored;
    if (!installed)
        return true;
    return below(*installed);
}

void BundleUpdateController::onSecureElementUpdateStateChanged()
{
    switch (m_secureElementUpdater->updateState()) {
    case FirmwareUpdaterInterface::Nothing:
        setSecureElementFlowState(Nothing);
        break;
    case FirmwareUpdaterInterface::WaitingForRing:
        setSecureElementFlowState(SearchingForRing);
        break;
    case FirmwareUpdaterInterface::Connecting:
        setSecureElementFlowState(ConnectingToRing);
        break;
    case FirmwareUpdaterInterface::Uploading:
        setSecureElementFlowState(UpdateInProgress);
        break;
    case FirmwareUpdaterInterface::Confirming:
        setSecureElementFlowState(ConfirmingUpdate);
        break;
    case FirmwareUpdaterInterface::Success:
        // The major.minor target is stored on the ring recorded by index, or the active ring, so a
        // later needsSecureElementUpdate reads it as the stored version.
        if (m_secureElementMeta) {
            const QString version = toMajorMinorVersion(rawVersion(m_secureElementMeta));
            DeviceManager *devices = m_app.deviceManager();
            vaxon::Ring *ring = nullptr;
            if (devices && m_secureElementTargetDeviceIndex >= 0)
                ring = devices->deviceAt(m_secureElementTargetDeviceIndex);
            if (!ring)
                ring = &activeRing();
            ring->setFidoVersion(version);
        }
        setSecureElementFlowState(UpdateSuccess);
        break;
    case FirmwareUpdaterInterface::Failure:
        setSecureElementFlowState(UpdateFailed);
        break;
    }
}

void BundleUpdateController::onSecureElementProgress()
{
    // The updater's progress is forwarded as a double without scaling.
    setSecureElementProgress(double(m_secureElementUpdater->updateProgress()));
}
