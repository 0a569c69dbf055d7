#pragma once

#include <QBluetoothAddress>
#include <QBluetoothLocalDevice>
#include <QObject>

namespace vaxon::platform {

// The local Bluetooth adapter, as the host-mode and Qt pairing code uses it.
// Signals arrive on the thread the object lives on.
class LocalAdapter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isValid() const = 0;
    virtual QBluetoothLocalDevice::HostMode hostMode() const = 0;
    virtual void powerOn() = 0;
    virtual void requestPairing(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing) = 0;
    virtual QBluetoothLocalDevice::Pairing pairingStatus(const QBluetoothAddress &address) const = 0;

signals:
    void hostModeStateChanged(QBluetoothLocalDevice::HostMode mode);
    void pairingFinished(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing);
    void errorOccurred(QBluetoothLocalDevice::Error error);
};

} // namespace vaxon::platform
