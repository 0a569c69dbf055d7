/*
 * The base scan's constructor, and a factory that always builds the WinRT watcher back end, owned
 * by parent.
 */
#include "bluetooth/backgroundbluetoothscan.h"

#include "bluetooth/backgroundbluetoothscanwinrt.h"

BackgroundBluetoothScan::BackgroundBluetoothScan(QObject *parent)
    : QObject(parent)
{
}

BackgroundBluetoothScan *BackgroundBluetoothScan::create(QObject *parent)
{
    return new BackgroundBluetoothScanWinRT(parent);
}
