#pragma once

#include "controller.h"
#include "sysnotify/notificationobject.h"

#include <QList>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>

class BrowserSettings;
class DesktopAppSettingsController;
class PersistentAppStateStorage;
class QAction;
class QMenu;
class QSystemTrayIcon;

// The program's presence in the notification area: the tray icon with its
// menu, the notification shown when the main window is hidden, the way back
// to the window, the preferences dialog, and the chosen authenticator mode
// (persisted under "prefs.proxyMode").
class SystemTrayController : public Controller, public std::enable_shared_from_this<SystemTrayController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Uncreatable object")
    Q_PROPERTY(QAction *quitAction READ quitAction CONSTANT)
    Q_PROPERTY(ProxyMode proxyMode READ proxyMode WRITE setProxyMode RESET resetProxyMode NOTIFY proxyModeChanged)
public:
    enum ProxyMode {
        None = 0,
        BrowserOverBle = 1,
        BrowserOverNfc = 2,
        HidOverBle = 3,
        HidOverNfc = 4,
        BrowserOverFIDO = 5,
        HidOverFIDO = 6,
    };
    Q_ENUM(ProxyMode)

    SystemTrayController(Status &status, vaxon::Ring &ring, App &app, Brain &brain,
                         std::shared_ptr<BrowserSettings> browserSettings);
    ~SystemTrayController() override;

    ProxyMode proxyMode() const { return m_proxyMode; }
    void setProxyMode(ProxyMode mode);
    void resetProxyMode();
    QList<ProxyMode> availableProxyModes() const;
    static QString proxyModeName(ProxyMode mode);

    // The preferences dialog, built on the first call.
    DesktopAppSettingsController *appSettingsDialog();

    // Delay between hiding the main window and the "running in background"
    // notification.
    static constexpr int MinimizedNotificationDelayMs = 1000;

    // Start-up hands over the root window once it has loaded.
    void setAppWindow(QWindow *window);
    QWindow *appWindow() const { return m_appWindow.data(); }

    QAction *quitAction() const { return m_quitAction; }
    QAction *showAction() const { return m_showAction; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon.get(); }
    SysNotify::NotificationObject &minimizedNotification() { return m_minimizedNotification; }

public slots:
    void activateAppWindow();
    void appWindowVisChanged(int visibility);
    void showLoggerWindow();
    void showAppSettings();

signals:
    void proxyModeChanged();

private:
    void onTrayActivated(int reason);

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    QPointer<QWindow> m_appWindow;
    SysNotify::NotificationObject m_minimizedNotification;
    SysNotify::NotificationButtons m_minimizedButtons{QStringLiteral("minimized_noti_btns")};
    QAction *m_showAction = nullptr;
    QAction *m_quitAction = nullptr;
    bool m_quitting = false;
    std::shared_ptr<PersistentAppStateStorage> m_store;
    std::shared_ptr<BrowserSettings> m_browserSettings;
    ProxyMode m_proxyMode = BrowserOverBle;
    std::unique_ptr<DesktopAppSettingsController> m_appSettings;
};
