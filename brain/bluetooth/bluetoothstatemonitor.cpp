/*
 * Holds the base monitor's constructor and its factory, which always returns a new
 * BluetoothStateMonitorQt owned by the given parent.
 */
#include "bluetooth/bluetoothstatemonitor.h"

#include "bluetooth/bluetoothstatemonitorqt.h"

BluetoothStateMonitor::BluetoothStateMonitor(QObject *parent)
    : QObject(parent)
{
}

BluetoothStateMonitor *BluetoothStateMonitor::create(QObject *parent)
{
    return new BluetoothStateMonitorQt(parent);
}
