#pragma once

// Every process-wide service, device object and controller of one run, made
// in start-up order by the constructor and destroyed in the reverse order by
// the destructor. app_main keeps one on its stack; the tests of the pages
// build the same set to fill a real root context.

#include <QPropertyNotifier>

#include <functional>
#include <utility>
#include <memory>
#include <optional>

class App;
class BundleUpdateController;
class AppLogger;
class AppScreenSaver;
class Brain;
class CredentialManager;
class BluetoothChannel;
class BluetoothScanner;
class BrowserServiceManager;
class BrowserSettings;
class ClipboardProxy;
class DeviceCareWiring;
class DeviceManager;
class FailureReportController;
class FidoController;
class FotaNotificationManager;
class ImageProvider;
class NavigationController;
class PersistentAppStateStorage;
class RingPairController;
class BugReportController;
class QQmlEngine;
class Status;
class SystemTrayController;
class WebServiceControllers;
namespace Constants {
class ColorId;
}
namespace vaxon {
class Ring;
class Watchdog;
} // namespace vaxon

class AppCore
{
public:
    AppCore();
    ~AppCore();
    AppCore(const AppCore &) = delete;
    AppCore &operator=(const AppCore &) = delete;

    // Sets the root-context objects on the engine and keeps "ring" on the
    // active device.
    void setRootContext(QQmlEngine &engine);

    // The ring the pages see as "ring": the active device, else the primary ring.
    vaxon::Ring *currentRing() const;

    // Handed to the engine by app_main (the engine then owns it).
    std::unique_ptr<ImageProvider> takeImageProvider();

    App &app() const { return *m_app; }
    DeviceManager &deviceManager() const { return *m_deviceManager; }
    Status &status() const { return *m_status; }
    vaxon::Ring &primaryRing() const { return *m_ring; }
    Brain &brain() const { return *m_brain; }
    SystemTrayController &sysTrayController() const { return *m_sysTrayController; }
    WebServiceControllers &webServiceControllers() const { return *m_webServiceControllers; }
    FailureReportController &failureReportController() const { return *m_failureReportController; }
    FidoController &fidoController() const { return *m_fidoController; }
    RingPairController &ringPairController() const { return *m_ringPairController; }
    BugReportController &bugReportController() const { return *m_bugReportController; }
    CredentialManager &credentialManager() const { return *m_credentialManager; }
    std::shared_ptr<AppLogger> logger() const { return m_logger; }

    // The store key of the notification permission flag.
    static constexpr const char *NotifyPermissionKey = "os.notify_perm";

private:
    // The FIDO proxy: created after the tray, whose proxy mode it follows.
    void createFidoProxy();

    // Runs a stop call of a service with an explicit life cycle at its place
    // in the reverse order.
    struct AtExit
    {
        std::function<void()> stop;
        ~AtExit() { run(); }
        void run()
        {
            if (auto call = std::exchange(stop, nullptr))
                call();
        }
    };

    AtExit m_batteryManagerDestroy;
    std::shared_ptr<AppLogger> m_logger;
    std::unique_ptr<AppScreenSaver> m_screenSaver;
    AtExit m_advertisementCacheDestroy;
    AtExit m_bluetoothStateFinish;
    std::unique_ptr<App> m_app;
    std::shared_ptr<PersistentAppStateStorage> m_store;
    QString m_notifyPermissionKey;
    std::optional<QPropertyNotifier> m_notifyPermissionNotifier;
    std::unique_ptr<BluetoothScanner> m_scanner;
    std::unique_ptr<BluetoothChannel> m_channel;
    std::unique_ptr<DeviceManager> m_deviceManager;
    std::unique_ptr<Status> m_status;
    std::unique_ptr<vaxon::Ring> m_ring;
    std::unique_ptr<vaxon::Watchdog> m_watchdog;
    std::unique_ptr<Brain> m_brain;
    std::unique_ptr<FotaNotificationManager> m_fotaNotifications;
    std::unique_ptr<ImageProvider> m_imageProvider;
    std::unique_ptr<WebServiceControllers> m_webServiceControllers;
    std::shared_ptr<NavigationController> m_navigationController;
    std::shared_ptr<BrowserSettings> m_browserSettings;
    std::unique_ptr<BrowserServiceManager> m_browserServiceManager;
    std::shared_ptr<SystemTrayController> m_sysTrayController;
    std::shared_ptr<FailureReportController> m_failureReportController;
    std::shared_ptr<FidoController> m_fidoController;
    std::unique_ptr<DeviceCareWiring> m_deviceCare;
    std::shared_ptr<BundleUpdateController> m_bundleUpdateController;
    std::shared_ptr<RingPairController> m_ringPairController;
    std::shared_ptr<BugReportController> m_bugReportController;
    std::unique_ptr<CredentialManager> m_credentialManager;
    std::unique_ptr<Constants::ColorId> m_colorId;
    std::unique_ptr<ClipboardProxy> m_clipboard;
};
