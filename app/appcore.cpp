#include "appcore.h"

#include "advertisement.h"
#include "advertisementcache.h"
#include "app.h"
#include "applogger.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothscanner.h"
#include "credentialmanager.h"
#include "bluetooth/bluetoothstatemanager.h"
#include "brain.h"
#include "colorid.h"
#include "connectivitymanager.h"
#include "controllers/bugreportcontroller.h"
#include "controllers/bundleupdatecontroller.h"
#include "controllers/clipboardproxy.h"
#include "controllers/failurereportcontroller.h"
#include "controllers/fidocontroller.h"
#include "fidowiring.h"
#include "controllers/navigationcontroller.h"
#include "controllers/ringpaircontroller.h"
#include "controllers/updateinfrastructure.h"
#include "controllers/systemtraycontroller.h"
#include "browser/browserfidosource.h"
#include "browser/browserservicemanager.h"
#include "browser/browsersettings.h"
#include "crashdumpsink.h"
#include "devicemanager.h"
#include "dialogmanager.h"
#include "host/appscreensaver.h"
#include "task/bgtaskmanagergeneric.h"
#include "task/powermanager.h"
#include "devicecarewiring.h"
#include "error.h"
#include "exceptioncallback.h"
#include "imageprovider.h"
#include "logging.h"
#include "loggerinitializer.h"
#include "models/db_utils/storetrouble.h"
#include "persistentappstatestorage.h"
#include "ring.h"
#include "settings.h"
#include "status.h"
#include "sysnotify/notificationmanager.h"
#include "task/platformbatterymanager.h"
#include "tracecontext.h"
#include "typeregistration.h"
#include "vaxonappimpl.h"
#include "watchdog.h"
#include "webservicecontrollers.h"
#include "webservice/dashboardpropertyprovider.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>

AppCore::AppCore()
{
    VAXON_TRACE_SCOPE();
    // The Windows COM apartment has no counterpart here: nothing to initialise.
    qRegisterMetaType<Error>();
    qRegisterMetaType<Advertisement>();
    qRegisterMetaType<vaxon::Address>();
    // The process's start (processMain) makes the ring before anything is
    // read from disk; a core made without it (tests, tools) makes its own.
    if (!crashdumpStarted())
        crashdumpInit();

    Settings::init();
    ConnectivityManager::instance();
    PlatformBatteryManager::init();
    m_batteryManagerDestroy.stop = [] { PlatformBatteryManager::destroy(); };
    // The task manager owns its helpers.
    BgTaskManagerGeneric::instance()->setPlatformHelpers(new PowerManager);

    m_logger = std::make_shared<AppLogger>(DashboardPropertyProvider::instance());
    LoggerInitializer::setLogCallback(AppLogger::logCallback(m_logger));
    setTerminateCallback(&exceptionCallback);

    m_screenSaver = std::make_unique<AppScreenSaver>();
    AdvertisementCache::createInstance();
    m_advertisementCacheDestroy.stop = [] { AdvertisementCache::destroyInstance(); };
    BluetoothStateManager::init();
    m_bluetoothStateFinish.stop = [] { BluetoothStateManager::finish(); };
    m_app = std::make_unique<App>(*m_screenSaver);

    SysNotify::NotificationManager *notifications = SysNotify::NotificationManager::instance();
    m_store = PersistentAppStateStorage::instance();
    m_notifyPermissionKey = QString::fromLatin1(NotifyPermissionKey);
    if (m_store->queryVariant(m_notifyPermissionKey, false).toBool()) {
        SPDLOG_INFO("Notification permission already asked");
        notifications->setNotificationPermissionAsked(true);
    }
    m_notifyPermissionNotifier = notifications->bindableNotificationPermissionAsked().addNotifier(
        [this, notifications] {
            const bool asked = notifications->notificationPermissionAsked();
            SPDLOG_INFO("Notification permission asked notifier called - {}", asked);
            m_store->saveVariant(m_notifyPermissionKey, asked);
        });

    m_scanner = std::make_unique<BluetoothScanner>();
    m_channel = std::make_unique<BluetoothChannel>();

    SPDLOG_INFO("Starting app in main");

    m_deviceManager = std::make_unique<DeviceManager>(*m_app, *m_scanner, *m_channel);
    m_deviceManager->initializeFromStorage();
    m_app->setDeviceManager(m_deviceManager.get());
    // The registry has set the paired state from what it loaded.

    m_status = std::make_unique<Status>();
    // Stored data the user would lose unknowingly (a store that cannot keep
    // it, a paired device's record that no longer reads) is told once, in the
    // window's notice dialog; the notice goes out from the event loop, once
    // the pages are there.
    StoreTrouble *storeTrouble = StoreTrouble::instance();
    QObject::connect(storeTrouble, &StoreTrouble::notice, m_status.get(), &Status::setNotify);
    storeTrouble->listenerReady();
    m_ring = std::make_unique<vaxon::Ring>(*m_app, *m_scanner, *m_channel, 0);

    // The logger names the ring of this run in its uploads; the link stays
    // with that ring object even if another device becomes active later.
    vaxon::Ring *loggedRing = currentRing();
    m_logger->setSerialNumber(loggedRing->serialNumber());
    QObject::connect(loggedRing, &vaxon::Ring::serialNumberChanged, m_logger.get(),
                     [logger = std::weak_ptr<AppLogger>(m_logger)](const QString &serialNumber) {
                         if (auto alive = logger.lock())
                             alive->setSerialNumber(serialNumber);
                     },
                     Qt::QueuedConnection);
    if (m_app->isPaired())
        AdvertisementCache::instance()->setPairedDeviceName(loggedRing->name());

    m_watchdog = std::make_unique<vaxon::Watchdog>();
    m_brain = std::make_unique<Brain>(*m_status, *m_ring, *m_app, *m_watchdog);
    // Before the controllers: the update check and the updaters report through it.
    m_fotaNotifications = std::make_unique<FotaNotificationManager>(*m_app, *m_brain);
    m_imageProvider = std::make_unique<ImageProvider>();
    m_webServiceControllers = std::make_unique<WebServiceControllers>(*m_status, *m_ring, *m_app, *m_brain);

    m_navigationController = std::make_shared<NavigationController>(*m_status, *m_ring, *m_app, *m_brain);
    m_browserSettings = std::make_shared<BrowserSettings>(m_store);
    m_sysTrayController =
        std::make_shared<SystemTrayController>(*m_status, *m_ring, *m_app, *m_brain, m_browserSettings);
    m_failureReportController = std::make_shared<FailureReportController>(nullptr);
    createFidoProxy();
    m_deviceCare = std::make_unique<DeviceCareWiring>(*m_status, *m_ring, *m_app, *m_brain);
    // The update pages' controller; it also owns the hourly firmware check.
    m_bundleUpdateController =
        std::make_shared<BundleUpdateController>(m_store, *m_status, *m_ring, *m_app, *m_brain);
    m_bundleUpdateController->construct();
    m_ringPairController = std::make_shared<RingPairController>(*m_status, *m_ring, *m_app, *m_brain);
    // The user's bug reports.
    m_bugReportController = std::make_shared<BugReportController>(*m_status, *m_ring, *m_app, *m_brain);
    m_bugReportController->construct();
    // The passkey page's manager; its back ends find the ring themselves.
    m_credentialManager = std::make_unique<CredentialManager>(m_ring.get(), m_app.get(), m_scanner.get());

    registerTypesForPages();

    m_colorId = std::make_unique<Constants::ColorId>();
    m_clipboard = std::make_unique<ClipboardProxy>();
}

void AppCore::createFidoProxy()
{
    // The browser bridge: its manager exists before the controller, whose
    // browser source finds it; the source starts the channel when the tray's
    // mode selects the browser.
    m_browserServiceManager = std::make_unique<BrowserServiceManager>(m_browserSettings);
    m_fidoController = std::make_shared<FidoController>(*m_status, *m_ring, *m_app, *m_brain);
    m_fidoController->setBrowserSource(new BrowserFidoSource);
    wireFidoSourcesAndTransports(*m_fidoController, *m_app, *m_ring);
}

AppCore::~AppCore()
{
    // Reverse order of creation; the stop calls of the services run at their
    // place through the AtExit members.
    m_clipboard.reset();
    m_colorId.reset();
    m_credentialManager.reset();
    m_bugReportController.reset();
    m_ringPairController.reset();
    m_bundleUpdateController.reset();
    m_fidoController.reset();
    m_browserServiceManager.reset();
    m_deviceCare.reset();
    m_failureReportController.reset();
    m_sysTrayController.reset();
    m_browserSettings.reset();
    m_navigationController.reset();
    m_webServiceControllers.reset();
    m_imageProvider.reset();
    m_fotaNotifications.reset();
    m_brain.reset();
    m_watchdog.reset();
    m_ring.reset();
    m_status.reset();
    m_deviceManager.reset();
    m_channel.reset();
    m_scanner.reset();
    m_notifyPermissionNotifier.reset();
    // Every change of the run has been made: what the settings file refused
    // is tried once more while the log still takes what it says.
    m_store->storeBeforeExit();
    m_store.reset();
    m_app.reset();
    m_bluetoothStateFinish.run();
    m_advertisementCacheDestroy.run();
    m_screenSaver.reset();
    // The log files' owner goes here, on this thread, once no line is being
    // written to it.
    LoggerInitializer::setLogCallback({});
    m_logger.reset();
    m_batteryManagerDestroy.run();
}

vaxon::Ring *AppCore::currentRing() const
{
    if (vaxon::Ring *active = m_deviceManager ? m_deviceManager->activeDevice() : nullptr)
        return active;
    return m_ring.get();
}

std::unique_ptr<ImageProvider> AppCore::takeImageProvider()
{
    return std::move(m_imageProvider);
}

void AppCore::setRootContext(QQmlEngine &engine)
{
    QQmlContext *context = engine.rootContext();
    context->setContextProperty(QStringLiteral("status"), m_status.get());
    context->setContextProperty(QStringLiteral("ring"), currentRing());
    context->setContextProperty(QStringLiteral("brain"), m_brain.get());
    context->setContextProperty(QStringLiteral("app"), m_app.get());
    context->setContextProperty(QStringLiteral("deviceManager"), m_deviceManager.get());
    // "ring" always names a live ring: the active device, or the primary
    // ring when none is active.
    QObject::connect(m_deviceManager.get(), &DeviceManager::activeDeviceChanged, context,
                     [this, context] { context->setContextProperty(QStringLiteral("ring"), currentRing()); });
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    context->setContextProperty(QStringLiteral("ColorId"), m_colorId.get());
    m_webServiceControllers->setRootContext(*context);
    context->setContextProperty(QStringLiteral("clipboard"), m_clipboard.get());
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    context->setContextProperty(QStringLiteral("sysNotificationManager"),
                                SysNotify::NotificationManager::instance());
    context->setContextProperty(QStringLiteral("failureReportController"), m_failureReportController.get());
    m_deviceCare->publish(*context);
    context->setContextProperty(QStringLiteral("bluetoothStateManager"), BluetoothStateManager::instance());
    context->setContextProperty(QStringLiteral("bundleUpdateController"), m_bundleUpdateController.get());
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), true);
    context->setContextProperty(QStringLiteral("sysTrayController"), m_sysTrayController.get());
    QCoreApplication *application = QCoreApplication::instance();
    const bool ownApplication = application && application->metaObject() == &VaxonAppImpl::staticMetaObject;
    context->setContextProperty(QStringLiteral("vaxonAppImpl"), ownApplication ? application : nullptr);
    context->setContextProperty(QStringLiteral("navigationController"), m_navigationController.get());
    context->setContextProperty(QStringLiteral("ringPairController"), m_ringPairController.get());
    context->setContextProperty(QStringLiteral("bugReportController"), m_bugReportController.get());
    context->setContextProperty(QStringLiteral("credentialManager"), m_credentialManager.get());
}
