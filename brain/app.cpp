/*
 * Holds app-wide interface state: the pair state, the accepted terms and licence flags, and device
 * counts forwarded from a DeviceManager once one is set. Both flags are loaded from persistent
 * storage and saved again whenever they change.
 */
#include "app.h"
#include "devicemanager.h"

#include "logging.h"
#include "persistentappstatestorage.h"
#include "ring.h"
#include "webservice/dashboardpropertyprovider.h"

#include <QGuiApplication>
#include <QTimer>

namespace {
// Set by the constructor and cleared only by the destructor of that same object, so instance()
// returns the newest App still alive.
App *liveInstance = nullptr;
const QString tosAcceptedKey = QStringLiteral("prefs.tosAccepted");
const QString eulaAcceptedKey = QStringLiteral("prefs.eulaAccepted");
} // namespace

App::App(ScreenSaver &screenSaver)
    : m_screenSaver(screenSaver)
{
    // The ring model decides from the stored device keys (and logs why).
    setPairState(vaxon::Ring::intializeStoreAndCheckIfPaired() ? Paired : Unpaired);

    m_accountStore = DashboardPropertyProvider::instance();
    liveInstance = this;

    // State changes reach the application object asynchronously, on its thread.
    QTimer::singleShot(0, this, [this] {
        // Deferred until the event loop runs, and skipped when the application object is not a
        // QGuiApplication.
        if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            connect(application, &QGuiApplication::applicationStateChanged, this, &App::onApplicationStateChanged,
                    Qt::QueuedConnection);
    });

    auto storage = PersistentAppStateStorage::instance();
    // The stored value is read before the notifier is added, so loading it does not write it back.
    m_tosAccepted = storage->queryVariant(tosAcceptedKey, false).toBool();
    m_tosAcceptedNotifier = m_tosAccepted.addNotifier([this, storage] {
        storage->saveVariant(tosAcceptedKey, m_tosAccepted.value());
    });
    m_eulaAccepted = storage->queryVariant(eulaAcceptedKey, false).toBool();
    m_eulaAcceptedNotifier = m_eulaAccepted.addNotifier([this, storage] {
        storage->saveVariant(eulaAcceptedKey, m_eulaAccepted.value());
    });
}

App::~App()
{
    if (liveInstance == this)
        liveInstance = nullptr;
}

App *App::instance()
{
    return liveInstance;
}

void App::setPairState(PairState state)
{
    // Logged on every call, even when the state does not change; the signal fires only on a
    // change.
    SPDLOG_INFO("SETTING PAIR STATE {}", state);
    if (state == m_pairState)
        return;
    m_pairState = state;
    emit pairStateChanged(state);
}

QString App::uniqueId() const
{
    return m_accountStore->deviceUUID();
}

int App::pairedDeviceCount() const
{
    if (m_deviceManager)
        return m_deviceManager->deviceCount();
    // Without a manager, a paired app counts one device and an unpaired app none.
    return isPaired() ? 1 : 0;
}

bool App::hasMultipleDevices() const
{
    return m_deviceManager ? m_deviceManager->hasMultipleDevices() : false;
}

bool App::canAddDevice() const
{
    if (m_deviceManager)
        return m_deviceManager->canAddDevice();
    return m_pairState != Paired;
}

PairedDevicesModel *App::pairedDevicesModel() const
{
    return m_deviceManager ? m_deviceManager->pairedDevicesModel() : nullptr;
}

void App::setDeviceManager(DeviceManager *deviceManager)
{
    // Drops every connection from the old manager to this object before switching.
    if (m_deviceManager)
        disconnect(m_deviceManager, nullptr, this, nullptr);
    m_deviceManager = deviceManager;
    if (!deviceManager)
        return;
    // Count and active-device changes are re-announced as pairStateChanged with the unchanged
    // state, so listeners of that one signal hear of them too.
    const auto announce = [this] { emit pairStateChanged(m_pairState); };
    connect(deviceManager, &DeviceManager::deviceCountChanged, this, announce);
    connect(deviceManager, &DeviceManager::activeDeviceIndexChanged, this, announce);
}

App::ScreenSaverLock App::lockScreenSaver()
{
    return ScreenSaverLock(m_screenSaver);
}

void App::hideSystemSplash()
{
}

void App::onApplicationStateChanged(Qt::ApplicationState state)
{
    emit applicationStateChanged(state);
}
