#pragma once

#include "task/bgtaskmanagerplatformhelpers.h"

#include <QObject>
#include <QPointer>
#include <QProperty>

class ConnectivityManager;
class PlatformBatteryManager;

// The background-task manager's view of the host: external power from the
// platform battery manager, an unmetered network from the connectivity manager.
class PowerManager : public QObject, public BgTaskManagerPlatformHelpers
{
    Q_OBJECT
public:
    PowerManager();
    ~PowerManager() override;

    QBindable<bool> bindableExternalPower() override;
    bool externalPower() override;
    QBindable<bool> bindableUnmeteredNetwork() override;
    bool unmeteredNetwork() override;

private:
    QPointer<ConnectivityManager> m_connectivity;
    QPointer<PlatformBatteryManager> m_battery;
    QProperty<bool> m_fallbackExternalPower{false};
    QProperty<bool> m_unmeteredNetwork;
};
