#pragma once

// Follows the host mode of the local adapter (Qt's QBluetoothLocalDevice, or
// the simulated adapter, through the platform layer).

#include "bluetooth/bluetoothstatemonitor.h"

#include <QBluetoothLocalDevice>

namespace vaxon::platform {
class LocalAdapter;
}

class BluetoothStateMonitorQt : public BluetoothStateMonitor
{
    Q_OBJECT
public:
    explicit BluetoothStateMonitorQt(QObject *parent);

    bool isBluetoothOn() const override;
    void startMonitoring() override;
    void stopMonitoring() override;

private slots:
    void hostModeStateChanged(QBluetoothLocalDevice::HostMode mode);

private:
    vaxon::platform::LocalAdapter *m_localDevice = nullptr;
    bool m_bluetoothOn = false;
};
