/*
 * Answers the task manager's condition queries from the battery and connectivity managers. Both
 * are taken once at construction through QPointer, so a destroyed one reads as absent.
 */
#include "task/powermanager.h"

#include "connectivitymanager.h"
#include "task/platformbatterymanager.h"

PowerManager::PowerManager()
    : m_connectivity(ConnectivityManager::instance())
    , m_battery(PlatformBatteryManager::instance().get())
{
    // The binding is recomputed whenever either connectivity property changes; it gives false when
    // there is no connectivity manager.
    m_unmeteredNetwork.setBinding([this] {
        return m_connectivity && m_connectivity->bindableNetworkAvailable().value()
               && !m_connectivity->bindableNetworkMetered().value();
    });
}

PowerManager::~PowerManager() = default;

QBindable<bool> PowerManager::bindableExternalPower()
{
    if (m_battery)
        return m_battery->bindableCharging();
    // Without a battery manager, a fixed false property keeps the returned bindable usable.
    return QBindable<bool>(&m_fallbackExternalPower);
}

bool PowerManager::externalPower()
{
    // With no battery manager the host counts as not on external power, so tasks that need it keep
    // retrying.
    return m_battery ? m_battery->charging() : false;
}

QBindable<bool> PowerManager::bindableUnmeteredNetwork()
{
    return QBindable<bool>(&m_unmeteredNetwork);
}

bool PowerManager::unmeteredNetwork()
{
    return m_unmeteredNetwork.value();
}
