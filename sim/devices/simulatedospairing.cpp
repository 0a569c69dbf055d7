#include "devices/simulatedospairing.h"

#include "bluetooth/platform/platformerror.h"
#include "bluetooth/platform/qtospairing.h"
#include "devices/virtualradio.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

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

// The calls that are inside the simulated world (reading or changing the radio
// and its devices), and whether that world is still there.
class PairingCalls
{
public:
    // False once the world is closing: the caller must touch nothing of it.
    bool enter()
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        ++m_inside;
        return true;
    }

    void leave()
    {
        std::lock_guard lock(m_mutex);
        if (--m_inside == 0)
            m_left.notify_all();
    }

    bool isClosed() const { return m_closed.load(); }

    // Lets no call in any more and waits until every call inside has left;
    // `wake` ends the waits of calls that are held.
    void closeAndWait(const std::function<void()> &wake)
    {
        m_closed = true;
        wake();
        std::unique_lock lock(m_mutex);
        m_left.wait(lock, [this] { return m_inside == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    std::atomic<bool> m_closed{false};
    int m_inside = 0; // guarded by m_mutex
};

namespace {

// One call's stay inside the world; it may step out while it waits for
// someone else (the user's PIN) and step back in if the world is still there.
class InsideTheWorld
{
public:
    explicit InsideTheWorld(std::shared_ptr<PairingCalls> calls)
        : m_calls(std::move(calls)), m_inside(m_calls->enter())
    {}
    ~InsideTheWorld() { stepOut(); }
    InsideTheWorld(const InsideTheWorld &) = delete;
    InsideTheWorld &operator=(const InsideTheWorld &) = delete;

    bool inside() const { return m_inside; }
    void stepOut()
    {
        if (m_inside)
            m_calls->leave();
        m_inside = false;
    }
    bool stepIn()
    {
        m_inside = m_calls->enter();
        return m_inside;
    }

private:
    std::shared_ptr<PairingCalls> m_calls;
    bool m_inside;
};

} // namespace

SimulatedOsPairing::SimulatedOsPairing(VirtualRadio &radio)
    : m_radio(radio), m_calls(std::make_shared<PairingCalls>())
{}

SimulatedOsPairing::~SimulatedOsPairing()
{
    m_calls->closeAndWait([this] { m_radio.wakeHeldPairings(); });
}

bool SimulatedOsPairing::isPairingAvailable()
{
    const InsideTheWorld call(m_calls);
    return call.inside() && m_radio.adapterPresent();
}

VirtualDevice *SimulatedOsPairing::deviceForId(const QString &id) const
{
    const auto address = platform::QtOsPairing::addressFromId(id);
    return address ? m_radio.deviceAt(*address) : nullptr;
}

std::optional<platform::OsDeviceInformation> SimulatedOsPairing::deviceFromBluetoothAddress(quint64 address)
{
    const InsideTheWorld call(m_calls);
    if (!call.inside() || !m_radio.adapterPresent())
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
        // Held until released, or until the service goes away.
        m_radio.waitWhileHeld([calls = m_calls] { return calls->isClosed(); });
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
    const InsideTheWorld call(m_calls);
    if (!call.inside())
        return DevicePairingResultStatus::Failed;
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
    const InsideTheWorld call(m_calls);
    if (!call.inside())
        return DeviceUnpairingResultStatus::Failed;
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
    // Locals only from here on: the handler may outlive this service.
    const std::shared_ptr<PairingCalls> calls = m_calls;
    InsideTheWorld call(calls);
    if (!call.inside())
        return DevicePairingResultStatus::Failed;
    VirtualDevice *device = deviceForId(id);
    if (const auto refused = precheck(device))
        return *refused;
    if (!handler)
        return DevicePairingResultStatus::RequiredHandlerNotRegistered;
    if (offeredKinds == DevicePairingKinds::None)
        return DevicePairingResultStatus::NoSupportedProfiles;
    SimulatedPairingRequest request(device->pairingKind());
    // The handler waits for the user, who may take any time; the world may
    // be torn down meanwhile. Nothing of it is held across the wait: back
    // inside, the device is looked up again by its id.
    device = nullptr;
    call.stepOut();
    handler(request);
    if (!call.stepIn())
        return DevicePairingResultStatus::Failed;
    device = deviceForId(id);
    if (!device)
        return DevicePairingResultStatus::Failed;
    return complete(device, request.m_accepted, request.m_pin);
}

} // namespace vaxon::sim
