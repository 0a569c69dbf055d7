/*
 * Runs a two-stage ring recovery: it loads bootloader and firmware metadata for the selected
 * channels, then downloads both images side by side, then starts the bootloader upload with the
 * firmware image already stored in the updater. Four ready flags gate the steps; whichever load
 * finishes second moves the run forward, and each handler drops results that arrive once the state
 * has left DownloadingFirmware. Once uploading starts, mirrorUpdaterState copies the updater's
 * state into UpdateState. The notification slots open or close progress, failure and success
 * notices and arm the single-shot return timer. After a Failure, start() reuses the stored images,
 * and m_bootloaderInstalled decides whether only the firmware stage is run again.
 */
#include "xj3recoverycontroller.h"

#include "app.h"
#include "brain.h"
#include "devicemanager.h"
#include "components/firmwareupdaterstm32.h"
#include "formatters.h"
#include "logging.h"
#include "models/bootloaderchannelsmodel.h"
#include "models/firmwarechannelsmodel.h"
#include "persistentappstatestorage.h"
#include "ring.h"
#include "settings.h"
#include "sysnotify/notificationenums.h"
#include "sysnotify/notificationmanager.h"
#include "sysnotify/notificationobject.h"
#include "task/immediatebgtask.h"
#include "webservice/bootloadermetaloader.h"
#include "webservice/fotametaloader.h"
#include "webservice/releaseimageloader.h"

#include <QMetaEnum>

#include <spdlog/fmt/bin_to_hex.h>

namespace {

using VaxonError = VaxonErrorCodes::VaxonError;
using Enums = SysNotify::NotificationEnums;

// Gives the enum key through Qt's meta-object system, or the plain number when the value has no
// key, so a log call never receives a null pointer.
std::string stateText(XJ3RecoveryController::UpdateState state)
{
    const char *key = QMetaEnum::fromType<XJ3RecoveryController::UpdateState>().valueToKey(int(state));
    return key ? key : std::to_string(int(state));
}

// Turns an optional's presence into text for the error logs below.
const char *presence(bool present)
{
    return present ? "true" : "false";
}

} // namespace

// Builds the updater and wires it before anything can start a run: start() and the slots all
// dereference m_updater and m_uploader without a null check.
XJ3RecoveryController::XJ3RecoveryController(QObject *parent)
    : QObject(parent)
    , m_backgroundTask(std::make_unique<ImmediateBgTask>())
    , m_progressNotification(std::make_unique<SysNotify::NotificationObject>())
    , m_failureNotification(std::make_unique<SysNotify::NotificationObject>())
    , m_successNotification(std::make_unique<SysNotify::NotificationObject>())
{
    setObjectName(QStringLiteral("XJ3_Recovery"));
    SPDLOG_INFO("Create {}", static_cast<const void *>(this));

    // m_uploader and m_updater point at the same object. The raw pointer reaches the STM32-only
    // calls, while the shared pointer owns the object.
    auto *uploader = new FirmwareUpdaterSTM32();
    m_uploader = uploader;
    // The custom deleter calls deleteLater, so the updater is destroyed from the event loop rather
    // than at the moment the last owner lets go.
    m_updater = std::shared_ptr<FirmwareUpdaterInterface>(uploader, [](FirmwareUpdaterInterface *u) { u->deleteLater(); });
    m_updater->construct();
    m_uploader->setDeviceRebootedInOta(true);

    m_failureNotification->setNotificationId(QStringLiteral("Xj3RecoveryError"));
    m_successNotification->setNotificationId(QStringLiteral("Xj3RecoverySuccess"));
    m_progressNotification->setNotificationId(QStringLiteral("Xj3RecoveryProgress"));

    m_returnTimer.setObjectName(QStringLiteral("RecoveryReturnTimer"));
    m_returnTimer.setSingleShot(true);
    m_returnTimer.setParent(this);
    connect(&m_returnTimer, &QTimer::timeout, this, &XJ3RecoveryController::recoveryCompletedReturnToMenu);

    // What the page reads of the updater follows the updater.
    connect(m_updater.get(), &FirmwareUpdaterInterface::updateProgressChanged, this,
        &XJ3RecoveryController::progressChanged);
    // The returned notifier handle must live as long as the controller; the status notification
    // lasts only while the handle exists.
    m_statusNotifier = m_updater->bindableStatusString().addNotifier([this] { emit statusStringChanged(); });
    connect(m_updater.get(), &FirmwareUpdaterInterface::errorOccured, this, [this](const Error &error) {
        storeError(error);
    });
    connect(m_updater.get(), &FirmwareUpdaterInterface::updateStateChanged, this,
        &XJ3RecoveryController::mirrorUpdaterState);
    // The background task is active only while a ring is being worked on. DownloadingFirmware,
    // DownloadFailed, Success and Failure all switch it off. Every state change also refreshes the
    // status text and progress shown on the page.
    connect(this, &XJ3RecoveryController::updateStateChanged, this, [this] {
        static const QList<UpdateState> active{WaitingForRing, Connecting, Uploading, Confirming,
            BootloaderUpdateInProgress};
        m_backgroundTask->setActive(active.contains(m_updateState));
        emit statusStringChanged();
        emit progressChanged();
    });
    // These connections are made after mirrorUpdaterState's, so on each updater state change the
    // controller state is mirrored before the notifications react.
    attachNotificationsToUpdater(m_updater.get());

    const auto store = PersistentAppStateStorage::instance();
    m_channelsModel = new FirmwareChannelsModel(store, this);
    m_bootloaderChannels = new BootloaderChannelsModel(store, this);
    m_channelsModel->setXjVersion(3);
    connect(m_channelsModel, &FirmwareChannelsModel::refreshingModelChanged, this,
        &XJ3RecoveryController::uiRefreshingChanged);

    // This is only a starting target; aimUploaderAtUsersRing replaces it with the ring actually
    // chosen for each upload.
    if (Brain *brain = Brain::instance())
        m_ring = &brain->ring();

    m_progressNotification->setVisibility(Enums::Public);
    m_progressNotification->setPriority(Enums::Default);
    m_progressNotification->setCategory(Enums::Progress);
    m_failureNotification->setTitle(tr("Ring update failed"));
    m_failureNotification->setDescription(tr("Please check the application window"));
    m_failureNotification->setCategory(Enums::Error);
    // The failure notice is Secret and High priority, unlike the Public progress and success
    // notices.
    m_failureNotification->setVisibility(Enums::Secret);
    m_failureNotification->setPriority(Enums::High);
    m_successNotification->setTitle(tr("Ring update succeeded"));
    m_successNotification->setDescription(tr("Successfully updated Vaxon firmware"));
    m_successNotification->setCategory(Enums::None);
    m_successNotification->setVisibility(Enums::Public);
    m_successNotification->setPriority(Enums::Default);
}

// The timer is stopped first so recoveryCompletedReturnToMenu cannot fire during teardown. The
// updater is disconnected before resetUpdate, so state signals emitted by the reset do not call
// back into this controller as it is being destroyed.
XJ3RecoveryController::~XJ3RecoveryController()
{
    SPDLOG_INFO("Destroy {}", static_cast<const void *>(this));
    m_returnTimer.stop();
    m_failureNotification->close();
    m_successNotification->close();
    m_progressNotification->close();
    disconnect(m_updater.get(), nullptr, this, nullptr);
    m_updater->resetUpdate();
}

// --- properties ---

float XJ3RecoveryController::progress() const
{
    // Terminal and idle states report 0; every upload state reports the updater's own fraction.
    switch (m_updateState) {
    case Nothing:
    case DownloadFailed:
    case Failure:
        return 0.0f;
    case DownloadingFirmware: {
        // Both images download side by side: the mean of the two.
        const float bootloader = m_bootloaderImageLoader ? m_bootloaderImageLoader->downloadProgress() : 0.0f;
        const float firmware = m_firmwareImageLoader ? m_firmwareImageLoader->downloadProgress() : 0.0f;
        // A missing loader counts as 0. For example, bootloader at 0.5 and firmware at 1.0 give
        // (0.5 + 1.0) / 2 = 0.75.
        return (bootloader + firmware) / 2.0f;
    }
    default:
        return m_updater->updateProgress();
    }
}

QString XJ3RecoveryController::statusString() const
{
    switch (m_updateState) {
    case Nothing:
        return tr("Starting Update");
    case DownloadingFirmware:
        return tr("Downloading Update");
    case DownloadFailed:
        return tr("Update Download Failed");
    case WaitingForRing:
    case Connecting:
    case Uploading:
        // One label covers both stages; the uploader's flag tells which image is currently being
        // sent.
        return m_uploader->isBootloaderUpdate() ? tr("Updating Bootloader") : tr("Updating Firmware");
    case Confirming:
    case Success:
    case Failure:
        return m_updater->statusString();
    case BootloaderUpdateInProgress:
        return tr("Updating Bootloader");
    }
    // Reached only for a value outside the listed cases, which then shows as an empty status.
    return {};
}

QString XJ3RecoveryController::firmwareVersion() const
{
    // Empty until firmware metadata has loaded, and again after reset or beginRun clears it.
    return m_firmwareMeta ? QString::fromUtf8(m_firmwareMeta->version().rawText) : QString();
}

bool XJ3RecoveryController::uiRefreshing() const
{
    return m_channelsModel && m_channelsModel->refreshingModel();
}

void XJ3RecoveryController::setMfgUpdate(bool mfg)
{
    if (m_mfgUpdate == mfg)
        return;
    m_mfgUpdate = mfg;
    emit mfgUpdateChanged();
}

// False is turned into true, so the flag can only go from false to true.
// checkMetadataAndStartDownloads and checkImagesAndStartBootloaderUpload both do nothing while it
// is false.
void XJ3RecoveryController::setBootloaderUpdate(bool bootloader)
{
    if (!bootloader) {
        SPDLOG_INFO("Ignoring attempt to disable bootloader stage in recovery");
        bootloader = true;
    }
    if (m_bootloaderUpdate == bootloader)
        return;
    m_bootloaderUpdate = bootloader;
    emit bootloaderUpdateChanged();
}

void XJ3RecoveryController::setFlashingVersion(const QString &version)
{
    if (m_flashingVersion == version)
        return;
    m_flashingVersion = version;
    emit flashingVersionChaged();
}

// Setting the same state again emits nothing, so the background-task and status handlers run only
// on a real change.
void XJ3RecoveryController::setUpdateState(UpdateState state)
{
    if (m_updateState == state)
        return;
    m_updateState = state;
    emit updateStateChanged();
}

void XJ3RecoveryController::storeError(const Error &error)
{
    m_error = error;
    emit errorChanged();
}

// The text goes through tr, so callers pass literal strings that translation can find. The detail
// part is left empty.
Error XJ3RecoveryController::ownError(VaxonError code, const char *text) const
{
    return Error(code, tr(text), QString());
}

// --- slots ---

void XJ3RecoveryController::reset()
{
    // When the state is already Nothing, the call does nothing. Downloaded images, their metadata
    // and the loaders are kept; beginRun clears them when the next run starts.
    if (m_updateState == Nothing)
        return;
    SPDLOG_INFO("Resetting XJ3RecoveryController. Previous state: {}, Bootloader update: {}", stateText(m_updateState),
        m_bootloaderUpdate);
    m_returnTimer.stop();
    m_firmwareMeta.reset();
    m_imageToUpload.reset();
    m_error = Error();
    emit firmwareVersionChanged();
    emit errorChanged();
    // The state becomes Nothing before the updater is reset, so mirrorUpdaterState ignores any
    // state change the reset emits.
    setUpdateState(Nothing);
    m_updater->resetUpdate();
}

void XJ3RecoveryController::start()
{
    SPDLOG_INFO("Start called in state {}. Bootloader update: {}, MFG update: {}", stateText(m_updateState),
        m_bootloaderUpdate, m_mfgUpdate);
    // Only idle, download-failed and failed runs can be started. A run in progress or one that
    // ended in Success only logs a warning.
    switch (m_updateState) {
    case Nothing:
    case DownloadFailed:
        beginRun();
        return;
    case Failure:
        // A retry reruns, from the images the last run holds, the stage that
        // failed and what follows; without images it is a new run.
        if (m_downloadedBootloader && m_downloadedFirmware && m_bootloaderMeta && m_updaterFirmwareMeta) {
            SPDLOG_INFO("Starting upload process directly");
            m_error = Error();
            emit errorChanged();
            m_returnTimer.stop();
            // When the last failure came during the firmware stage, the bootloader is treated as
            // installed and only firmware is sent again.
            if (m_bootloaderInstalled) {
                startFirmwareStageAlone();
            } else {
                // checkImagesAndStartBootloaderUpload returns unless the state is
                // DownloadingFirmware, so the state is set first. The image ready flags from the
                // last run are still set, so the upload begins at once.
                setUpdateState(DownloadingFirmware);
                checkImagesAndStartBootloaderUpload();
            }
            return;
        }
        // Without stored images, a retry is the same as a fresh run.
        beginRun();
        return;
    default:
        SPDLOG_WARN("Start called in invalid state {}", stateText(m_updateState));
        return;
    }
}

// Starts a fresh run by creating new loaders and clearing every ready flag and stored image, then
// moves to DownloadingFirmware before starting both metadata loads.
void XJ3RecoveryController::beginRun()
{
    SPDLOG_INFO("Resetting state for new update process");
    m_firmwareMeta.reset();
    m_imageToUpload.reset();
    m_error = Error();
    emit firmwareVersionChanged();
    emit errorChanged();
    m_returnTimer.stop();

    SPDLOG_INFO("Creating loaders for both bootloader and firmware updates");
    m_bootloaderMetaLoader = std::make_shared<BootloaderMetaLoader>();
    m_firmwareMetaLoader = std::make_shared<FotaMetaLoader>();
    m_bootloaderImageLoader = std::make_shared<ReleaseImageLoader>();
    m_bootloaderImageLoader->setObjectName(QStringLiteral("BootloaderImageLoader"));
    m_firmwareImageLoader = std::make_shared<ReleaseImageLoader>();
    m_firmwareImageLoader->setObjectName(QStringLiteral("ReleaseImageLoader"));
    // Both image loaders drive the page's progress, which averages them while downloading.
    for (const auto &loader : {m_bootloaderImageLoader, m_firmwareImageLoader})
        connect(loader.get(), &ReleaseImageLoader::downloadProgressChanged, this, &XJ3RecoveryController::progressChanged);

    m_bootloaderMetaReady = m_firmwareMetaReady = m_bootloaderImageReady = m_firmwareImageReady = false;
    m_bootloaderInstalled = false;
    m_downloadedBootloader.reset();
    m_downloadedFirmware.reset();

    // The state is set before the channel checks, so a missing channel leads from
    // DownloadingFirmware to Failure and not to DownloadFailed.
    setUpdateState(DownloadingFirmware);

    // The loads begin with the setChannelName calls at the end, so the result handlers are
    // attached first.
    connect(m_bootloaderMetaLoader.get(), &BootloaderMetaLoader::metadataLoadFailed, this,
        &XJ3RecoveryController::bootloaderMetaFailed);
    connect(m_bootloaderMetaLoader.get(), &BootloaderMetaLoader::metadataLoadFinished, this,
        &XJ3RecoveryController::bootloaderMetaFinished);
    connect(m_firmwareMetaLoader.get(), &FotaMetaLoader::metadataLoadFailed, this,
        &XJ3RecoveryController::firmwareMetaFailed);
    connect(m_firmwareMetaLoader.get(), &FotaMetaLoader::metadataLoadFinished, this,
        &XJ3RecoveryController::firmwareMetaFinished);

    // An empty channel ends the run as Failure. Since no images exist yet, the next start() simply
    // calls beginRun again.
    if (m_bootloaderChannels->selectedChannelName().isEmpty()) {
        SPDLOG_ERROR("No bootloader channel selected");
        storeError(ownError(VaxonError::GeneralError, "No bootloader channel selected"));
        setUpdateState(Failure);
        return;
    }
    if (m_channelsModel->selectedChannel().isEmpty()) {
        SPDLOG_ERROR("No firmware channel selected");
        storeError(ownError(VaxonError::GeneralError, "No firmware channel selected"));
        setUpdateState(Failure);
        return;
    }
    SPDLOG_INFO("Starting bootloader and firmware metadata loads");
    m_bootloaderMetaLoader->setXjVersion(m_bootloaderChannels->xjVersion());
    m_bootloaderMetaLoader->setChannelName(m_bootloaderChannels->selectedChannelName(), false);
    m_firmwareMetaLoader->setXjVersion(m_channelsModel->xjVersion());
    m_firmwareMetaLoader->setChannelName(m_channelsModel->selectedChannel(), false);
}

void XJ3RecoveryController::bootloaderMetaFailed(const Error &error)
{
    // Results that arrive after a reset or an earlier failure are dropped.
    if (m_updateState != DownloadingFirmware)
        return;
    SPDLOG_ERROR("Bootloader metadata load failed: {}", error.toString());
    storeError(error);
    setUpdateState(DownloadFailed);
}

void XJ3RecoveryController::bootloaderMetaFinished()
{
    if (m_updateState != DownloadingFirmware)
        return;
    m_bootloaderMeta = m_bootloaderMetaLoader->metadata();
    // An id of 0 counts as "not found", the same as missing metadata.
    if (!m_bootloaderMeta || m_bootloaderMeta->id() == 0) {
        SPDLOG_ERROR("Could not find bootloader metadata");
        storeError(ownError(VaxonError::NetworkError, "Could not find bootloader metadata"));
        setUpdateState(DownloadFailed);
        return;
    }
    SPDLOG_INFO("Bootloader metadata loaded successfully. ID: {}, Version: {}", m_bootloaderMeta->id(),
        m_bootloaderMeta->version().rawText.toStdString());
    m_bootloaderMetaReady = true;
    checkMetadataAndStartDownloads();
}

void XJ3RecoveryController::firmwareMetaFailed(const Error &error)
{
    // This failure is logged whatever the state; only storing the error and changing the state
    // depend on DownloadingFirmware.
    SPDLOG_ERROR("Firmware metadata load failed: {}", error.toString());
    if (m_updateState != DownloadingFirmware)
        return;
    storeError(error);
    setUpdateState(DownloadFailed);
}

void XJ3RecoveryController::firmwareMetaFinished()
{
    // The version is stored and announced even outside DownloadingFirmware. Only the error path
    // and the download step, through the check below, depend on the state.
    m_firmwareMeta = m_firmwareMetaLoader->metadata();
    emit firmwareVersionChanged();
    if (!m_firmwareMeta || m_firmwareMeta->id() == 0) {
        SPDLOG_ERROR("Could not find firmware metadata");
        if (m_updateState == DownloadingFirmware) {
            storeError(ownError(VaxonError::NetworkError, "Could not find firmware metadata"));
            setUpdateState(DownloadFailed);
        }
        return;
    }
    SPDLOG_INFO("Firmware metadata loaded successfully. ID: {}, Version: {}", m_firmwareMeta->id(),
        m_firmwareMeta->version().rawText.toStdString());
    // A second copy is kept for the updater. beginRun clears m_firmwareMeta but not this one,
    // which the retry path in start() relies on.
    m_updaterFirmwareMeta = m_firmwareMeta;
    m_firmwareMetaReady = true;
    checkMetadataAndStartDownloads();
}

// Whichever metadata load finishes second starts both downloads. For example, if bootloader
// metadata arrives first, the call only logs "waiting"; the firmware metadata's call then starts
// both image requests.
void XJ3RecoveryController::checkMetadataAndStartDownloads()
{
    if (!m_bootloaderUpdate || m_updateState != DownloadingFirmware)
        return;
    if (!(m_bootloaderMetaReady && m_firmwareMetaReady)) {
        SPDLOG_INFO("Waiting for metadata: Bootloader ready={}, Firmware ready={}", m_bootloaderMetaReady,
            m_firmwareMetaReady);
        return;
    }
    SPDLOG_INFO("Both bootloader and firmware metadata ready. Starting image downloads.");
    // The ready flags are set only after the optionals are filled, so this catches a mismatch that
    // should not occur and fails the download.
    if (!m_bootloaderMeta || !m_firmwareMeta) {
        SPDLOG_ERROR("Metadata reported ready, but optional is empty! Bootloader: {}, Firmware: {}",
            presence(m_bootloaderMeta.has_value()), presence(m_firmwareMeta.has_value()));
        storeError(ownError(VaxonError::GeneralError, "Internal metadata error"));
        setUpdateState(DownloadFailed);
        return;
    }
    SPDLOG_INFO("Initiating bootloader image download (ID: {})...", m_bootloaderMeta->id());
    issueBootloaderImageDownload(m_bootloaderMeta->id());
    SPDLOG_INFO("Initiating firmware image download (ID: {})...", m_firmwareMeta->id());
    issueFirmwareImageDownload(m_firmwareMeta->id());
}

// Requests a single image: the bootloader loader while the bootloader stage is on, the firmware
// loader otherwise.
void XJ3RecoveryController::issueImageDownload(int imageID)
{
    SPDLOG_INFO("Starting image download process. Image ID: {}, Bootloader update: {}, Current loader: {}", imageID,
        m_bootloaderUpdate, "null");
    if (m_bootloaderUpdate)
        issueBootloaderImageDownload(imageID);
    else
        issueFirmwareImageDownload(imageID);
}

// Only writes the request parameters to the log and downloads nothing. The example flag changes
// only the wording of the URL line.
void XJ3RecoveryController::logImageParameters(const char *channel, int xjVersion, const QString &loaderName,
    int imageID, int dataType, bool example)
{
    const QString endpoint = Settings::instance()->serverEndpoint();
    const QString api = Settings::serverApiPath();
    SPDLOG_INFO("  - Image ID: {}", imageID);
    SPDLOG_INFO("  - Channel: {}", channel);
    SPDLOG_INFO("  - XJ Version: {}", xjVersion);
    SPDLOG_INFO("  - Loader Name: {}", loaderName);
    SPDLOG_INFO("  - Server Endpoint: {}", endpoint);
    SPDLOG_INFO("  - API Version: {}", api);
    if (example)
        SPDLOG_INFO("  - Example Full URL (dataType={}): {}/{}/binaryBlobs/search/getByFirmwareAndDataType?firmware={}&dataType={}",
            dataType, endpoint, api, imageID, dataType);
    else
        SPDLOG_INFO("  - Full URL: {}/{}/binaryBlobs/search/getByFirmwareAndDataType?firmware={}&dataType={}", endpoint,
            api, imageID, dataType);
}

// A missing loader, meaning no run has started, makes this a no-op.
void XJ3RecoveryController::issueBootloaderImageDownload(int imageID)
{
    if (!m_bootloaderImageLoader)
        return;
    SPDLOG_INFO("Requesting bootloader image download. Loader: {}, Image ID: {}", m_bootloaderImageLoader->objectName(),
        imageID);
    // The previous connection is dropped before connecting again. Otherwise repeated requests
    // would attach duplicate handlers, and bootloaderImageFinished would run once per connection.
    disconnect(m_bootloaderImageConnection);
    m_bootloaderImageConnection = connect(m_bootloaderImageLoader.get(), &ReleaseImageLoader::imageDownloadFinished,
        this, &XJ3RecoveryController::bootloaderImageFinished);
    SPDLOG_INFO("Starting bootloader image download with parameters via m_bootloaderImageLoader:");
    // The UTF-8 buffer is a temporary that lives until the end of this full expression, which
    // covers the logging call.
    logImageParameters(m_bootloaderChannels->selectedChannelName().toUtf8().constData(),
        m_bootloaderChannels->xjVersion(), m_bootloaderImageLoader->objectName(), imageID, 23, false);
    // The bootloader is always requested without the MFG variant.
    m_bootloaderImageLoader->loadReleaseVersion(false, imageID);
}

void XJ3RecoveryController::issueFirmwareImageDownload(int imageID)
{
    if (!m_firmwareImageLoader)
        return;
    SPDLOG_INFO("Requesting firmware image download. Loader: {}, Image ID: {}, MFG Update: {}",
        m_firmwareImageLoader->objectName(), imageID, m_mfgUpdate);
    disconnect(m_firmwareImageConnection);
    m_firmwareImageConnection = connect(m_firmwareImageLoader.get(), &ReleaseImageLoader::imageDownloadFinished, this,
        &XJ3RecoveryController::firmwareImageFinished);
    SPDLOG_INFO("Starting firmware image download with parameters via m_firmwareImageLoader:");
    logImageParameters(m_channelsModel->selectedChannel().toUtf8().constData(), m_channelsModel->xjVersion(),
        m_firmwareImageLoader->objectName(), imageID, 19, true);
    SPDLOG_INFO("Initiating firmware download via m_firmwareImageLoader. Allow MFG: {}, Image ID: {}, Object name: {}",
        m_mfgUpdate, imageID, m_firmwareImageLoader->objectName());
    // The MFG flag lets the loader also fetch the MFG image, which firmwareImageFinished picks
    // when it is available.
    m_firmwareImageLoader->loadReleaseVersion(m_mfgUpdate, imageID);
}

void XJ3RecoveryController::bootloaderImageFinished()
{
    if (m_updateState != DownloadingFirmware) {
        SPDLOG_WARN("Bootloader download finished but state is no longer DownloadingFirmware ({}), ignoring.",
            stateText(m_updateState));
        return;
    }
    const std::optional<FirmwareImage> image = m_bootloaderImageLoader->standardImage();
    // A zero-size image is treated like a missing one and fails the download.
    if (!image || image->size() == 0) {
        SPDLOG_ERROR("BootloaderImageLoader->standardImage() returned empty/zero size image.");
        storeError(ownError(VaxonError::NetworkError, "Could not download bootloader image"));
        setUpdateState(DownloadFailed);
        return;
    }
    SPDLOG_INFO("Bootloader image downloaded successfully via m_bootloaderImageLoader. Size: {} bytes", image->size());
    m_downloadedBootloader = image;
    m_bootloaderImageReady = true;
    checkImagesAndStartBootloaderUpload();
}

void XJ3RecoveryController::firmwareImageFinished()
{
    if (m_updateState != DownloadingFirmware) {
        SPDLOG_WARN("Firmware download finished but state is no longer DownloadingFirmware ({}), ignoring.",
            stateText(m_updateState));
        return;
    }
    std::optional<FirmwareImage> image;
    // The MFG image is used only when it was requested and actually arrived; otherwise the
    // standard image is used without an error.
    if (m_mfgUpdate && m_firmwareImageLoader->mfgImageAvailable()) {
        SPDLOG_INFO("Using MFG image for update from m_firmwareImageLoader");
        image = m_firmwareImageLoader->mfgImage();
    } else {
        SPDLOG_INFO("Using standard image for update from m_firmwareImageLoader");
        image = m_firmwareImageLoader->standardImage();
    }
    if (!image || image->size() == 0) {
        SPDLOG_ERROR("ReleaseImageLoader->standardImage/mfgImage returned empty/zero size image.");
        storeError(ownError(VaxonError::NetworkError, "Could not download firmware image"));
        setUpdateState(DownloadFailed);
        return;
    }
    // left(32) returns fewer bytes when the image is smaller, so the log never reads past the end.
    const QByteArray first = image->data.left(32);
    SPDLOG_INFO("Firmware image downloaded successfully via m_firmwareImageLoader. Size: {} bytes, first 32 bytes: {:sn}",
        image->size(), spdlog::to_hex(first.cbegin(), first.cend()));
    m_downloadedFirmware = image;
    m_firmwareImageReady = true;
    checkImagesAndStartBootloaderUpload();
}

// Called when each image finishes and from the retry path; it moves on only once both images are
// in. It stores the firmware image in the updater, then starts the bootloader upload to the chosen
// ring.
void XJ3RecoveryController::checkImagesAndStartBootloaderUpload()
{
    if (!m_bootloaderUpdate || m_updateState != DownloadingFirmware)
        return;
    if (!(m_bootloaderImageReady && m_firmwareImageReady)) {
        SPDLOG_INFO("Waiting for images: Bootloader ready={}, Firmware ready={}", m_bootloaderImageReady,
            m_firmwareImageReady);
        return;
    }
    SPDLOG_INFO("Both bootloader and firmware images downloaded. Proceeding with bootloader upload.");
    if (!m_downloadedBootloader || !m_downloadedFirmware || !m_updaterFirmwareMeta || !m_bootloaderMeta) {
        SPDLOG_ERROR("Images/Meta reported ready, but optional is empty! BL Image: {}, FW Image: {}, FW Meta: {}, BL Meta: {}",
            presence(m_downloadedBootloader.has_value()), presence(m_downloadedFirmware.has_value()),
            presence(m_updaterFirmwareMeta.has_value()), presence(m_bootloaderMeta.has_value()));
        storeError(ownError(VaxonError::GeneralError, "Internal image/meta error"));
        setUpdateState(DownloadFailed);
        return;
    }
    SPDLOG_INFO("Pre-loading firmware image into updater before starting bootloader update.");
    SPDLOG_INFO("Storing firmware image (size: {}) and metadata in updater.", m_downloadedFirmware->size());
    // The firmware image is stored before the bootloader stage starts. If the stored size reads
    // back as 0, the run fails with Failure, since the download itself succeeded.
    m_uploader->setFirmwareImage(*m_downloadedFirmware, *m_updaterFirmwareMeta);
    SPDLOG_INFO("Firmware image stored in updater, reported size: {} bytes", m_uploader->storedFirmwareImageSize());
    if (m_uploader->storedFirmwareImageSize() == 0) {
        SPDLOG_ERROR("Failed to store firmware image in updater!");
        storeError(ownError(VaxonError::GeneralError, "Failed to pre-load firmware image"));
        setUpdateState(Failure);
        return;
    }
    // From here, mirrorUpdaterState replaces this state with the updater's own states as they
    // arrive, and the background task becomes active.
    setUpdateState(BootloaderUpdateInProgress);
    // The result reads "<bootloader version> (Bootloader) + <firmware version> (Firmware)". The
    // firmware part is left out when no firmware metadata loader exists.
    QString flashing = (m_bootloaderMetaLoader ? m_bootloaderMetaLoader->versionString() : QString())
        + QStringLiteral(" (Bootloader)");
    if (m_firmwareMetaLoader)
        flashing += QStringLiteral(" + ") + m_firmwareMetaLoader->versionString() + QStringLiteral(" (Firmware)");
    setFlashingVersion(flashing);
    aimUploaderAtUsersRing();
    m_uploader->setDeviceRebootedInOta(true);
    m_uploader->setBootloaderUpdate(true);
    SPDLOG_INFO("Starting bootloader update with bootloader image ID: {}, version: {}", m_bootloaderMeta->id(),
        m_bootloaderMeta->version().rawText.toStdString());
    // The image is rewound because a retry sends an image that an earlier attempt has already
    // read.
    m_downloadedBootloader->seek(0);
    // The address is left empty; the target ring was set on the uploader just before.
    m_updater->startUpdate(vaxon::Address(), *m_downloadedBootloader, *m_bootloaderMeta);
}

// Lists paired rings with the active device first and each device only once. Unpaired devices,
// sticks and null entries are skipped. The list is empty when no App or DeviceManager exists.
QList<vaxon::Ring *> XJ3RecoveryController::usersRings()
{
    // The stick's type number; every other is a ring's.
    constexpr int StickXjVersion = 4;
    QList<vaxon::Ring *> rings;
    const App *app = App::instance();
    const DeviceManager *devices = app ? app->deviceManager() : nullptr;
    if (!devices)
        return rings;
    const auto isPairedRing = [](const vaxon::Ring *device) {
        return device && device->isPaired() && device->xjVersion() != StickXjVersion;
    };
    vaxon::Ring *active = devices->activeDevice();
    if (isPairedRing(active))
        rings.append(active);
    for (int index = 0; index < devices->deviceCount(); ++index) {
        vaxon::Ring *device = devices->deviceAt(index);
        if (device != active && isPairedRing(device))
            rings.append(device);
    }
    return rings;
}

void XJ3RecoveryController::aimUploaderAtUsersRing()
{
    // Every ring in recovery has the same name: only a paired ring's bond
    // address tells the user's recovery loader from a stranger's nearby, so
    // the uploader works on the registry's paired rings, the active one
    // first; a paired stick is no ring to recover. Without a paired ring the
    // primary ring knows no address and the first recovery loader is taken.
    QList<vaxon::Ring *> rings = usersRings();
    vaxon::Ring *ring = nullptr;
    if (!rings.isEmpty())
        ring = rings.takeFirst();
    else if (Brain *brain = Brain::instance())
        ring = &brain->ring();
    if (!ring)
        return;
    // m_ring follows the chosen ring, so the success and failure notices check the pairing of the
    // ring actually updated.
    m_ring = ring;
    m_uploader->setTargetRing(ring);
    // The ring taken above is no longer in the list, so only the other paired rings are passed
    // here.
    m_uploader->setOtherOwnRings(rings);
}

void XJ3RecoveryController::startFirmwareStageAlone()
{
    // The bootloader is in: the ring waits in its update mode for the firmware.
    SPDLOG_INFO("Retrying the firmware stage alone, version: {}", m_updaterFirmwareMeta->version().rawText.toStdString());
    setFlashingVersion(m_firmwareMetaLoader ? m_firmwareMetaLoader->versionString() : firmwareVersion());
    setUpdateState(WaitingForRing);
    // The updater's reset reports Nothing, which mirrorUpdaterState ignores, so the WaitingForRing
    // set above remains.
    m_updater->resetUpdate();
    aimUploaderAtUsersRing();
    m_uploader->setDeviceRebootedInOta(true);
    m_uploader->setBootloaderUpdate(false);
    // The image is rewound because the failed attempt may have read part of it.
    m_downloadedFirmware->seek(0);
    m_updater->startUpdate(vaxon::Address(), *m_downloadedFirmware, *m_updaterFirmwareMeta);
}

// Sends m_imageToUpload in one stage and uses the current bootloader flag, instead of the
// two-image path.
void XJ3RecoveryController::startUploading()
{
    // Missing metadata or image ends the run as Failure before the updater is touched.
    if (!(m_firmwareMeta && m_imageToUpload)) {
        SPDLOG_ERROR("Cannot start upload - missing metadata or image. Meta present: {}, Image present: {}",
            m_firmwareMeta.has_value(), m_imageToUpload.has_value());
        storeError(ownError(VaxonError::GeneralError, "Missing firmware image or metadata"));
        setUpdateState(Failure);
        return;
    }
    SPDLOG_INFO("Starting firmware upload. ID: {}, Version: {}, Image size: {} bytes", m_firmwareMeta->id(),
        m_firmwareMeta->version().rawText.toStdString(), m_imageToUpload->size());
    setFlashingVersion(m_firmwareMetaLoader ? m_firmwareMetaLoader->versionString() : QString());
    m_imageToUpload->seek(0);
    setUpdateState(WaitingForRing);
    m_updater->resetUpdate();
    aimUploaderAtUsersRing();
    SPDLOG_INFO("Setting bootloader update flag to {}", m_bootloaderUpdate);
    m_uploader->setBootloaderUpdate(m_bootloaderUpdate);
    SPDLOG_INFO("Storing firmware image and metadata in updater for eventual use");
    // The same image is stored as the updater's firmware image and also passed as the image to
    // send.
    m_uploader->setFirmwareImage(*m_imageToUpload, *m_firmwareMeta);
    SPDLOG_INFO("Firmware image stored in updater, size: {} bytes", m_uploader->storedFirmwareImageSize());
    SPDLOG_INFO("Calling updater->startUpdate with firmware image");
    m_updater->startUpdate(vaxon::Address(), *m_imageToUpload, *m_firmwareMeta);
}

// --- the uploader's state ---

void XJ3RecoveryController::mirrorUpdaterState()
{
    // Before any upload, the updater's states are ignored, so a reset or a late signal cannot
    // overwrite the download states.
    if (m_updateState == Nothing || m_updateState == DownloadingFirmware || m_updateState == DownloadFailed)
        return;
    // The updater's Nothing is never mirrored, so resets during a retry leave the controller's
    // state in place.
    switch (m_updater->updateState()) {
    case FirmwareUpdaterInterface::Nothing:
        return;
    case FirmwareUpdaterInterface::WaitingForRing:
        setUpdateState(WaitingForRing);
        break;
    case FirmwareUpdaterInterface::Connecting:
        setUpdateState(Connecting);
        break;
    case FirmwareUpdaterInterface::Uploading:
        setUpdateState(Uploading);
        break;
    case FirmwareUpdaterInterface::Confirming:
        setUpdateState(Confirming);
        break;
    case FirmwareUpdaterInterface::Success:
        setUpdateState(Success);
        break;
    case FirmwareUpdaterInterface::Failure:
        // A failure never closes the page as a success would.
        m_returnTimer.stop();
        // The flag records which stage failed. For example, a failure while the uploader is on the
        // firmware image sets it to true, so the next start() sends firmware alone.
        m_bootloaderInstalled = !m_uploader->isBootloaderUpdate();
        setUpdateState(Failure);
        break;
    }
    // Sent even when setUpdateState saw no change, so the Confirming, Success and Failure text,
    // which the updater provides, refreshes.
    emit statusStringChanged();
}

void XJ3RecoveryController::attachNotificationsToUpdater(FirmwareUpdaterInterface *updater)
{
    if (!updater)
        return;
    connect(updater, &FirmwareUpdaterInterface::updateProgressChanged, this,
        &XJ3RecoveryController::notifyOnUpdaterProgress);
    connect(updater, &FirmwareUpdaterInterface::updateStateChanged, this, &XJ3RecoveryController::notifyOnUpdaterState);
}

// Drives the system notices from the updater's state alone, independent of the controller's
// mirrored state.
void XJ3RecoveryController::notifyOnUpdaterState()
{
    switch (m_updater->updateState()) {
    case FirmwareUpdaterInterface::Nothing:
        closeAllNotifications();
        return;
    case FirmwareUpdaterInterface::WaitingForRing:
    case FirmwareUpdaterInterface::Connecting:
    case FirmwareUpdaterInterface::Uploading:
        updateProgressNotify(0.0f);
        return;
    // During the bootloader stage, Confirming does not arm the return timer, because the firmware
    // stage still follows.
    case FirmwareUpdaterInterface::Confirming:
        updateProgressNotify(1.0f);
        if (!m_uploader->isBootloaderUpdate())
            restartReturnTimer();
        return;
    case FirmwareUpdaterInterface::Success:
        updateSuccessNotify();
        return;
    case FirmwareUpdaterInterface::Failure:
        updateFailedNotify();
        return;
    }
}

// Only the Uploading state updates the progress notice. A complete firmware-stage upload, in
// Confirming or Success, arms the return to the menu.
void XJ3RecoveryController::notifyOnUpdaterProgress()
{
    const auto state = m_updater->updateState();
    if (state == FirmwareUpdaterInterface::Uploading)
        updateProgressNotify(m_updater->updateProgress());
    if (m_updater->updateProgress() >= 1.0f
        && (state == FirmwareUpdaterInterface::Confirming || state == FirmwareUpdaterInterface::Success)
        && !m_uploader->isBootloaderUpdate())
        restartReturnTimer();
}

// Each call pushes the return out by a full ReturnToMenuMs from now.
void XJ3RecoveryController::restartReturnTimer()
{
    m_returnTimer.stop();
    m_returnTimer.start(ReturnToMenuMs);
}

// The other notices are closed before the success notice opens, so only one shows at a time. The
// flush signal is emitted only for a paired target ring.
void XJ3RecoveryController::updateSuccessNotify()
{
    m_failureNotification->close();
    m_progressNotification->close();
    m_successNotification->open();
    restartReturnTimer();
    if (m_ring && m_ring->isPaired())
        emit _p_flushUpdaterTime(true);
}

// Without a manager or progress support, no progress notice is shown, and the other notices stay
// as they are.
void XJ3RecoveryController::updateProgressNotify(float progress)
{
    SysNotify::NotificationManager *manager = SysNotify::NotificationManager::instance();
    if (!manager || !manager->progressSupported())
        return;
    m_failureNotification->close();
    m_successNotification->close();
    // The fraction is truncated, not rounded: 0.456 becomes 45%.
    const int percent = int(progress * 100);
    m_progressNotification->setTitle(tr("Updating ring: %1%").arg(percent));
    m_progressNotification->setDescription(tr("Updating Vaxon firmware, version %1").arg(firmwareVersion()));
    m_progressNotification->setProgress(100, percent, false);
    m_progressNotification->open();
}

// The return timer is left alone here; mirrorUpdaterState stops it on the same failure.
void XJ3RecoveryController::updateFailedNotify()
{
    m_progressNotification->close();
    m_successNotification->close();
    m_failureNotification->open();
    if (m_ring && m_ring->isPaired())
        emit _p_flushUpdaterTime(false);
}

// Called when the updater returns to Nothing, so no notice outlives a reset.
void XJ3RecoveryController::closeAllNotifications()
{
    m_failureNotification->close();
    m_successNotification->close();
    m_progressNotification->close();
}
