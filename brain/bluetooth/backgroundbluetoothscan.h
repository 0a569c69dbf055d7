#pragma once

// Listens, without connecting, for the advertisements of one known device and
// reports each as an Advertisement. advertisementFound may be emitted on a
// platform thread; receivers on the GUI thread get it queued.

#include "advertisement.h"

#include <QBluetoothUuid>
#include <QObject>

#include <functional>

class BackgroundBluetoothScan : public QObject
{
    Q_OBJECT
public:
    explicit BackgroundBluetoothScan(QObject *parent);

    virtual bool isScanActive() const = 0;

    // A new scan owned by parent.
    static BackgroundBluetoothScan *create(QObject *parent);

public slots:
    virtual void startScan(QString deviceName, QBluetoothUuid expectedServiceUUID) = 0;
    virtual void stopScan(std::function<void()> completion) = 0;

signals:
    void mfgDataFound(QByteArray mfgData);
    void advertisementFound(Advertisement advertisement);
};
