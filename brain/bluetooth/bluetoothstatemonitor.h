#pragma once

// Reports whether the computer's Bluetooth radio is on.

#include <QObject>

class BluetoothStateMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool bluetoothOn READ isBluetoothOn NOTIFY bluetoothOnStateChanged)
public:
    explicit BluetoothStateMonitor(QObject *parent);

    virtual bool isBluetoothOn() const = 0;

    // A new monitor on the local adapter; the caller connects to
    // bluetoothOnStateChanged and calls startMonitoring.
    static BluetoothStateMonitor *create(QObject *parent);

public slots:
    virtual void startMonitoring() = 0;
    virtual void stopMonitoring() = 0;

signals:
    void bluetoothOnStateChanged();
};
