/*
 * Tracks whether the radio is on from the local adapter's host mode. startMonitoring creates the
 * adapter once and stores a baseline in m_bluetoothOn. hostModeStateChanged emits
 * bluetoothOnStateChanged only when that on/off reading flips, and stopMonitoring deletes the
 * adapter and resets the flag, so isBluetoothOn reads false before start and after stop.
 */
#include "bluetooth/bluetoothstatemonitorqt.h"

#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/localadapter.h"
#include "logging.h"
#include "tracecontext.h"

BluetoothStateMonitorQt::BluetoothStateMonitorQt(QObject *parent)
    : BluetoothStateMonitor(parent)
{
}

bool BluetoothStateMonitorQt::isBluetoothOn() const
{
    if (!m_localDevice) {
        SPDLOG_WARN("No local device yet");
        return false;
    }
    // Every mode except HostPoweredOff counts as on.
    return m_localDevice->hostMode() != QBluetoothLocalDevice::HostPoweredOff;
}

void BluetoothStateMonitorQt::startMonitoring()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Start monitoring");
    if (!m_localDevice) {
        SPDLOG_INFO("Create local device");
        m_localDevice = vaxon::platform::BluetoothPlatform::instance().createLocalAdapter(this);
        connect(m_localDevice, &vaxon::platform::LocalAdapter::hostModeStateChanged, this,
            &BluetoothStateMonitorQt::hostModeStateChanged);
        SPDLOG_INFO("Local device instance created");
    }
    // The baseline is taken silently; only later flips emit.
    m_bluetoothOn = isBluetoothOn();
    SPDLOG_INFO("BT was powered on = {}", m_bluetoothOn);
}

void BluetoothStateMonitorQt::stopMonitoring()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Stop monitoring BT");
    // Deleting the adapter also drops its connection to hostModeStateChanged.
    delete m_localDevice;
    m_localDevice = nullptr;
    m_bluetoothOn = false;
}

void BluetoothStateMonitorQt::hostModeStateChanged(QBluetoothLocalDevice::HostMode mode)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Host mode state changed to {}", mode);
    // A change between two powered modes, for example connectable to discoverable with
    // m_bluetoothOn true, matches neither branch and emits nothing.
    if (m_bluetoothOn && mode == QBluetoothLocalDevice::HostPoweredOff) {
        SPDLOG_WARN("Bluetooth switched off");
        m_bluetoothOn = false;
        emit bluetoothOnStateChanged();
    } else if (!m_bluetoothOn && mode != QBluetoothLocalDevice::HostPoweredOff) {
        SPDLOG_INFO("Bluetooth switched on");
        m_bluetoothOn = true;
        emit bluetoothOnStateChanged();
    }
}
