/*
 * Presents a virtual radio as the platform's local Bluetooth adapter. State queries read the radio
 * directly, and the radio's host-mode and pairing signals are forwarded as the adapter's own
 * signals. Pairing and unpairing requests are answered after the radio's pairing delay by a timer
 * that consults the target VirtualDevice at that moment. Successful outcomes go out through
 * radio->announcePairing, and the requesting adapter reports failures as PairingError.
 */
#include "devices/simulatedlocaladapter.h"

#include "devices/virtualradio.h"

#include <QPointer>
#include <QTimer>

namespace vaxon::sim {

SimulatedLocalAdapter::SimulatedLocalAdapter(VirtualRadio &radio, QObject *parent)
    : platform::LocalAdapter(parent), m_radio(radio)
{
    connect(&m_radio, &VirtualRadio::hostModeChanged, this, &LocalAdapter::hostModeStateChanged);
    connect(&m_radio, &VirtualRadio::pairingChanged, this, &LocalAdapter::pairingFinished);
}

bool SimulatedLocalAdapter::isValid() const
{
    return m_radio.adapterPresent();
}

QBluetoothLocalDevice::HostMode SimulatedLocalAdapter::hostMode() const
{
    // With no adapter present, the mode is reported as powered off, whatever the radio holds.
    return m_radio.adapterPresent() ? m_radio.hostMode() : QBluetoothLocalDevice::HostPoweredOff;
}

void SimulatedLocalAdapter::powerOn()
{
    // When there is no adapter, power-on is refused, or the radio is already on, nothing changes
    // and no signal follows.
    if (!m_radio.adapterPresent() || m_radio.powerOnRefused() || m_radio.isPoweredOn())
        return;
    m_radio.setHostMode(QBluetoothLocalDevice::HostConnectable);
}

QBluetoothLocalDevice::Pairing SimulatedLocalAdapter::pairingStatus(const QBluetoothAddress &address) const
{
    VirtualDevice *device = m_radio.deviceAt(address.toUInt64());
    // An unknown address reports Unpaired, the same as a known device without a bond.
    return device && device->isBonded() ? QBluetoothLocalDevice::AuthorizedPaired : QBluetoothLocalDevice::Unpaired;
}

void SimulatedLocalAdapter::requestPairing(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing)
{
    // The timer's context is the radio, so the answer still runs if the adapter is destroyed
    // first; the QPointer then keeps it from emitting on a dead adapter.
    QPointer<SimulatedLocalAdapter> self(this);
    VirtualRadio *radio = &m_radio;
    QTimer::singleShot(m_radio.pairingAnswerDelay(), radio, [self, radio, address, pairing] {
        VirtualDevice *device = radio->deviceAt(address.toUInt64());
        const auto fail = [self] {
            if (self)
                emit self->errorOccurred(QBluetoothLocalDevice::PairingError);
        };
        // The device is looked up when the timer fires, so a device removed during the delay makes
        // the request fail.
        if (!radio->isPoweredOn() || !device) {
            fail();
            return;
        }
        // Recorded before the outcome is decided, so hung and refused requests are recorded as
        // well.
        device->recordReceived(QStringLiteral("pairing"), pairing == QBluetoothLocalDevice::Unpaired
                                                              ? QByteArrayLiteral("unpair")
                                                              : QByteArrayLiteral("pair"));
        if (pairing == QBluetoothLocalDevice::Unpaired) {
            // The system's removal of a bond answers, fails or never answers
            // as the device's pairing behaviour says.
            if (device->pairingBehaviour() == VirtualDevice::PairingBehaviour::Hang)
                return;
            if (device->pairingBehaviour() == VirtualDevice::PairingBehaviour::Refuse) {
                fail();
                return;
            }
            device->setBonded(false);
            radio->announcePairing(address, QBluetoothLocalDevice::Unpaired);
            return;
        }
        // The reach check applies only to pairing; unpairing skips it.
        if (!device->isAdvertising() || device->hasFault(QStringLiteral("silent"))) {
            fail(); // out of reach: the connection for pairing cannot be made
            return;
        }
        switch (device->pairingBehaviour()) {
        case VirtualDevice::PairingBehaviour::Hang:
            return; // the adapter never answers
        case VirtualDevice::PairingBehaviour::Refuse:
            fail();
            return;
        case VirtualDevice::PairingBehaviour::Normal:
            break;
        }
        // The system's own agent asks the user for the PIN the device shows.
        const QString typed = radio->systemDialogPin().value_or(device->pin());
        // A wrong PIN fails only for the ProvidePin kind; other pairing kinds bond whatever PIN is
        // typed.
        if (device->pairingKind() == platform::DevicePairingKinds::ProvidePin && typed != device->pin()) {
            fail();
            return;
        }
        device->setBonded(true);
        radio->announcePairing(address, QBluetoothLocalDevice::AuthorizedPaired);
    });
}

} // namespace vaxon::sim
