/*
 * Runs the periodic background firmware check for the paired ring and shows the notifications
 * about updates. BackgroundFotaManager registers a background task. Each time the task starts,
 * bgTimerExpired asks for the ring's firmware metadata and then for the latest bundle on the
 * chosen channel, and bgMetaUpdateFinished compares the two. When the upgrade is approved, the
 * image is downloaded and bgImageLoadFinished stores the image, its metadata and an ignored flag
 * in one store transaction before announcing it. Pairing changes restart or tear down this cycle,
 * and failures fall back to UpdateRetryWait for a later run. FotaNotificationManager is reached
 * through a process-wide pointer and keeps its own state, so update, progress, success and failure
 * notices replace each other in a fixed order.
 */
#include "controllers/updateinfrastructure.h"

#include "app.h"
#include "brain.h"
#include "connectivitymanager.h"
#include "devicemanager.h"
#include "logging.h"
#include "persistentappstateinterface.h"
#include "ring.h"
#include "sysnotify/notificationenums.h"
#include "sysnotify/notificationobject.h"
#include "task/bgtask.h"
#include "task/bgtaskmanagergeneric.h"
#include "task/bgtaskrequest.h"
#include "tracecontext.h"
#include "webservice/fotametaloader.h"
#include "webservice/releaserequesters.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace {

// The state's name as Qt's debug stream writes it.
QString stateText(BackgroundFotaManager::State state)
{
    QString text;
    QDebug(&text).nospace().noquote() << state;
    return text;
}

// FOTA image record in the store: the image bytes under "m_firmwareImage"
// (null when empty); the read position is not kept.
nlohmann::json imageRecord(const FirmwareImage &image)
{
    nlohmann::json record = nlohmann::json::object();
    if (image.data.isEmpty()) {
        record["m_firmwareImage"] = nullptr;
    } else {
        // QByteArray holds char, so the bytes are reinterpreted as uint8_t and copied into a json
        // binary value. This keeps them as bytes rather than as an array of numbers.
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(image.data.constData());
        record["m_firmwareImage"] =
            nlohmann::json::binary(std::vector<std::uint8_t>(bytes, bytes + image.data.size()));
    }
    return record;
}

} // namespace

BackgroundFotaManager::BackgroundFotaManager(std::shared_ptr<PersistentAppStateInterface> store, App &app,
                                             vaxon::Ring &ring, Brain &brain)
    : m_app(app)
    , m_ring(ring)
    , m_brain(brain)
    , m_store(std::move(store))
{
    // Only App::Paired counts as paired; every other pair state takes the unpairing path.
    connect(&m_app, &App::pairStateChanged, this,
            [this](App::PairState state) { applicationPairingStateChanged(state == App::Paired); });
    // Parented to this manager, so it is deleted with it.
    m_task = new BgTask(this);
    connect(m_task, &BgTask::taskAboutToExpire, this, &BackgroundFotaManager::onTaskAboutToExpire);
    // Each start of the background task runs one check.
    connect(m_task, &BgTask::taskStarted, this, &BackgroundFotaManager::bgTimerExpired);

    BgTaskRequest request;
    request.setIdentifier(QString::fromLatin1(TaskIdentifier));
    request.setInitialDelay(1);
    request.setInterval(3600);
    request.setRequiresExternalPower(false);
    request.setRequiresNetwork(true);
    BgTaskManagerGeneric::instance()->registerTask(request, m_task);

    // When already paired at start-up, the default channel is selected and checking starts without
    // waiting for a pair-state change.
    if (m_app.pairState() == App::Paired) {
        m_channelName = QString::fromLatin1(DefaultChannel);
        submitTask();
        changeState(UpdateRetryWait);
    }
}

BackgroundFotaManager::~BackgroundFotaManager()
{
    // Pending requests are cancelled before the task is unregistered. The task manager may already
    // be gone at shutdown, hence the null check.
    cancelReplies();
    if (auto *manager = BgTaskManagerGeneric::instance())
        manager->unregisterTask(m_task);
}

void BackgroundFotaManager::cancelReplies()
{
    // std::exchange clears each member before cancel is called, so a reply is cancelled at most
    // once and the member never keeps a cancelled reply.
    for (auto *reply : {&m_metaReply, &m_bundleReply, &m_imageReply}) {
        if (auto held = std::exchange(*reply, nullptr))
            held->cancel();
    }
}

void BackgroundFotaManager::changeState(State state)
{
    // stateChanged is emitted only on an actual change.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void BackgroundFotaManager::submitTask()
{
    // Submits at most once. m_taskSubmitted is cleared only when pairing is lost and the task is
    // cancelled.
    if (m_taskSubmitted)
        return;
    BgTaskManagerGeneric::instance()->submit(m_task);
    m_taskSubmitted = true;
}

vaxon::Ring &BackgroundFotaManager::targetRing() const
{
    // Prefers the device manager's active device. Falls back to the ring given at construction
    // when there is no manager or no active device.
    DeviceManager *devices = m_app.deviceManager();
    vaxon::Ring *active = devices ? devices->activeDevice() : nullptr;
    return active ? *active : m_ring;
}

QString BackgroundFotaManager::updateTargetSerial() const
{
    return targetRing().serialNumber();
}

void BackgroundFotaManager::setChannelName(const QString &name)
{
    // Only records the name, which the next run uses. Any pairing change resets it to
    // DefaultChannel.
    if (name == m_channelName)
        return;
    SPDLOG_INFO("Setting channel name to {}", name);
    m_channelName = name;
}

void BackgroundFotaManager::applicationPairingStateChanged(bool paired)
{
    VAXON_TRACE_SCOPE();
    if (paired) {
        // Becoming paired only acts when coming from Unpaired. A repeated signal while checking or
        // waiting changes nothing.
        if (m_state != Unpaired)
            return;
        SPDLOG_INFO("Application became paired. Start FW update check");
        m_channelName = QString::fromLatin1(DefaultChannel);
        // The state is set before submission, so a run that starts at once sees UpdateRetryWait
        // rather than Unpaired, which bgTimerExpired rejects.
        changeState(UpdateRetryWait);
        submitTask();
        return;
    }
    // Losing pairing discards the pending version, the cached image, its metadata and the ignored
    // flag. This happens once, since later signals in Unpaired skip it.
    if (m_state != Unpaired) {
        SPDLOG_INFO("Application became unpaired. Discard everything");
        m_firmwareUpdateVersion.clear();
        deleteCachedFirmware();
        m_channelName = QString::fromLatin1(DefaultChannel);
        changeState(Unpaired);
        m_task->setTaskCompleted(true);
    }
    // The task is cancelled whenever it was submitted, even if the state was already Unpaired.
    if (m_taskSubmitted) {
        BgTaskManagerGeneric::instance()->cancelTask(QString::fromLatin1(TaskIdentifier));
        m_taskSubmitted = false;
    }
}

void BackgroundFotaManager::deleteCachedFirmware()
{
    // The three keys are removed inside one transaction.
    m_store->runInTransaction([this] {
        m_store->removeKey(QString::fromLatin1(ImageKey));
        m_store->removeKey(QString::fromLatin1(ImageMetaKey));
        m_store->removeKey(QString::fromLatin1(IgnoredKey));
    });
}

void BackgroundFotaManager::bgTimerExpired()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("In state {}", stateText(m_state));
    // Unpaired and UpdateDisabled reject the run and complete the task with false.
    if (m_state == Unpaired || m_state == UpdateDisabled) {
        SPDLOG_WARN("Timer called while not waiting ?");
        m_task->setTaskCompleted(false);
        return;
    }
    ConnectivityManager *connectivity = ConnectivityManager::instance();
    // A missing ConnectivityManager counts as no network, and a metered network is refused as
    // well.
    const bool usableNetwork = connectivity && connectivity->networkAvailable() && !connectivity->networkMetered();
    if (m_channelName.isEmpty() || !usableNetwork) {
        SPDLOG_INFO("No channel selected or we should not use internet");
        m_task->setTaskCompleted(false);
        return;
    }
    changeState(CheckingForUpdate);
    // Results of a previous run are dropped, so bgMetaUpdateFinished cannot combine a new answer
    // with an old one.
    m_downloadedImage.reset();
    m_ringMeta.reset();
    m_serverMeta.reset();

    vaxon::Ring &ring = targetRing();
    const QByteArray revision = ring.firmwareRevision();
    if (revision.isEmpty()) {
        SPDLOG_WARN("bgTimerExpired: active ring has no firmware revision, skipping update check");
        m_task->setTaskCompleted(false);
        return;
    }
    // Replies may arrive after this manager is deleted, so each callback checks the QPointer
    // before touching it.
    QPointer<BackgroundFotaManager> guard(this);
    m_metaReply = ReleaseRequesters::instance()->requestFirmwareMeta(
        vaxon::SemanticVersion(revision), FotaMetaLoader::firmwareModelText(ring.xjVersion()),
        [guard](ReleaseRequesters::FirmwareMetaResult result) {
            VAXON_TRACE_SCOPE();
            if (!guard)
                return;
            BackgroundFotaManager &self = *guard;
            if (const Error *error = std::get_if<Error>(&result)) {
                SPDLOG_ERROR("Could not fetch metadata. Defer because of {}", error->toString());
                self.changeState(UpdateRetryWait);
                self.m_task->setTaskCompleted(false);
                return;
            }
            SPDLOG_INFO("Force firmware meta load");
            // The error case has already returned, so the variant holds FirmwareMeta here. The
            // bundle request starts only after the ring's metadata has arrived.
            self.m_ringMeta = std::get<FirmwareMeta>(result);
            self.m_bundleReply = ReleaseRequesters::instance()->queryLatestFirmwareBundle(
                self.m_channelName, FotaMetaLoader::firmwareModelText(self.targetRing().xjVersion()),
                [guard](ReleaseRequesters::BundleResult bundle) {
                    VAXON_TRACE_SCOPE();
                    if (!guard)
                        return;
                    if (const Error *error = std::get_if<Error>(&bundle)) {
                        SPDLOG_ERROR("Could not fetch bundle metadata. Defer because of {}", error->toString());
                        guard->changeState(UpdateRetryWait);
                        guard->m_task->setTaskCompleted(false);
                        return;
                    }
                    // Only the bundle's meta is kept, and bgMetaUpdateFinished then compares it
                    // with m_ringMeta.
                    guard->m_serverMeta = std::get<LatestFirmwareBundle>(bundle).meta;
                    guard->bgMetaUpdateFinished();
                },
                FirmwareType);
        },
        FirmwareType);
}

void BackgroundFotaManager::bgMetaUpdateFinished()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("In state {}", stateText(m_state));
    // Both metadata values must be present; otherwise it returns without changing state.
    if (!m_ringMeta || !m_serverMeta)
        return;
    SPDLOG_INFO("Firmware version from server: {}", *m_serverMeta);
    SPDLOG_INFO("Firmware version from ring: {}", *m_ringMeta);
    // Only Approved downloads the image, and it returns early. NotNewer, ProtocolTooNew and
    // IncompatibleFingerprint all break out to UpdateRetryWait with the task completed as true.
    switch (m_ringMeta->checkUpgradeabilityTo(*m_serverMeta)) {
    case FirmwareMeta::UpgradeCheck::NotNewer:
        SPDLOG_INFO("Firmware is not newer");
        break;
    case FirmwareMeta::UpgradeCheck::ProtocolTooNew:
        SPDLOG_INFO("Firmware protocol is too new. Skip");
        break;
    case FirmwareMeta::UpgradeCheck::IncompatibleFingerprint:
        SPDLOG_INFO("Firmware is incompatible FP");
        break;
    case FirmwareMeta::UpgradeCheck::Approved: {
        QPointer<BackgroundFotaManager> guard(this);
        m_imageReply = ReleaseRequesters::instance()->requestFirmware(
            {FirmwareType, m_serverMeta->id()}, [guard](ReleaseRequesters::FirmwareImageResult result) {
                VAXON_TRACE_SCOPE();
                if (!guard)
                    return;
                // A failed download goes back to UpdateRetryWait and stores nothing.
                if (std::holds_alternative<Error>(result)) {
                    guard->changeState(UpdateRetryWait);
                    guard->m_task->setTaskCompleted(false);
                    return;
                }
                guard->m_downloadedImage = std::get<FirmwareImage>(std::move(result));
                guard->bgImageLoadFinished();
            });
        return;
    }
    }
    changeState(UpdateRetryWait);
    m_task->setTaskCompleted(true);
}

void BackgroundFotaManager::bgImageLoadFinished()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("In state {}", stateText(m_state));
    if (!m_downloadedImage || !m_serverMeta)
        return;
    SPDLOG_INFO("FOTA image downloaded: {}", *m_downloadedImage);
    // The image, its metadata and a cleared ignored flag are written in one transaction.
    m_store->runInTransaction([this] {
        m_store->saveCBor(QString::fromLatin1(ImageKey), imageRecord(*m_downloadedImage));
        m_store->saveCBor(QString::fromLatin1(ImageMetaKey), *m_serverMeta);
        m_store->saveVariant(QString::fromLatin1(IgnoredKey), false);
    });
    SPDLOG_INFO("Notify FWU to UI");
    // The server version's rawText becomes the text shown in the notification and is kept in
    // m_firmwareUpdateVersion.
    m_firmwareUpdateVersion = QString::fromUtf8(m_serverMeta->version().rawText);
    // Skipped when no FotaNotificationManager exists.
    if (FotaNotificationManager *notifications = FotaNotificationManager::instance()) {
        notifications->notifyUpdateAvailable(
            QCoreApplication::translate("BackgroundFotaManager", "Firmware update version %1 is available for your ring")
                .arg(m_firmwareUpdateVersion));
    }
    changeState(UpdateAvailable);
    m_task->setTaskCompleted(true);
}

void BackgroundFotaManager::onTaskAboutToExpire()
{
    // Drops the ring metadata and cancels pending replies, while m_serverMeta and any downloaded
    // image stay.
    m_ringMeta.reset();
    cancelReplies();
    // An Unpaired manager stays Unpaired.
    if (m_state != Unpaired)
        changeState(UpdateRetryWait);
    m_task->setTaskCompleted(true);
}

void BackgroundFotaManager::suspendBgUpdate()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("In state {}", stateText(m_state));
    // Works only from CheckingForUpdate, UpdateAvailable or UpdateRetryWait. From
    // CheckingForUpdate or UpdateAvailable, onTaskAboutToExpire first moves to UpdateRetryWait, so
    // stateChanged fires twice before UpdateDisabled.
    if (m_state != CheckingForUpdate && m_state != UpdateAvailable && m_state != UpdateRetryWait)
        return;
    onTaskAboutToExpire();
    FirmwareMeta recorded;
    // The ignored flag is set only when firmware metadata was stored earlier.
    if (m_store->loadCBor(QString::fromLatin1(ImageMetaKey), recorded))
        m_store->saveVariant(QString::fromLatin1(IgnoredKey), true);
    changeState(UpdateDisabled);
}

void BackgroundFotaManager::resumeBgUpdate()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("In state {}", stateText(m_state));
    // Resuming only leaves UpdateDisabled and does not submit the task again.
    if (m_state == UpdateDisabled)
        changeState(UpdateRetryWait);
}

// ---------------------------------------------------------------------------

namespace {

// Points at the most recently constructed manager. A destructor clears it only while it still
// points at that same object.
FotaNotificationManager *fotaNotificationInstance = nullptr;

} // namespace

FotaNotificationManager::FotaNotificationManager(App &app, Brain &brain, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_brain(brain)
    , m_failureNotification(std::make_unique<SysNotify::NotificationObject>())
    , m_updateNotification(std::make_unique<SysNotify::NotificationObject>())
    , m_mismatchNotification(std::make_unique<SysNotify::NotificationObject>())
{
    connect(&m_app, &App::pairStateChanged, this, [this](App::PairState state) { pairStateChanged(int(state)); });
    fotaNotificationInstance = this;
    // The initial state follows the app's pairing at construction.
    m_state = m_app.isPaired() ? Paired : Unpaired;
    m_failureNotification->setNotificationId(QStringLiteral("OTAFailure"));
    m_updateNotification->setNotificationId(QStringLiteral("OTA"));
    m_mismatchNotification->setNotificationId(QStringLiteral("OTAVersionMismatch"));
}

FotaNotificationManager::~FotaNotificationManager()
{
    if (fotaNotificationInstance == this)
        fotaNotificationInstance = nullptr;
}

FotaNotificationManager *FotaNotificationManager::instance()
{
    return fotaNotificationInstance;
}

void FotaNotificationManager::closeAll()
{
    m_failureNotification->close();
    m_updateNotification->close();
    m_mismatchNotification->close();
}

void FotaNotificationManager::setPairedOrUnpaired()
{
    m_state = m_app.isPaired() ? Paired : Unpaired;
}

// The argument is ignored; m_app.isPaired() decides. Becoming paired only moves Unpaired to
// Paired, so Updating or Failed are kept. Losing pairing closes all three notifications once.
void FotaNotificationManager::pairStateChanged(int)
{
    if (m_app.isPaired()) {
        if (m_state == Unpaired)
            m_state = Paired;
        return;
    }
    if (m_state != Unpaired) {
        m_state = Unpaired;
        closeAll();
    }
}

void FotaNotificationManager::notifyUpdateAvailable(const QString &description)
{
    // Ignored while Unpaired, Updating, Failed or Succeeded. A repeated call replaces the open
    // notice.
    if (m_state != Paired && m_state != UpdateAvailable)
        return;
    m_state = UpdateAvailable;
    closeAll();
    SysNotify::NotificationObject &notification = *m_updateNotification;
    notification.reset();
    notification.setTitle(tr("Update available"));
    notification.setDescription(description);
    notification.setCategory(SysNotify::NotificationEnums::Recommendation);
    notification.setVisibility(SysNotify::NotificationEnums::Public);
    notification.setPriority(SysNotify::NotificationEnums::Default);
    notification.open();
}

void FotaNotificationManager::notifyUpdateStarted()
{
    // Unconditional: it closes whatever is shown and enters Updating.
    m_state = Updating;
    closeAll();
}

void FotaNotificationManager::notifyUpdateProgress(const QString &title, const QString &description, int current,
                                                   int maximum)
{
    // Progress after a failure resumes Updating and closes the failure notice. In any state other
    // than Updating, progress is dropped.
    if (m_state == Failed) {
        m_state = Updating;
        closeAll();
    }
    if (m_state != Updating)
        return;
    SysNotify::NotificationObject &notification = *m_updateNotification;
    notification.reset();
    notification.setTitle(title);
    notification.setDescription(description);
    notification.setCategory(SysNotify::NotificationEnums::Progress);
    notification.setVisibility(SysNotify::NotificationEnums::Public);
    notification.setPriority(SysNotify::NotificationEnums::Default);
    // Maximum comes first, then current; for example, 30 of 100 becomes setProgress(100, 30,
    // false).
    notification.setProgress(maximum, current, false);
    notification.open();
}

void FotaNotificationManager::notifyUpdateSucceeded()
{
    // Accepted only from Updating. The success message reuses m_updateNotification.
    if (m_state != Updating)
        return;
    m_state = Succeeded;
    closeAll();
    SysNotify::NotificationObject &notification = *m_updateNotification;
    notification.reset();
    notification.setTitle(tr("Ring update succeeded"));
    notification.setDescription(tr("Successfully updated Vaxon firmware"));
    notification.setCategory(SysNotify::NotificationEnums::None);
    notification.setVisibility(SysNotify::NotificationEnums::Public);
    notification.setPriority(SysNotify::NotificationEnums::Default);
    notification.open();
}

void FotaNotificationManager::notifyUpdateFailed(const Error &error)
{
    // Unconditional. The failure notice is a separate object, so it is reset and reopened while
    // the other two are closed.
    m_state = Failed;
    m_updateNotification->close();
    m_mismatchNotification->close();
    SysNotify::NotificationObject &notification = *m_failureNotification;
    notification.reset();
    notification.setTitle(tr("Ring update failed"));
    notification.setDescription(error.text());
    notification.setCategory(SysNotify::NotificationEnums::Error);
    notification.setVisibility(SysNotify::NotificationEnums::Secret);
    notification.setPriority(SysNotify::NotificationEnums::High);
    notification.open();
}

void FotaNotificationManager::clearUpdateNotifications()
{
    // The update notification is closed only in Updating or Failed, so a success message shown in
    // Succeeded stays open. In all three states the state falls back to Paired or Unpaired
    // according to the app.
    if (m_state == Updating || m_state == Failed)
        m_updateNotification->close();
    if (m_state == Updating || m_state == Failed || m_state == Succeeded) {
        setPairedOrUnpaired();
        m_failureNotification->close();
        m_mismatchNotification->close();
    }
}
