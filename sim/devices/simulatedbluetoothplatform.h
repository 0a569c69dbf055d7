#pragma once

#include "bluetooth/platform/bluetoothplatform.h"
#include "devices/simulatedospairing.h"

namespace vaxon::sim {

class VirtualRadio;

// The Bluetooth platform of the simulated world: adapters, watchers and
// pairing on the given radio. Install it with
// platform::BluetoothPlatform::install(&simulated) before the Bluetooth code
// creates its objects; uninstall (install(nullptr)) before it is destroyed.
class SimulatedBluetoothPlatform : public platform::BluetoothPlatform
{
public:
    explicit SimulatedBluetoothPlatform(VirtualRadio &radio) : m_radio(radio), m_pairing(radio) {}

    platform::LocalAdapter *createLocalAdapter(QObject *parent) override;
    std::unique_ptr<platform::AdvertisementWatcher> createAdvertisementWatcher() override;
    platform::OsPairing &osPairing() override { return m_pairing; }

    VirtualRadio &radio() const { return m_radio; }

private:
    VirtualRadio &m_radio;
    SimulatedOsPairing m_pairing;
};

} // namespace vaxon::sim
