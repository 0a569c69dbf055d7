#pragma once

#include "bluetooth/platform/localadapter.h"

namespace vaxon::sim {

class VirtualRadio;

// The host's adapter as QBluetoothLocalDevice shows it, on the virtual radio.
// Like the real one it hears every pairing change of the adapter, also those
// another object asked for.
class SimulatedLocalAdapter : public platform::LocalAdapter
{
    Q_OBJECT

public:
    SimulatedLocalAdapter(VirtualRadio &radio, QObject *parent = nullptr);

    bool isValid() const override;
    QBluetoothLocalDevice::HostMode hostMode() const override;
    void powerOn() override;
    void requestPairing(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing) override;
    QBluetoothLocalDevice::Pairing pairingStatus(const QBluetoothAddress &address) const override;

private:
    VirtualRadio &m_radio;
};

} // namespace vaxon::sim
