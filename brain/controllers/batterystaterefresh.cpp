/*
 * Decides, whenever an input changes, whether a Bluetooth advertisement scan for the paired ring
 * should run, and turns the event bits the ring advertises into one shared system notification.
 * The inputs are pair state, home screen, application state, the host's low-battery and low-power
 * flags, Bluetooth on/off, and background task start and expiry. Each of them ends in
 * evaluateScanCondition, which creates the Bluetooth monitor and scanner on first need and then
 * calls do_startScan or do_stopScan. Both of those do nothing when m_scanning already matches. A
 * periodic background task, kept submitted while paired, sets m_bgTaskActive so a scan may run in
 * the background for up to kBackgroundScanMs.
 */
#include "controllers/batterystaterefresh.h"

#include "advertisementcache.h"
#include "battery.h"
#include "bluetooth/backgroundbluetoothscan.h"
#include "bluetooth/bluetoothstatemonitor.h"
#include "logging.h"
#include "ring.h"
#include "sysnotify/notificationenums.h"
#include "sysnotify/notificationobject.h"
#include "task/bgtask.h"
#include "task/bgtaskmanagergeneric.h"
#include "task/bgtaskrequest.h"
#include "task/immediatebgtask.h"
#include "task/platformbatterymanager.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

const QString kBgTaskId = QStringLiteral("ring-bgscan");

SysNotify::NotificationObject *sharedNotification = nullptr;

QString trRefresh(const char *text)
{
    return QCoreApplication::translate("BatteryStateRefresh", text);
}

// The title and text of a notification for the event bits; both empty when
// nothing is going on.
std::pair<QString, QString> eventTexts(int bits)
{
    // Only the low three bits count. For example, a byte of 0x0A gives 0x0A & 7 = 2, which is
    // BatteryLow.
    switch (bits & BatteryStateRefresh::_Event_Mask) {
    case BatteryStateRefresh::ShuttingDown:
        return {trRefresh("Shutting down"), trRefresh("Ring is being powered off")};
    case BatteryStateRefresh::BatteryLow:
        return {trRefresh("Low battery"), trRefresh("Place ring on the charging stand")};
    case BatteryStateRefresh::ShuttingDownDueToLowBattery:
        return {trRefresh("Low battery"), trRefresh("Shutting down the ring because of low battery")};
    case BatteryStateRefresh::BadChargingCurrent:
        return {trRefresh("Problem with charging"), trRefresh("Make sure ring is placed correctly on the charger")};
    case BatteryStateRefresh::ShuttingDownDueToBadChargingCurrent:
        return {trRefresh("Problem with charging"),
                trRefresh("Shutting down. Make sure ring is placed correctly on the charger")};
    case BatteryStateRefresh::BatteryLowAndChargingCurrentBad:
    case BatteryStateRefresh::ShuttingDownAndBatteryLowAndChargingCurrentBad:
        return {trRefresh("Problem with charging"),
                trRefresh("Battery is low. Make sure ring is placed correctly on the charger")};
    // NothingGoingOn (0) lands here and gives two empty strings, which makes the caller close the
    // notification.
    default:
        return {};
    }
}

} // namespace

SysNotify::NotificationObject *BatteryStateRefresh::notification()
{
    return sharedNotification;
}

QBluetoothUuid BatteryStateRefresh::ringServiceUuid()
{
    static const QBluetoothUuid uuid(QStringLiteral("ad34b93b-4a63-4179-b109-af48bf101001"));
    return uuid;
}

BatteryStateRefresh::BatteryStateRefresh(QObject *parent)
    : QObject(parent)
{
    SPDLOG_INFO("BatteryStateRefresh constructed");
    App *app = App::instance();
    if (app) {
        connect(app, &App::pairStateChanged, this, &BatteryStateRefresh::pairStateChanged);
        connect(app, &App::homeScreenEntered, this, &BatteryStateRefresh::homeScreenEntered);
        connect(app, &App::homeScreenExited, this, &BatteryStateRefresh::homeScreenExited);
        connect(app, &App::applicationStateChanged, this, &BatteryStateRefresh::appStateChanged);
    }
    if (!sharedNotification) {
        // Shared by every instance and kept for the whole run.
        sharedNotification = new SysNotify::NotificationObject();
        sharedNotification->setNotificationId(QStringLiteral("BatteryUpdate"));
        sharedNotification->setCategory(SysNotify::NotificationEnums::Status);
        sharedNotification->setVisibility(SysNotify::NotificationEnums::Public);
        sharedNotification->setPriority(SysNotify::NotificationEnums::Default);
        sharedNotification->setOngoing(1);
    }
    m_immediateTask = new ImmediateBgTask(this);
    m_hostBattery = PlatformBatteryManager::instance();
    if (m_hostBattery) {
        // Queued, so the evaluation runs from the event loop after the host's flag has changed,
        // not inside its signal.
        connect(m_hostBattery.get(), &PlatformBatteryManager::lowPowerModeChanged, this,
                &BatteryStateRefresh::evaluateScanCondition, Qt::QueuedConnection);
        connect(m_hostBattery.get(), &PlatformBatteryManager::lowBatteryChanged, this,
                &BatteryStateRefresh::evaluateScanCondition, Qt::QueuedConnection);
    }
    // Without a GUI application the object starts as if the app were active, not suspended.
    const Qt::ApplicationState state = qGuiApp ? qGuiApp->applicationState() : Qt::ApplicationActive;
    m_appInForeground = state == Qt::ApplicationActive;
    m_appSuspended = state == Qt::ApplicationSuspended;

    m_deferredTimer.setParent(this);
    m_deferredTimer.setSingleShot(true);
    connect(&m_deferredTimer, &QTimer::timeout, this, &BatteryStateRefresh::evaluateScanCondition);
    // The first evaluation runs from the event loop about 1 ms after construction, not inside the
    // constructor.
    m_deferredTimer.start(1);

    m_bgScanTimer.setParent(this); // found by name
    m_bgScanTimer.setObjectName(QStringLiteral("BGScanTimeout"));
    m_bgScanTimer.setSingleShot(true);
    // A background run keeps scanning for at most 30000 ms before bgScanTimedOut ends it.
    m_bgScanTimer.setInterval(kBackgroundScanMs);
    connect(&m_bgScanTimer, &QTimer::timeout, this, &BatteryStateRefresh::bgScanTimedOut);

    m_bgTask = new BgTask(this);
    BgTaskRequest request;
    request.setIdentifier(kBgTaskId);
    request.setInitialDelay(1);
    request.setInterval(1800);
    request.setRequiresExternalPower(false);
    request.setRequiresNetwork(false);
    BgTaskManagerGeneric::instance()->registerTask(request, m_bgTask);
    connect(m_bgTask, &BgTask::taskStarted, this, &BatteryStateRefresh::bgScanStarted);
    connect(m_bgTask, &BgTask::taskAboutToExpire, this, &BatteryStateRefresh::bgScanExpired);
    // Submitted here only when already paired; otherwise pairStateChanged submits it once pairing
    // happens.
    if (app && app->isPaired()) {
        BgTaskManagerGeneric::instance()->submit(m_bgTask);
        m_bgTaskSubmitted = true;
    }
}

BatteryStateRefresh::~BatteryStateRefresh()
{
    // The task is cancelled only if it was submitted, but it is always unregistered.
    if (m_bgTaskSubmitted)
        BgTaskManagerGeneric::instance()->cancelTask(kBgTaskId);
    BgTaskManagerGeneric::instance()->unregisterTask(m_bgTask);
}

void BatteryStateRefresh::setRingDevice(vaxon::Ring *ring)
{
    // Setting the same ring again changes nothing and emits no ringChanged.
    if (m_ringDevice.data() == ring)
        return;
    // Any scan for the previous ring stops before the pointer changes.
    do_stopScan();
    m_ringDevice = ring;
    emit ringChanged();
    // A null ring is evaluated at once, which stops scanning; a new ring is evaluated later from
    // the event loop.
    if (!ring)
        evaluateScanCondition();
    else
        QMetaObject::invokeMethod(this, &BatteryStateRefresh::evaluateScanCondition, Qt::QueuedConnection);
}

void BatteryStateRefresh::homeScreenEntered()
{
    // Repeated enter signals are ignored, so each transition evaluates once.
    if (m_homeActive)
        return;
    m_homeActive = true;
    evaluateScanCondition();
}

void BatteryStateRefresh::homeScreenExited()
{
    if (!m_homeActive)
        return;
    m_homeActive = false;
    evaluateScanCondition();
}

void BatteryStateRefresh::bluetoothOnStateChanged()
{
    evaluateScanCondition();
}

void BatteryStateRefresh::appStateChanged(Qt::ApplicationState state)
{
    m_appInForeground = state == Qt::ApplicationActive;
    m_appSuspended = state == Qt::ApplicationSuspended;
    // Example: the app becomes inactive at 0 s; unless it returns, the timer fires at 10 s. With
    // m_appInForeground now false, the scan stops then unless the background task is running.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationInactive) {
        SPDLOG_INFO("Defer stop if needed");
        // An already running timer is not restarted, so the 10 s counts from the first hide.
        if (!m_deferredTimer.isActive())
            m_deferredTimer.start(kDeferredStopMs);
        return;
    }
    // Active or suspended: any pending deferred evaluation is dropped and the scan state is
    // settled now.
    m_deferredTimer.stop();
    evaluateScanCondition();
}

void BatteryStateRefresh::pairStateChanged(App::PairState state)
{
    if (state == App::Paired) {
        // The flag keeps the task from being submitted twice across repeated Paired signals.
        if (!m_bgTaskSubmitted) {
            BgTaskManagerGeneric::instance()->submit(m_bgTask);
            m_bgTaskSubmitted = true;
        }
        evaluateScanCondition();
        return;
    }
    // Leaving the paired state closes the notification and ends any background run. The evaluation
    // that follows stops the scan because paired is now false.
    sharedNotification->close();
    m_bgTaskActive = false;
    m_bgScanTimer.stop();
    evaluateScanCondition();
    if (m_bgTaskSubmitted) {
        BgTaskManagerGeneric::instance()->cancelTask(kBgTaskId);
        m_bgTaskSubmitted = false;
    }
}

bool BatteryStateRefresh::askPermission()
{
    // This platform has no scan permission to ask for: it is always granted.
    if (!m_permission)
        m_permission = true;
    return *m_permission;
}

void BatteryStateRefresh::evaluateScanCondition()
{
    // Clearing a refused permission lets the lines below ask again on every evaluation.
    if (!m_permission)
        askPermission();
    App *app = App::instance();
    const bool paired = app && app->isPaired();
    const bool bluetoothOn = m_powerMonitor && m_powerMonitor->isBluetoothOn();
    const bool lowBattery = m_hostBattery && m_hostBattery->lowBattery();
    const bool lowPowerMode = m_hostBattery && m_hostBattery->lowPowerMode();
    SPDLOG_INFO("Evaluating scan condition: ring={}, paired={}, bluetoothOn={}, homeActive={}, appInFg={}, "
                "appIsSuspended={}, lowBattery={}, lowPowerMode={}, hasPermission={}",
                static_cast<const void *>(m_ringDevice.data()), paired, bluetoothOn, m_homeActive,
                m_appInForeground, m_appSuspended, lowBattery, lowPowerMode, m_permission.value_or(false));
    if (m_permission && !*m_permission)
        m_permission.reset();

    // Created once and kept; a refused permission returns before creation, so a later evaluation
    // tries again.
    if (!m_powerMonitor) {
        if (!askPermission())
            return;
        m_powerMonitor = BluetoothStateMonitor::create(this);
        connect(m_powerMonitor, &BluetoothStateMonitor::bluetoothOnStateChanged, this,
                &BatteryStateRefresh::bluetoothOnStateChanged, Qt::QueuedConnection);
        m_powerMonitor->startMonitoring();
    }
    if (!m_scanner) {
        if (!askPermission())
            return;
        m_scanner = BackgroundBluetoothScan::create(this);
        // Each advertisement goes both to this object and to the shared advertisement cache.
        connect(m_scanner, &BackgroundBluetoothScan::advertisementFound, this,
                &BatteryStateRefresh::advetisementReceived);
        if (AdvertisementCache *cache = AdvertisementCache::instance())
            connect(m_scanner, &BackgroundBluetoothScan::advertisementFound, cache,
                    &AdvertisementCache::advertisementUpdated);
    }

    const bool on = m_powerMonitor->isBluetoothOn();
    // Example: with a ring, pairing, Bluetooth on and home shown, the scan runs in the foreground.
    // In the background it runs only while the background task is active and the host is neither
    // on low battery nor in low-power mode. When suspended, it also needs the background task.
    bool run = m_ringDevice && paired && on && m_homeActive;
    if (run && (lowBattery || lowPowerMode) && !m_appInForeground) {
        SPDLOG_WARN("Battery is low. Can't scan");
        run = false;
    }
    if (run && !(lowBattery || lowPowerMode) && !m_appInForeground && !m_bgTaskActive) {
        SPDLOG_INFO("No active users are we're in BG");
        run = false;
    }
    if (run && m_appSuspended && !m_bgTaskActive) {
        SPDLOG_INFO("BG task not active and we're suspended");
        run = false;
    }
    if (run && !m_permission.value_or(false)) {
        SPDLOG_ERROR("We don't have permissions to scan");
        run = false;
    }
    if (run)
        do_startScan();
    else
        do_stopScan();
}

void BatteryStateRefresh::do_startScan()
{
    // Starting twice is a no-op, so the immediate task is begun only once per scan.
    if (m_scanning)
        return;
    SPDLOG_INFO("Issue start scan");
    m_deferredTimer.stop();
    m_immediateTask->beginTask();
    // m_ringDevice is non-null here, because evaluateScanCondition starts a scan only with a ring
    // set.
    m_scanner->startScan(m_ringDevice->bondAddress().name(), ringServiceUuid());
    m_scanning = true;
}

void BatteryStateRefresh::do_stopScan()
{
    if (!m_scanning)
        return;
    SPDLOG_INFO("Issue stop scan");
    m_deferredTimer.stop();
    m_scanner->stopScan([] {});
    m_immediateTask->endTask();
    m_bgScanTimer.stop();
    // Stopping during a background run tells the task manager the run is done.
    if (m_bgTaskActive)
        m_bgTask->setTaskCompleted(true);
    m_scanning = false;
}

void BatteryStateRefresh::reportTaskCompleted()
{
    m_bgTask->setTaskCompleted(true);
}

void BatteryStateRefresh::advetisementReceived(Advertisement advertisement)
{
    // Ignores advertisements arriving while not scanning, without a ring, of an invalid type or in
    // recovery mode.
    if (!m_scanning || !m_ringDevice || !Advertisement::isValidType(advertisement.type())
        || advertisement.isRecoveryMode())
        return;
    if (!m_ringDevice->bondAddress().isSameAddress(advertisement.getAddress()))
        return;
    // The battery receives every matching advertisement, older ones included. The staleness check
    // below guards only the notification.
    m_ringDevice->battery()->advertisementReceived(advertisement);
    // An advertisement not newer than the last accepted one leaves the notification alone.
    if (m_lastAdvertisement.timestamp().isValid() && advertisement.timestamp() <= m_lastAdvertisement.timestamp()) {
        SPDLOG_WARN("Old advertisement received");
        return;
    }
    const QByteArray data = advertisement.manufacturerData();
    if (data.size() < 2) {
        SPDLOG_ERROR("No MFG data found");
        return;
    }
    m_lastAdvertisement = advertisement;
    const quint8 eventByte = quint8(data.at(0));
    // The whole byte is compared, so a change only in the upper bits still re-reads the event. The
    // initial 0 means a first NothingGoingOn byte does nothing.
    if (eventByte == m_lastEventByte)
        return;
    m_lastEventByte = eventByte;
    const auto [title, text] = eventTexts(eventByte);
    if (title.isEmpty() && text.isEmpty()) {
        sharedNotification->close();
        return;
    }
    sharedNotification->setTitle(title);
    sharedNotification->setDescription(text);
    sharedNotification->open();
}

void BatteryStateRefresh::bgScanStarted()
{
    m_bgTaskActive = true;
    evaluateScanCondition();
    // m_scanning shows whether the evaluation just above started a scan for this background run.
    if (m_scanning) {
        SPDLOG_INFO("Scan was started");
        m_bgScanTimer.start();
    } else {
        SPDLOG_INFO("Scan was not started");
        reportTaskCompleted();
        // Nothing runs for this start, so the task is reported complete at once and the flag
        // cleared again.
        m_bgTaskActive = false;
    }
}

void BatteryStateRefresh::bgScanTimedOut()
{
    // A timeout after the run already ended by expiry or unpairing is ignored.
    if (!m_bgTaskActive)
        return;
    SPDLOG_INFO("Background scan timer expired");
    m_bgTaskActive = false;
    evaluateScanCondition();
    // The flag was cleared before evaluating, so do_stopScan did not report completion; it is
    // reported here instead.
    reportTaskCompleted();
}

void BatteryStateRefresh::bgScanExpired()
{
    SPDLOG_INFO("BG scan expired");
    m_bgTaskActive = false;
    m_bgScanTimer.stop();
    evaluateScanCondition();
    reportTaskCompleted();
}
