#pragma once

#include "bluetooth/platform/advertisementwatcher.h"

#include <QThread>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;

namespace vaxon::platform {

// Advertisement watching on Qt's discovery agent, run on a thread of its own
// so that events arrive off the GUI thread as they do from the system
// watcher. BlueZ always scans actively; the scanning mode is kept but has no
// effect. The signal-strength filter is applied here, per device.
class QtAdvertisementWatcher : public AdvertisementWatcher
{
public:
    QtAdvertisementWatcher();
    ~QtAdvertisementWatcher() override;

    void setSignalStrengthFilter(const SignalStrengthFilter &filter) override;
    void setScanningMode(ScanningMode mode) override { m_mode = mode; }
    void start() override;
    void stop() override;

private:
    void createAgent();
    void report(const QBluetoothDeviceInfo &info);

    QThread m_thread;
    QObject *m_context = nullptr;                  // lives on m_thread
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr; // lives on m_thread
    SignalStrengthGate m_gate;
    ScanningMode m_mode = ScanningMode::Passive;
};

} // namespace vaxon::platform
