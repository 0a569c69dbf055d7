#pragma once

#include <QObject>
#include <QProperty>

#include <memory>

// The host's power state as bindable properties. One process-wide instance,
// made by init() during start-up.
class PlatformBatteryManager : public QObject, public std::enable_shared_from_this<PlatformBatteryManager>
{
    Q_OBJECT
    Q_PROPERTY(bool lowPowerMode READ lowPowerMode NOTIFY lowPowerModeChanged BINDABLE bindableLowPowerMode)
public:
    ~PlatformBatteryManager() override;

    static void init();
    static void destroy();
    static std::shared_ptr<PlatformBatteryManager> instance();

    // The host's power-saving mode.
    bool lowPowerMode() const { return m_lowPowerMode.value(); }
    QBindable<bool> bindableLowPowerMode() { return &m_lowPowerMode; }

signals:
    void lowPowerModeChanged(bool lowPowerMode);

protected:
    PlatformBatteryManager();

private:
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(PlatformBatteryManager, bool, m_lowPowerMode, false,
                                         &PlatformBatteryManager::lowPowerModeChanged)
};

// The implementation for hosts without a power-saving signal of their own.
class PlatformBatteryManagerGeneric : public PlatformBatteryManager
{
    Q_OBJECT
public:
    PlatformBatteryManagerGeneric() = default;
};
