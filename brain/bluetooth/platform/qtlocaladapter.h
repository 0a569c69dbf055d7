/*
 * Every LocalAdapter call forwards unchanged to one member QBluetoothLocalDevice for the host's
 * default adapter, so state and pairing answers are exactly what Qt reports. The constructor
 * relays that device's signals as the adapter's own.
 */
#pragma once

#include "bluetooth/platform/localadapter.h"

namespace vaxon::platform {

// The default adapter of the host through QBluetoothLocalDevice.
class QtLocalAdapter : public LocalAdapter
{
    Q_OBJECT

public:
    explicit QtLocalAdapter(QObject *parent = nullptr);

    bool isValid() const override { return m_device.isValid(); }
    QBluetoothLocalDevice::HostMode hostMode() const override { return m_device.hostMode(); }
    void powerOn() override { m_device.powerOn(); }
    void requestPairing(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing) override
    {
        m_device.requestPairing(address, pairing);
    }
    QBluetoothLocalDevice::Pairing pairingStatus(const QBluetoothAddress &address) const override
    {
        return m_device.pairingStatus(address);
    }

private:
    QBluetoothLocalDevice m_device;
};

} // namespace vaxon::platform
