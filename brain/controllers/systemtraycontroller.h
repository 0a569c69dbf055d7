#pragma once

#include "controller.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class BrowserSettings;
class DesktopAppSettingsController;
class PersistentAppStateStorage;

// The tray's controller: holds the chosen authenticator mode (persisted under
// "prefs.proxyMode") and the preferences dialog.
class SystemTrayController : public Controller, public std::enable_shared_from_this<SystemTrayController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Uncreatable object")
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

    DesktopAppSettingsController *appSettingsDialog() const { return m_appSettings.get(); }

public slots:
    void showAppSettings();

signals:
    void proxyModeChanged();

private:
    std::shared_ptr<PersistentAppStateStorage> m_store;
    std::shared_ptr<BrowserSettings> m_browserSettings;
    ProxyMode m_proxyMode = BrowserOverBle;
    std::unique_ptr<DesktopAppSettingsController> m_appSettings;
};
