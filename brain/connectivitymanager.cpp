#include "connectivitymanager.h"

#include <QCoreApplication>
#include <QPointer>

#include <mutex>

ConnectivityManager *ConnectivityManager::instance()
{
    static QPointer<ConnectivityManager> manager;
    static std::once_flag made;
    std::call_once(made, [] { manager = new ConnectivityManager(QCoreApplication::instance()); });
    return manager.data();
}

ConnectivityManager::ConnectivityManager(QObject *parent)
    : QObject(parent)
{
    m_availableObserver = m_networkAvailable.addNotifier([this] { m_networkAvailableMirror = m_networkAvailable.value(); });
    m_meteredObserver = m_networkMetered.addNotifier([this] { m_networkMeteredMirror = m_networkMetered.value(); });
}
