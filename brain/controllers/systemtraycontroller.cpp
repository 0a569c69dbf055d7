#include "controllers/systemtraycontroller.h"

#include "constants.h"
#include "controllers/desktopappsettingscontroller.h"
#include "persistentappstatestorage.h"

SystemTrayController::SystemTrayController(Status &status, vaxon::Ring &ring, App &app, Brain &brain,
                                           std::shared_ptr<BrowserSettings> browserSettings)
    : Controller(Constants::ControllerIdInternal::SysTray, status, ring, app, brain)
    , m_store(PersistentAppStateStorage::instance())
    , m_browserSettings(std::move(browserSettings))
{
    const int stored =
        m_store->queryVariant(Constants::StoreKeys::ProxyMode, Constants::StoreDefaults::ProxyMode).toInt();
    m_proxyMode = (stored < None || stored > HidOverFIDO) ? BrowserOverBle : ProxyMode(stored);
    m_appSettings = std::make_unique<DesktopAppSettingsController>(m_browserSettings, this);
}

SystemTrayController::~SystemTrayController() = default;

void SystemTrayController::setProxyMode(ProxyMode mode)
{
    if (mode == m_proxyMode)
        return;
    m_proxyMode = mode;
    m_store->saveVariant(Constants::StoreKeys::ProxyMode, int(mode));
    emit proxyModeChanged();
}

void SystemTrayController::resetProxyMode()
{
    setProxyMode(BrowserOverBle);
}

QList<SystemTrayController::ProxyMode> SystemTrayController::availableProxyModes() const
{
    // NFC and HID modes are not offered on this platform.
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
    default: return tr("None");
    }
}

void SystemTrayController::showAppSettings()
{
    m_appSettings->open();
}
