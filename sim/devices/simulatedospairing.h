#pragma once

#include "bluetooth/platform/ospairing.h"

namespace vaxon::sim {

class VirtualRadio;

// The operating system's pairing service on the virtual radio, answering with
// the Windows result numbers. Custom pairing raises the pairing request on the
// calling pairing thread (never the GUI thread) with the kind the device asks
// for; a PIN is checked against the one the device shows.
class SimulatedOsPairing : public platform::OsPairing
{
public:
    explicit SimulatedOsPairing(VirtualRadio &radio) : m_radio(radio) {}

    bool isPairingAvailable() override;
    std::optional<platform::OsDeviceInformation> deviceFromId(const QString &id) override;
    std::optional<platform::OsDeviceInformation> deviceFromBluetoothAddress(quint64 address) override;
    platform::DevicePairingResultStatus pair(const QString &id, platform::DevicePairingProtectionLevel level) override;
    platform::DeviceUnpairingResultStatus unpair(const QString &id) override;
    platform::DevicePairingResultStatus pairCustom(const QString &id, platform::DevicePairingKinds offeredKinds,
                                                   platform::DevicePairingProtectionLevel level,
                                                   const platform::PairingRequestedHandler &handler) override;

private:
    class VirtualDevice *deviceForId(const QString &id) const;
    // Common checks before a ceremony; a status when it cannot start.
    std::optional<platform::DevicePairingResultStatus> precheck(class VirtualDevice *device);
    platform::DevicePairingResultStatus complete(class VirtualDevice *device, bool accepted,
                                                 const std::optional<QString> &pin);

    VirtualRadio &m_radio;
};

} // namespace vaxon::sim
