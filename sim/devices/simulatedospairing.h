#pragma once

#include "bluetooth/platform/ospairing.h"

#include <memory>

namespace vaxon::sim {

class VirtualRadio;

// The operating system's pairing service on the virtual radio, answering with
// the Windows result numbers. Custom pairing raises the pairing request on the
// calling pairing thread (never the GUI thread) with the kind the device asks
// for; a PIN is checked against the one the device shows.
//
// Pairing threads are the caller's and may outlive the simulated world. The
// service's destructor ends every call it is serving (held pairings give up)
// and waits until none touches the radio or a device any longer; a call that
// is out in the user's PIN hand-off at that moment finds the world gone when
// it comes back and ends with Failed, touching nothing of it. Destroy the
// service before its radio.
class SimulatedOsPairing : public platform::OsPairing
{
public:
    explicit SimulatedOsPairing(VirtualRadio &radio);
    ~SimulatedOsPairing() override;

    SimulatedOsPairing(const SimulatedOsPairing &) = delete;
    SimulatedOsPairing &operator=(const SimulatedOsPairing &) = delete;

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
    // Shared with every call in progress, so that a call can still ask it
    // after the service is gone.
    std::shared_ptr<class PairingCalls> m_calls;
};

} // namespace vaxon::sim
