/*
 * Coordinates updating a ring's firmware, bootloader and secure element as one bundle. construct()
 * builds the channel models, the metadata and image loaders, the two updaters and a preference
 * probe, then wires their signals to this controller's handlers, so results pass from loader to
 * handler to updater. Two flow states, one for the main update and one for the secure element,
 * together decide whether the app holds a sleep lock. Setters store a value and emit their signal
 * only on change. The destructor stops replies, connections and updaters in a set order before the
 * members are freed.
 */
#include "controllers/bundleupdatecontroller.h"

#include "components/firmwareupdaterstm32.h"
#include "components/secureelementupdater.h"
#include "controllers/protectedoperationscontroller.h"
#include "controllers/updateinfrastructure.h"
#include "controllers/updatepreferenceprobe.h"
#include "devicemanager.h"
#include "formatters.h"
#include "logging.h"
#include "models/bootloaderchannelsmodel.h"
#include "models/firmwarechannelsmodel.h"
#include "models/secureelementchannelsmodel.h"
#include "ring.h"
#include "ringconnector.h"
#include "semanticversion.h"
#include "tracecontext.h"
#include "webservice/asyncreply.h"
#include "webservice/bootloadermetaloader.h"
#include "webservice/fotametaloader.h"
#include "webservice/fotasemanticmetaloader.h"
#include "webservice/releaserequesters.h"
#include "webservice/releaseimageloader.h"
#include "webservice/secureelementmetaloader.h"

namespace {

// True for the seven states in which update work is under way; any other state returns false and
// lets the sleep lock be released.
bool isActiveFlowState(BundleUpdateController::FlowState state)
{
    using S = BundleUpdateController;
    switch (state) {
    case S::CheckingForUpdate:
    case S::DownloadingImage:
    case S::SearchingForRing:
    case S::ConnectingToRing:
    case S::UpdateInProgress:
    case S::ConfirmingUpdate:
    case S::BootloaderUpdateInProgress:
        return true;
    default:
        return false;
    }
}

} // namespace

BundleUpdateController::BundleUpdateController(std::shared_ptr<PersistentAppStateInterface> storage, Status &status,
                                               vaxon::Ring &ring, App &app, Brain &brain)
    : Controller(Constants::ControllerIdInternal::BundleUpdate, status, ring, app, brain)
    , m_storage(std::move(storage))
{
}

BundleUpdateController::~BundleUpdateController()
{
    // Keep-awake ends first; then no child may call back into a half-destroyed controller.
    m_sleepLock.reset();
    // Removing the hint binding first stops it from re-reading m_updaterComponent, and through it
    // an updater, while those are being torn down.
    m_updaterHint.takeBinding();
    m_bundleResolution.reset();
    // Outstanding replies are cancelled so that none completes later into this object.
    for (const auto &reply : {m_installedMetaReply, m_bundleQueryReply, m_secureElementMetaReply,
                              m_secureElementImageReply}) {
        if (reply)
            reply->cancel();
    }
    if (m_ringConnector) {
        // Signals are cut before disconnecting from the device, so the disconnect cannot re-enter
        // this controller's slots.
        QObject::disconnect(m_ringConnector.get(), nullptr, this, nullptr);
        if (!m_ringConnector->isDisconnected())
            m_ringConnector->disconnectFromDevice();
    }
    // Each updater, each loader and the probe is cut from this controller's slots; null pointers,
    // as they are before construct(), are skipped.
    for (QObject *child : {static_cast<QObject *>(m_firmwareUpdater.get()),
                           static_cast<QObject *>(m_secureElementUpdater.get()),
                           static_cast<QObject *>(m_metaLoader.get()),
                           static_cast<QObject *>(m_bootloaderMetaLoader.get()),
                           static_cast<QObject *>(m_secureElementMetaLoader.get()),
                           static_cast<QObject *>(m_fwLoader.get()),
                           static_cast<QObject *>(m_bootloaderImageLoader.get()),
                           static_cast<QObject *>(m_secureElementImageLoader.get()),
                           static_cast<QObject *>(m_preferenceProbe.get())}) {
        if (child)
            QObject::disconnect(child, nullptr, this, nullptr);
    }
    if (m_bundleDeviceInfo)
        m_bundleDeviceInfo->cancel();
    // The updaters are reset only after their signals were cut above, so state changes caused by
    // the reset reach no handler.
    if (m_firmwareUpdater)
        m_firmwareUpdater->resetUpdate();
    if (m_secureElementUpdater)
        m_secureElementUpdater->resetUpdate();
}

// --- construction ---

void BundleUpdateController::construct()
{
    VAXON_TRACE_SCOPE();
    // The four channel models are QObject children of this controller and are deleted with it; all
    // of them share m_storage.
    m_firmwareChannels = new FirmwareChannelsModel(m_storage, this);
    // The bundle model gets its own storage key and a "Stable" default, the same channel
    // selectedBundleChannel falls back to when no model exists.
    m_bundleChannels = new FirmwareChannelsModel(m_storage, QStringLiteral("bundle.selectedChannel"),
                                                 QStringLiteral("Stable"), QStringLiteral("Bundle"), this);
    m_bootloaderChannels = new BootloaderChannelsModel(m_storage, this);
    m_secureElementChannels = new SecureElementChannelsModel(m_storage, this);

    m_metaLoader = std::make_shared<FotaMetaLoader>();
    m_bootloaderMetaLoader = std::make_shared<BootloaderMetaLoader>();
    m_secureElementMetaLoader = std::make_shared<SecureElementMetaLoader>();
    m_fwLoader = std::make_shared<ReleaseImageLoader>();
    m_bootloaderImageLoader = std::make_shared<ReleaseImageLoader>();
    // There are three ReleaseImageLoader instances; object names tell the bootloader and
    // secure-element loaders apart, while m_fwLoader keeps no name.
    m_bootloaderImageLoader->setObjectName(QStringLiteral("BootloaderImageLoader"));
    m_secureElementImageLoader = std::make_shared<ReleaseImageLoader>();
    m_secureElementImageLoader->setObjectName(QStringLiteral("SecureElementImageLoader"));
    m_semanticMetaLoader = std::make_shared<FotaSemanticMetaLoader>();
    m_bundleDeviceInfo = std::make_shared<InstalledVersionProbe>();

    // The probe asks for the ring and channel through callbacks, so each call sees the ring that
    // is active at that moment and the current bundle selection; the last two callbacks are fixed
    // at true and false.
    m_preferenceProbe = std::make_unique<UpdatePreferenceProbe>(
        [this]() -> vaxon::Ring & { return activeRing(); }, [this] { return selectedBundleChannel(); },
        [] { return true; }, [] { return false; });

    // The three getters named here read from the probe, so each probe state change re-emits their
    // change signals for QML.
    connect(m_preferenceProbe.get(), &UpdatePreferenceProbe::stateChanged, this, [this] {
        emit channelRefreshPendingChanged();
        emit selectedChannelUpdateAllowedChanged();
        emit channelVersionStringChanged();
    });
    connect(m_metaLoader.get(), &FotaMetaLoader::metadataLoadFailed, this,
            &BundleUpdateController::onFirmwareMetadataLoadFailed);
    connect(m_metaLoader.get(), &FotaMetaLoader::metadataLoadFinished, this,
            &BundleUpdateController::onFirmwareMetadataLoaded);
    connect(m_bootloaderMetaLoader.get(), &ChannelReleaseMetaLoader::metadataLoadFailed, this,
            &BundleUpdateController::onBootloaderMetadataLoadFailed);
    connect(m_bootloaderMetaLoader.get(), &ChannelReleaseMetaLoader::metadataLoadFinished, this,
            &BundleUpdateController::onBootloaderMetadataLoaded);
    connect(m_secureElementMetaLoader.get(), &ChannelReleaseMetaLoader::metadataLoadFailed, this,
            &BundleUpdateController::onSecureElementMetadataLoadFailed);
    connect(m_secureElementMetaLoader.get(), &ChannelReleaseMetaLoader::metadataLoadFinished, this,
            &BundleUpdateController::onSecureElementMetadataLoaded);
    connect(m_fwLoader.get(), &ReleaseImageLoader::imageDownloadFinished, this,
            &BundleUpdateController::onFirmwareImageDownloaded);
    connect(m_bootloaderImageLoader.get(), &ReleaseImageLoader::imageDownloadFinished, this,
            &BundleUpdateController::onBootloaderImageDownloaded);
    connect(m_secureElementImageLoader.get(), &ReleaseImageLoader::imageDownloadFinished, this,
            &BundleUpdateController::onSecureElementImageDownloaded);

    m_bgFotaManager = std::make_shared<BackgroundFotaManager>(m_storage, m_app, m_ring, m_brain);
    m_firmwareUpdater = std::make_shared<FirmwareUpdaterSTM32>();
    m_firmwareUpdater->construct();

    // No secure-element updater or protected operations yet: this only makes
    // the connector and gives the uploader its ring.
    rebindConnector(activeRing());
    // Order matters: rebindConnector must first create m_ringConnector, because protected
    // operations register with it and the secure-element updater is given it.
    m_protectedOperations = std::make_unique<ProtectedOperationsController>(activeRing(), m_app);
    m_protectedOperations->registerWithConnector(m_ringConnector);
    m_secureElementUpdater = std::make_shared<SecureElementUpdater>(m_ringConnector);
    m_secureElementUpdater->construct();

    // Holding the updater in m_updaterComponent lets the hint binding below run again whenever a
    // different updater is set; with none set, the hint is an empty string.
    m_secureElementUpdaterComponent = m_secureElementUpdater.get();
    m_updaterComponent = m_firmwareUpdater.get();
    m_updaterHint.setBinding([this] {
        FirmwareUpdaterInterface *updater = m_updaterComponent.value();
        return updater ? updater->bindableUserHint().value() : QString();
    });
    m_metaLoader->bindableXjVersion().setBinding([this] { return activeRing().bindableXjVersion().value(); });

    connect(m_firmwareUpdater.get(), &FirmwareUpdaterInterface::updateStateChanged, this,
            &BundleUpdateController::onFirmwareUpdateStateChanged);
    connect(m_firmwareUpdater.get(), &FirmwareUpdaterInterface::errorOccured, this,
            &BundleUpdateController::onFirmwareUpdateErrorOccurred);
    connect(m_firmwareUpdater.get(), &FirmwareUpdaterInterface::updateProgressChanged, this,
            &BundleUpdateController::onFirmwareUpdateProgress);
    // This is a second connection to the same signal, and Qt calls slots in connection order, so
    // checkBootloaderCompletion runs after onFirmwareUpdateStateChanged on each state change.
    connect(m_firmwareUpdater.get(), &FirmwareUpdaterInterface::updateStateChanged, this,
            &BundleUpdateController::checkBootloaderCompletion);
    connect(m_secureElementUpdater.get(), &FirmwareUpdaterInterface::updateProgressChanged, this,
            &BundleUpdateController::onSecureElementProgress);

    connect(m_firmwareChannels, &ChannelListModel::selectedChannelChanged, this, [] {});
    // A new bundle channel asks the probe to refresh.
    connect(m_bundleChannels, &ChannelListModel::selectedChannelChanged, this, [this] {
        if (m_preferenceProbe)
            m_preferenceProbe->requestRefresh();
    });
    connect(m_bootloaderChannels, &ChannelListModel::selectedChannelChanged, this,
            &BundleUpdateController::onBootloaderChannelChanged);
    connect(m_secureElementChannels, &ChannelListModel::selectedChannelChanged, this,
            &BundleUpdateController::onSecureElementChannelChanged);
    // bindXjVersions replaces the meta-loader binding set above with one tied to the ring that is
    // active now, and binds the four channel models the same way.
    bindXjVersions();

    // Without a device manager there is no tracking of the active device, and activeRing always
    // falls back to m_ring.
    if (DeviceManager *devices = m_app.deviceManager())
        connect(devices, &DeviceManager::activeDeviceChanged, this, &BundleUpdateController::handleActiveDeviceChanged);
    connect(m_secureElementUpdater.get(), &FirmwareUpdaterInterface::updateStateChanged, this,
            &BundleUpdateController::onSecureElementUpdateStateChanged);

    // Computes the initial pending flag from the selection and up-to-date fields as they stand
    // after construction.
    refreshFirmwareUpdatePending();
}

void BundleUpdateController::bindXjVersions()
{
    // The bindings follow a ring's xjVersion, not a change of which ring is
    // active: handleActiveDeviceChanged makes them again.
    vaxon::Ring *ring = &activeRing();
    // follow captures the ring pointer once, so all five bindings track the same ring until they
    // are set again.
    auto follow = [ring] { return ring->bindableXjVersion().value(); };
    m_metaLoader->bindableXjVersion().setBinding(follow);
    m_firmwareChannels->bindableXjVersion().setBinding(follow);
    m_bundleChannels->bindableXjVersion().setBinding(follow);
    m_bootloaderChannels->bindableXjVersion().setBinding(follow);
    m_secureElementChannels->bindableXjVersion().setBinding(follow);
}

// --- properties ---

QObject *BundleUpdateController::bgFotaManager() const
{
    // The getters hand out raw pointers; the objects stay owned by this controller.
    return m_bgFotaManager.get();
}
QObject *BundleUpdateController::firmwareChannels() const
{
    return m_firmwareChannels;
}
QObject *BundleUpdateController::bundleChannels() const
{
    return m_bundleChannels;
}
QObject *BundleUpdateController::bootloaderChannels() const
{
    return m_bootloaderChannels;
}
QObject *BundleUpdateController::secureElementChannels() const
{
    return m_secureElementChannels;
}
QObject *BundleUpdateController::metaLoader() const
{
    return m_metaLoader.get();
}
QObject *BundleUpdateController::fwLoader() const
{
    return m_fwLoader.get();
}
QObject *BundleUpdateController::semanticMetaLoader() const
{
    return m_semanticMetaLoader.get();
}
QObject *BundleUpdateController::updaterComponent() const
{
    return m_updaterComponent.value();
}
bool BundleUpdateController::mfgImageAvailable() const
{
    // Before construct() creates the probe, these getters return false or an empty string instead
    // of dereferencing null.
    return m_preferenceProbe && m_preferenceProbe->mfgImageAvailable();
}
bool BundleUpdateController::channelRefreshPending() const
{
    return m_preferenceProbe && m_preferenceProbe->channelRefreshPending();
}
bool BundleUpdateController::selectedChannelUpdateAllowed() const
{
    return m_preferenceProbe && m_preferenceProbe->selectedChannelUpdateAllowed();
}
QString BundleUpdateController::channelVersionString() const
{
    return m_preferenceProbe ? m_preferenceProbe->channelVersionString() : QString();
}

void BundleUpdateController::refreshPreferences()
{
    if (m_preferenceProbe)
        m_preferenceProbe->requestRefresh();
}

void BundleUpdateController::exitPreferences()
{
    if (m_preferenceProbe)
        m_preferenceProbe->exit();
}

void BundleUpdateController::setSkipSafetyChecks(bool)
{
}

void BundleUpdateController::setMfgUpdate(bool)
{
}

void BundleUpdateController::setRebootstrapperUpdate(bool enabled)
{
    // The early return keeps the signal from firing when QML writes back the same value; the other
    // setters here follow the same pattern.
    if (m_rebootstrapperUpdate == enabled)
        return;
    m_rebootstrapperUpdate = enabled;
    emit rebootstrapperUpdateChanged();
}

void BundleUpdateController::setBundleUpdateSelected(bool selected)
{
    if (m_bundleUpdateSelected == selected)
        return;
    m_bundleUpdateSelected = selected;
    emit bundleUpdateSelectedChanged();
    if (m_preferenceProbe)
        m_preferenceProbe->requestRefresh();
}

void BundleUpdateController::setSecureElementRecoveryMode(bool enabled)
{
    if (m_secureElementRecoveryMode == enabled)
        return;
    m_secureElementRecoveryMode = enabled;
    emit secureElementRecoveryModeChanged();
}

// --- shared private operations ---

vaxon::Ring &BundleUpdateController::activeRing() const
{
    // Example: with a device manager whose active device is set, that ring is returned; with no
    // manager or no active device, m_ring is returned.
    if (DeviceManager *devices = m_app.deviceManager()) {
        if (vaxon::Ring *active = devices->activeDevice())
            return *active;
    }
    return m_ring;
}

void BundleUpdateController::setFlowState(FlowState state)
{
    if (m_flowState == state)
        return;
    m_flowState = state;
    // The sleep lock is updated before the signal, so listeners already see the lock state that
    // matches the new flow state.
    refreshUpdateSleepPrevention();
    emit flowStateChanged();
}

void BundleUpdateController::setSecureElementFlowState(FlowState state)
{
    if (m_secureElementFlowState == state)
        return;
    m_secureElementFlowState = state;
    refreshUpdateSleepPrevention();
    emit secureElementFlowStateChanged();
}

void BundleUpdateController::refreshUpdateSleepPrevention()
{
    // Example: a main flow in DownloadingImage with an inactive secure-element flow gives active
    // true, so one lock is taken; while either flow stays active no second lock is taken, and once
    // both are inactive the lock is released.
    const bool active = isActiveFlowState(m_flowState) || isActiveFlowState(m_secureElementFlowState);
    if (active && !m_sleepLock) {
        SPDLOG_INFO("Preventing app/device sleep during update flow");
        // m_sleepLock is an optional that holds what lockScreenSaver returns; emplace and reset
        // keep at most one lock at a time.
        m_sleepLock.emplace(m_app.lockScreenSaver());
    } else if (!active && m_sleepLock) {
        SPDLOG_INFO("Releasing app/device sleep prevention after update flow");
        m_sleepLock.reset();
    }
}

void BundleUpdateController::setUpdateVersion(const QString &version)
{
    if (m_updateVersion == version)
        return;
    m_updateVersion = version;
    emit updateVersionChanged();
}

void BundleUpdateController::setSecureElementTargetVersion(const QString &version)
{
    if (m_secureElementTargetVersion == version)
        return;
    m_secureElementTargetVersion = version;
    emit secureElementTargetVersionChanged();
}

void BundleUpdateController::setLastError(const Error &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void BundleUpdateController::refreshFirmwareUpdatePending()
{
    // Example: selected and not up to date gives true; selected but up to date, or not selected at
    // all, gives false. The wants functions below compute the same expression without storing it.
    const bool pending = m_firmwareUpdateSelected && !m_firmwareUpToDate;
    if (m_firmwareUpdatePending == pending)
        return;
    m_firmwareUpdatePending = pending;
    emit firmwareUpdatePendingChanged();
}

void BundleUpdateController::refreshSecureElementUpdatePending()
{
    const bool pending = m_secureElementUpdateSelected && !m_secureElementUpToDate;
    if (m_secureElementUpdatePending == pending)
        return;
    m_secureElementUpdatePending = pending;
    emit secureElementUpdatePendingChanged();
}

void BundleUpdateController::setBootloaderUpdatePending(bool pending)
{
    if (m_bootloaderUpdatePending == pending)
        return;
    m_bootloaderUpdatePending = pending;
    emit bootloaderUpdatePendingChanged();
}

void BundleUpdateController::setSecureElementProgress(double progress)
{
    // A NaN never equals itself: it counts as a change.
    if (m_secureElementProgress == progress)
        return;
    m_secureElementProgress = progress;
    emit secureElementProgressChanged();
}

bool BundleUpdateController::wantsBootloaderStage() const
{
    return m_bootloaderUpdateSelected && !m_bootloaderUpToDate;
}

bool BundleUpdateController::wantsFirmwareStage() const
{
    return m_firmwareUpdateSelected && !m_firmwareUpToDate;
}

bool BundleUpdateController::wantsSecureElementStage() const
{
    return m_secureElementUpdateSelected && !m_secureElementUpToDate;
}

QString BundleUpdateController::selectedBundleChannel() const
{
    // Before construct() no model exists and "Stable" is used; an empty selection falls back to
    // the model's own default channel.
    if (!m_bundleChannels)
        return QStringLiteral("Stable");
    const QString selected = m_bundleChannels->selectedChannel();
    return selected.isEmpty() ? m_bundleChannels->defaultChannel() : selected;
}

void BundleUpdateController::overrideBundleComponentMetaVersion(std::optional<FirmwareMeta> &meta,
                                                                const std::optional<FirmwareBundleManifest> &manifest,
                                                                const QString &componentType,
                                                                const QString &artifactId, bool shorten) const
{
    // Without metadata there is nothing to override.
    if (!meta)
        return;
    QString target;
    // The target comes from the manifest artifact that matches componentType and artifactId; a
    // missing manifest, component or artifact leaves target empty and the metadata unchanged.
    if (manifest) {
        if (const FirmwareBundleComponent *component = manifest->findComponent(componentType)) {
            if (const FirmwareBundleArtifact *artifact = component->findEntry(artifactId))
                target = artifact->version;
        }
    }
    target = target.trimmed();
    // With shorten set, the target is reduced by toMajorMinorVersion before the comparison, yet it
    // is still compared against the full raw text of the current version.
    if (shorten && !target.isEmpty())
        target = toMajorMinorVersion(target).trimmed();
    const QString current = QString::fromUtf8(meta->version().rawText);
    // Example: a current version of "1.2.0" and a manifest value of " 1.3.0 " trims to "1.3.0",
    // which differs, so the version is replaced; a manifest value of "1.2.0" leaves it unchanged.
    if (target.isEmpty() || target == current)
        return;
    SPDLOG_INFO("Overriding {} metadata version from {} to bundle-manifest target {}", componentType, current, target);
    meta->setVersion(vaxon::SemanticVersion(target.toUtf8()));
}

QString BundleUpdateController::releaseModelText(const vaxon::Ring &ring)
{
    // xjVersion 2 gives "1"; every other value, such as 0 or 3, gives "2".
    return ring.xjVersion() == 2 ? QStringLiteral("1") : QStringLiteral("2");
}

int BundleUpdateController::bundleFileType()
{
    return FotaMetaLoader::firmwareFileType();
}

void BundleUpdateController::stopLoaders()
{
    // Resets all three metadata loaders and all three image loaders so that none keeps the
    // previous channel or release version.
    m_metaLoader->setChannelName(QString(), true);
    m_bootloaderMetaLoader->setChannelName(QString(), true);
    m_secureElementMetaLoader->setChannelName(QString(), true);
    m_fwLoader->clearReleaseVersion();
    m_bootloaderImageLoader->clearReleaseVersion();
    m_secureElementImageLoader->clearReleaseVersion();
}

ReleaseRequesters *BundleUpdateController::releaseServiceClient()
{
    // instance() may throw; the exception is logged and null is returned, so callers must check
    // the pointer and can report releaseServiceUnavailable instead.
    try {
        return ReleaseRequesters::instance();
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Release service client unavailable: {}", exception.what());
    }
    return nullptr;
}

Error BundleUpdateController::releaseServiceUnavailable()
{
    // Builds a NetworkError with a translated message and an empty detail string.
    return Error(VaxonErrorCodes::VaxonError::NetworkError, tr("Release service unavailable"), QString());
}
