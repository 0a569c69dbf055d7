#include "app.h"

#include "logging.h"
#include "persistentappstatestorage.h"
#include "webservice/dashboardpropertyprovider.h"

#include <QGuiApplication>
#include <QTimer>

namespace {
App *liveInstance = nullptr;
const QString tosAcceptedKey = QStringLiteral("prefs.tosAccepted");
const QString eulaAcceptedKey = QStringLiteral("prefs.eulaAccepted");
} // namespace

App::App(ScreenSaver &screenSaver)
    : m_screenSaver(screenSaver)
{
    // Until the ring model decides it from the stored device keys, start-up
    // counts as unpaired.
    const bool paired = false;
    if (paired)
        SPDLOG_INFO("Application is paired. Key is present");
    else
        SPDLOG_INFO("Application is not paired");
    setPairState(paired ? Paired : Unpaired);

    m_accountStore = DashboardPropertyProvider::instance();
    liveInstance = this;

    // State changes reach the application object asynchronously, on its thread.
    QTimer::singleShot(0, this, [this] {
        if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            connect(application, &QGuiApplication::applicationStateChanged, this, &App::onApplicationStateChanged,
                    Qt::QueuedConnection);
    });

    auto storage = PersistentAppStateStorage::instance();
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
    return isPaired() ? 1 : 0;
}

bool App::hasMultipleDevices() const
{
    return false;
}

bool App::canAddDevice() const
{
    return m_pairState != Paired;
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
