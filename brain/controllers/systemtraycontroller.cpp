/*
 * Builds and runs the program's tray presence. The constructor reads the stored proxy mode and
 * quit-on-close choice, prepares the background notification, and creates the tray icon with its
 * Show and Quit menu. Once start-up passes the main window in through setAppWindow, hiding that
 * window schedules the notification. The Show action, a double click on the icon and the
 * notification's button all bring the window back through activateAppWindow. setProxyMode keeps
 * the in-memory mode, the store and proxyModeChanged in step.
 */
#include "controllers/systemtraycontroller.h"

#include "constants.h"
#include "controllers/desktopappsettingscontroller.h"
#include "desktop/hidbackend.h"
#include "logging.h"
#include "persistentappstatestorage.h"
#include "sysnotify/notificationmanager.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
// Shared by the tray icon and the background notification.
const QString AppIcon = QStringLiteral(":/resources/app_icon_29.png");
}

SystemTrayController::SystemTrayController(Status &status, vaxon::Ring &ring, App &app, Brain &brain,
                                           std::shared_ptr<BrowserSettings> browserSettings)
    : Controller(Constants::ControllerIdInternal::SysTray, status, ring, app, brain)
    , m_store(PersistentAppStateStorage::instance())
    , m_browserSettings(std::move(browserSettings))
{
    // Stored values outside None..HidOverFIDO, such as 9 or -1, fall back to BrowserOverBle.
    // Anything in range, including None, is kept as it is.
    const int stored =
        m_store->queryVariant(Constants::StoreKeys::ProxyMode, Constants::StoreDefaults::ProxyMode).toInt();
    m_proxyMode = (stored < None || stored > HidOverFIDO) ? BrowserOverBle : ProxyMode(stored);

    // Labels and action ids are parallel lists, so the first label goes with the first id.
    m_minimizedButtons.setButtonList({tr("Bring back")});
    m_minimizedButtons.setButtonActions({QStringLiteral("bring-back")});

    m_minimizedNotification.setNotificationId(QStringLiteral("minimized_noti"));
    m_minimizedNotification.setTitle(tr("Vaxon"));
    m_minimizedNotification.setDescription(tr("Application is running in background"));
    m_minimizedNotification.setCustomIcon(QImage(AppIcon));
    m_minimizedNotification.setButtons(m_minimizedButtons);
    // The action id is ignored, so every button on this notification leads to the same action.
    m_minimizedNotification.setActionCallback([this](const QString &) {
        SPDLOG_INFO("Try activating from notification");
        activateAppWindow();
    });

    m_trayIcon = std::make_unique<QSystemTrayIcon>(QIcon(AppIcon));
    m_trayIcon->setToolTip(tr("Vaxon Application"));

    // The menu is owned here through unique_ptr, because a QSystemTrayIcon does not take ownership
    // of its context menu.
    m_menu = std::make_unique<QMenu>();
    m_showAction = m_menu->addAction(tr("&Show"));
    connect(m_showAction, &QAction::triggered, this, &SystemTrayController::activateAppWindow);
    m_quitAction = m_menu->addAction(tr("Quit"));
    connect(m_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit);

    m_trayIcon->setContextMenu(m_menu.get());
    m_trayIcon->setVisible(true);
    SysNotify::setTrayIcon(m_trayIcon.get());

    // The stored quit-on-close choice applies from the start. The preferences
    // dialog that changes it is a Widgets window opened only on request
    // (showAppSettings): it is built when it is first asked for, not at every
    // start.
    QGuiApplication::setQuitOnLastWindowClosed(
        m_store->queryVariant(Constants::StoreKeys::QuitOnClose, Constants::StoreDefaults::QuitOnClose).toBool());

    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onTrayActivated(int(reason)); });
    // A window hidden while the application shuts down is not "running in the
    // background".
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });
}

// Destroys the tray icon first. Otherwise the notification objects and the settings dialog,
// declared after it, would be destroyed ahead of it.
SystemTrayController::~SystemTrayController()
{
    m_trayIcon.reset();
}

// Drops only this controller's connection to the previous window's visibilityChanged; passing null
// just detaches. The QPointer turns null by itself if the window is destroyed.
void SystemTrayController::setAppWindow(QWindow *window)
{
    if (m_appWindow)
        disconnect(m_appWindow, &QWindow::visibilityChanged, this, nullptr);
    m_appWindow = window;
    if (window) {
        connect(window, &QWindow::visibilityChanged, this,
                [this](QWindow::Visibility visibility) { appWindowVisChanged(int(visibility)); });
    }
}

// Shows a hidden window and raises a visible one. Does nothing before setAppWindow or after the
// window is gone.
void SystemTrayController::activateAppWindow()
{
    if (!m_appWindow)
        return;
    if (!m_appWindow->isVisible())
        m_appWindow->setVisible(true);
    else
        m_appWindow->raise();
}

void SystemTrayController::appWindowVisChanged(int visibility)
{
    // Only Hidden counts; Minimized and the other visibilities do not. Hiding during shutdown is
    // skipped through m_quitting, which is set on aboutToQuit, and through closingDown.
    if (visibility != QWindow::Hidden || m_quitting || QCoreApplication::closingDown())
        return;
    // Fires after MinimizedNotificationDelayMs, which is 1000 ms. The timer is tied to this
    // object, so it does not fire after the controller is destroyed.
    QTimer::singleShot(MinimizedNotificationDelayMs, this, [this] { m_minimizedNotification.open(); });
}

void SystemTrayController::showLoggerWindow()
{
}

// Only a double click reacts; other activation reasons are ignored.
void SystemTrayController::onTrayActivated(int reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        activateAppWindow();
}

void SystemTrayController::setProxyMode(ProxyMode mode)
{
    // Setting the current mode again stores nothing and emits no signal.
    if (mode == m_proxyMode)
        return;
    m_proxyMode = mode;
    try {
        m_store->saveVariant(Constants::StoreKeys::ProxyMode, int(mode));
    } catch (const std::exception &exception) {
        // The mode applies for this run; the next start uses the stored one.
        SPDLOG_ERROR("Caught exception: {} (proxy mode not stored)", exception.what());
    }
    // Emitted even when saving failed, because m_proxyMode has already changed.
    emit proxyModeChanged();
}

void SystemTrayController::resetProxyMode()
{
    setProxyMode(BrowserOverBle);
}

QList<SystemTrayController::ProxyMode> SystemTrayController::availableProxyModes() const
{
    // NFC modes are not offered on this platform; HID modes only where a
    // virtual HID authenticator can be created.
    if (HidBackend::isSupported())
        return {BrowserOverBle, HidOverBle, BrowserOverFIDO, HidOverFIDO};
    return {BrowserOverBle, BrowserOverFIDO};
}

QString SystemTrayController::proxyModeName(ProxyMode mode)
{
    switch (mode) {
    case BrowserOverBle: return tr("Passkey over Bluetooth");
    case BrowserOverNfc: return tr("Passkey over NFC");
    case HidOverBle: return tr("HID over Bluetooth");
    case HidOverNfc: return tr("HID over NFC");
    case BrowserOverFIDO: return tr("Browser over FIDO");
    case HidOverFIDO: return tr("HID over FIDO");
    // Covers None and any value outside the enum.
    default: return tr("None");
    }
}

DesktopAppSettingsController *SystemTrayController::appSettingsDialog()
{
    // Built on first use and kept for the controller's lifetime in m_appSettings.
    if (!m_appSettings)
        m_appSettings = std::make_unique<DesktopAppSettingsController>(m_browserSettings, this);
    return m_appSettings.get();
}

void SystemTrayController::showAppSettings()
{
    appSettingsDialog()->open();
}
