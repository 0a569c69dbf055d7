#pragma once

#include <QObject>
#include <QProperty>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

// The host's battery and power state as bindable properties; the QML
// singleton PlatformBatteryManager. One process-wide instance, made by init()
// during start-up.
class PlatformBatteryManager : public QObject, public std::enable_shared_from_this<PlatformBatteryManager>
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PlatformBatteryManager)
    QML_SINGLETON
    Q_PROPERTY(int batteryPercent READ batteryPercent NOTIFY batteryPercentChanged BINDABLE bindableBatteryPercent)
    Q_PROPERTY(bool charging READ charging NOTIFY chargingChanged BINDABLE bindableCharging)
    Q_PROPERTY(bool lowBattery READ lowBattery NOTIFY lowBatteryChanged BINDABLE bindableLowBattery)
    Q_PROPERTY(bool lowPowerMode READ lowPowerMode NOTIFY lowPowerModeChanged BINDABLE bindableLowPowerMode)
public:
    ~PlatformBatteryManager() override;

    // Makes the process-wide instance (replacing an earlier one).
    static void init();
    static void destroy();
    // The process-wide instance; empty before init().
    static std::shared_ptr<PlatformBatteryManager> instance();
    // The QML singleton factory: the process-wide instance, never owned by QML.
    static PlatformBatteryManager *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // -1 while there is no reading.
    int batteryPercent() const { return m_batteryPercent.value(); }
    QBindable<int> bindableBatteryPercent() { return &m_batteryPercent; }
    bool charging() const { return m_charging.value(); }
    QBindable<bool> bindableCharging() { return &m_charging; }
    bool lowBattery() const { return m_lowBattery.value(); }
    QBindable<bool> bindableLowBattery() { return &m_lowBattery; }
    // The host's power-saving mode.
    bool lowPowerMode() const { return m_lowPowerMode.value(); }
    QBindable<bool> bindableLowPowerMode() { return &m_lowPowerMode; }

signals:
    void lowPowerModeChanged(bool lowPowerMode);
    void chargingChanged(bool charging);
    void batteryPercentChanged(int batteryPercent);
    void lowBatteryChanged(bool lowBattery);

protected:
    PlatformBatteryManager();

private:
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(PlatformBatteryManager, int, m_batteryPercent, -1,
                                         &PlatformBatteryManager::batteryPercentChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(PlatformBatteryManager, bool, m_charging, true,
                                         &PlatformBatteryManager::chargingChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(PlatformBatteryManager, bool, m_lowBattery, false,
                                         &PlatformBatteryManager::lowBatteryChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(PlatformBatteryManager, bool, m_lowPowerMode, false,
                                         &PlatformBatteryManager::lowPowerModeChanged)
};

// The implementation for hosts whose battery the program does not follow: the
// host always counts as charging, with no reading and no power-saving mode.
class PlatformBatteryManagerGeneric : public PlatformBatteryManager
{
    Q_OBJECT
public:
    PlatformBatteryManagerGeneric();
};
