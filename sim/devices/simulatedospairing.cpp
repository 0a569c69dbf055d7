#include "devices/simulatedospairing.h"

#include "bluetooth/platform/platformerror.h"
#include "bluetooth/platform/qtospairing.h"
#include "devices/virtualradio.h"

namespace vaxon::sim {

using platform::DevicePairingKinds;
using platform::DevicePairingResultStatus;
using platform::DeviceUnpairingResultStatus;

namespace {

class SimulatedPairingRequest : public platform::PairingRequest
{
public:
    explicit SimulatedPairingRequest(DevicePairingKinds kind) : m_kind(kind) {}
    DevicePairingKinds pairingKind() const override { return m_kind; }
    void accept() override { m_accepted = true; }
    void acceptWithPin(const QString &pin) override
    {
        m_accepted = true;
        m_pin = pin;
    }

    DevicePairingKinds m_kind;
    bool m_accepted = false;
    std::optional<QString> m_pin;
};

} // namespace

bool SimulatedOsPairing::isPairingAvailable()
{
    return m_radio.adapterPresent();
}

VirtualDevice *SimulatedOsPairing::deviceForId(const QString &id) const
{
    const auto address = platform::QtOsPairing::addressFromId(id);
    return address ? m_radio.deviceAt(*address) : nullptr;
}

std::optional<platform::OsDeviceInformation> SimulatedOsPairing::deviceFromBluetoothAddress(quint64 address)
{
    if (!m_radio.adapterPresent())
        throw platform::PlatformError(QStringLiteral("The device is not ready for use."));
    VirtualDevice *device = m_radio.deviceAt(address);
    if (!device)
        return std::nullopt;
    platform::OsDeviceInformation info;
    info.id = platform::QtOsPairing::idForAddress(address);
    info.name = device->name();
    info.isPaired = device->isBonded();
    info.canPair = !device->isBonded();
    return info;
}

std::optional<platform::OsDeviceInformation> SimulatedOsPairing::deviceFromId(const QString &id)
{
    const auto address = platform::QtOsPairing::addressFromId(id);
    if (!address)
        return std::nullopt;
    return deviceFromBluetoothAddress(*address);
}

std::optional<DevicePairingResultStatus> SimulatedOsPairing::precheck(VirtualDevice *device)
{
    if (!device)
        return DevicePairingResultStatus::Failed;
    if (!m_radio.isPoweredOn())
        return DevicePairingResultStatus::HardwareFailure;
    device->countPairingAttempt();
    device->recordReceived(QStringLiteral("pairing"), QByteArrayLiteral("pair"));
    if (device->isBonded())
        return DevicePairingResultStatus::AlreadyPaired;
    if (!device->isAdvertising() || device->hasFault(QStringLiteral("silent")))
        return DevicePairingResultStatus::ConnectionRejected;
    switch (device->pairingBehaviour()) {
    case VirtualDevice::PairingBehaviour::Refuse:
        return DevicePairingResultStatus::ConnectionRejected;
    case VirtualDevice::PairingBehaviour::Hang:
        m_radio.waitWhileHeld();
        return DevicePairingResultStatus::AuthenticationTimeout;
    case VirtualDevice::PairingBehaviour::Normal:
        break;
    }
    return std::nullopt;
}

DevicePairingResultStatus SimulatedOsPairing::complete(VirtualDevice *device, bool accepted,
                                                       const std::optional<QString> &pin)
{
    if (!accepted)
        return DevicePairingResultStatus::PairingCanceled;
    if (device->pairingKind() == DevicePairingKinds::ProvidePin) {
        if (!pin)
            return DevicePairingResultStatus::AuthenticationFailure;
        device->recordReceived(QStringLiteral("pin"), pin->toUtf8());
        if (*pin != device->pin())
            return DevicePairingResultStatus::AuthenticationFailure;
    }
    device->setBonded(true);
    m_radio.announcePairing(device->bluetoothAddress(), QBluetoothLocalDevice::AuthorizedPaired);
    return DevicePairingResultStatus::Paired;
}

DevicePairingResultStatus SimulatedOsPairing::pair(const QString &id, platform::DevicePairingProtectionLevel)
{
    VirtualDevice *device = deviceForId(id);
    if (const auto refused = precheck(device))
        return *refused;
    // The system's own dialog: the user types what the radio says, by
    // default the PIN the device shows.
    const QString typed = m_radio.systemDialogPin().value_or(device->pin());
    return complete(device, true, typed);
}

DeviceUnpairingResultStatus SimulatedOsPairing::unpair(const QString &id)
{
    VirtualDevice *device = deviceForId(id);
    if (!device)
        return DeviceUnpairingResultStatus::Failed;
    device->recordReceived(QStringLiteral("pairing"), QByteArrayLiteral("unpair"));
    if (!device->isBonded())
        return DeviceUnpairingResultStatus::AlreadyUnpaired;
    device->setBonded(false);
    m_radio.announcePairing(device->bluetoothAddress(), QBluetoothLocalDevice::Unpaired);
    return DeviceUnpairingResultStatus::Unpaired;
}

DevicePairingResultStatus SimulatedOsPairing::pairCustom(const QString &id, DevicePairingKinds offeredKinds,
                                                         platform::DevicePairingProtectionLevel,
                                                         const platform::PairingRequestedHandler &handler)
{
    VirtualDevice *device = deviceForId(id);
    if (const auto refused = precheck(device))
        return *refused;
    if (!handler)
        return DevicePairingResultStatus::RequiredHandlerNotRegistered;
    if (offeredKinds == DevicePairingKinds::None)
        return DevicePairingResultStatus::NoSupportedProfiles;
    SimulatedPairingRequest request(device->pairingKind());
    handler(request);
    return complete(device, request.m_accepted, request.m_pin);
}

} // namespace vaxon::sim
