/*
 * Plays the device side of a ring's GATT link for the simulated central. A registry keyed by
 * Bluetooth address lets the central find the server, and attachTo ties it to a VirtualDevice
 * whose name, recovery mode and power it follows. Once acceptConnection opens a link, writes are
 * routed by service. FIDO writes go to VirtualFidoService and update-service writes to the
 * installed UpdateServiceSide. Ring-characteristic bytes are reassembled from 4-byte-headed frames
 * and answered through the request handler or cannedResponse, and recovery writes get
 * recoveryReply. Every notification leaves on a later event-loop turn and only while the link is
 * up and the central has enabled it through the CCCD.
 */
#include "devices/virtualgattserver.h"

#include "devices/virtualdevice.h"
#include "devices/virtualfidoservice.h"
#include "devices/virtualradio.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

namespace vaxon::sim {

namespace {

// Standard Device Information service, its three string characteristics and the CCCD descriptor,
// built once.
const QBluetoothUuid kDeviceInformationService(QBluetoothUuid::ServiceClassUuid::DeviceInformation);
const QBluetoothUuid kSoftwareRevision(QBluetoothUuid::CharacteristicType::SoftwareRevisionString);
const QBluetoothUuid kFirmwareRevision(QBluetoothUuid::CharacteristicType::FirmwareRevisionString);
const QBluetoothUuid kSerialNumber(QBluetoothUuid::CharacteristicType::SerialNumberString);
const QBluetoothUuid kClientConfiguration(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);

// The ATT MTU a central gets before any exchange.
constexpr int kDefaultAttMtu = 23;

// Both the mutex and the registry are function-local statics, built on first call; every registry
// access in this file takes the mutex first.
QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

// Maps an address, as its 64-bit value, to the server answering for it; inserting a second server
// with the same address replaces the earlier entry.
QHash<quint64, VirtualGattServer *> &registry()
{
    static QHash<quint64, VirtualGattServer *> servers;
    return servers;
}

// Builds one characteristic description; when asked, adds a CCCD descriptor that carries the
// owning characteristic's UUID.
platform::GattCharacteristic makeCharacteristic(const QBluetoothUuid &uuid, const QString &name,
    QLowEnergyCharacteristic::PropertyTypes properties, bool withClientConfiguration)
{
    platform::GattCharacteristic characteristic;
    characteristic.uuid = uuid;
    characteristic.name = name;
    characteristic.properties = properties;
    if (withClientConfiguration) {
        characteristic.descriptors.append(platform::GattDescriptor {
            kClientConfiguration, QStringLiteral("Client Characteristic Configuration"), uuid });
    }
    return characteristic;
}

} // namespace

// Registering here makes find() return this server for its address from construction on.
VirtualGattServer::VirtualGattServer(
    const QBluetoothAddress &address, const QString &name, Mode mode, QObject *parent)
    : QObject(parent)
    , m_address(address)
    , m_name(name)
    , m_mode(mode)
    , m_fido(new VirtualFidoService(this))
{
    QMutexLocker lock(&registryMutex());
    registry().insert(address.toUInt64(), this);
}

// Removes the entry only while it still points here, so destroying a server that a newer one on
// the same address replaced leaves the newer one findable.
VirtualGattServer::~VirtualGattServer()
{
    QMutexLocker lock(&registryMutex());
    if (registry().value(m_address.toUInt64()) == this)
        registry().remove(m_address.toUInt64());
}

VirtualGattServer *VirtualGattServer::find(const QBluetoothAddress &address)
{
    QMutexLocker lock(&registryMutex());
    return registry().value(address.toUInt64(), nullptr);
}

// The server is the device's QObject child and is deleted with it.
VirtualGattServer *VirtualGattServer::attachTo(VirtualDevice *device)
{
    // Recovery or Normal from the device's current state, re-evaluated on every call.
    const auto modeOf = [device] { return device->inRecoveryMode() ? Mode::Recovery : Mode::Normal; };
    auto *server = new VirtualGattServer(device->bluetoothAddress(), device->name(), modeOf(), device);
    server->m_device = device;
    device->setGattServer(server);
    connect(device, &VirtualDevice::stateChanged, server, [server, device, modeOf] {
        server->m_name = device->name();
        // While an update side is installed the mode stays UpdateBootloader whatever the device
        // reports.
        server->m_mode = server->m_updateSide ? Mode::UpdateBootloader : modeOf();
        // A device switched off loses its link at once.
        if (!device->isPoweredOn() && server->m_connected)
            server->dropLink();
    });
    // A device without a radio never loses its link through adapter power changes.
    if (VirtualRadio *radio = device->radio()) {
        connect(
            radio, &VirtualRadio::hostModeChanged, server, [server](QBluetoothLocalDevice::HostMode mode) {
                if (mode == QBluetoothLocalDevice::HostPoweredOff)
                    server->dropLink();
            });
    }
    return server;
}

// m_device is a QPointer, so a destroyed device is skipped and the frame is recorded here only.
void VirtualGattServer::recordFrame(const QByteArray &payload)
{
    m_frames.append(payload);
    if (m_device)
        m_device->recordReceived(QStringLiteral("gatt"), payload);
}

// Advertises exactly one service UUID chosen by mode, with a fixed RSSI of -50 and an LE-only
// configuration.
QBluetoothDeviceInfo VirtualGattServer::deviceInfo() const
{
    QBluetoothDeviceInfo info(m_address, m_name, 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    if (m_mode == Mode::UpdateBootloader)
        info.setServiceUuids({ updateServiceUuid() });
    else
        info.setServiceUuids({ m_mode == Mode::Normal ? ringServiceUuid() : recoveryServiceUuid() });
    info.setRssi(-50);
    return info;
}

QBluetoothUuid VirtualGattServer::ringServiceUuid()
{
    return QBluetoothUuid(QStringLiteral("ad34b93b-4a63-4179-b109-af48bf101001"));
}
QBluetoothUuid VirtualGattServer::ringCharacteristicUuid()
{
    return QBluetoothUuid(QStringLiteral("ad34b93b-4a63-4179-b109-af48bf100002"));
}
QBluetoothUuid VirtualGattServer::recoveryServiceUuid()
{
    return QBluetoothUuid(QStringLiteral("bd34b93b-4a63-4179-b109-af48bf101001"));
}
QBluetoothUuid VirtualGattServer::recoveryCharacteristicUuid()
{
    return QBluetoothUuid(QStringLiteral("bd34b93b-4a63-4179-b109-af48bf100002"));
}
QBluetoothUuid VirtualGattServer::updateServiceUuid()
{
    return QBluetoothUuid(QStringLiteral("0000FE20-CC7A-482A-984A-7F2ED5B3E58F"));
}
QBluetoothUuid VirtualGattServer::updateBaseAddressUuid()
{
    return QBluetoothUuid(QStringLiteral("0000FE22-8e22-4541-9d4c-21edae82ed19"));
}
QBluetoothUuid VirtualGattServer::updateConfirmationUuid()
{
    return QBluetoothUuid(QStringLiteral("0000FE23-8e22-4541-9d4c-21edae82ed19"));
}
QBluetoothUuid VirtualGattServer::updateRawDataUuid()
{
    return QBluetoothUuid(QStringLiteral("0000FE24-8e22-4541-9d4c-21edae82ed19"));
}

QBluetoothUuid VirtualGattServer::dataServiceUuid() const
{
    return m_mode == Mode::Normal ? ringServiceUuid() : recoveryServiceUuid();
}

QBluetoothUuid VirtualGattServer::dataCharacteristicUuid() const
{
    return m_mode == Mode::Normal ? ringCharacteristicUuid() : recoveryCharacteristicUuid();
}

// The ATT header takes 3 bytes: mtu 247 gives 244, and a zero or negative mtu falls back to 23 and
// gives 20.
int VirtualGattServer::maxAttributeValue() const
{
    return (mtu > 0 ? mtu : kDefaultAttMtu) - 3;
}

// An attached device decides the bond; the public bonded field only counts when no device is
// attached or it is gone.
bool VirtualGattServer::isBonded() const
{
    return m_device ? m_device->isBonded() : bonded;
}

// Reads the CCCD state of the current mode's data characteristic, so a mode change alone can
// change the answer.
bool VirtualGattServer::notificationsEnabled() const
{
    return m_notifyEnabled.value(dataCharacteristicUuid(), false);
}

void VirtualGattServer::clearRecord()
{
    m_writes.clear();
    m_rejectedWrites.clear();
    m_frames.clear();
    m_malformedFrames.clear();
}

// Without a link this does nothing, so linkLost fires at most once per link; the state is reset
// before the signal, so handlers already see the server disconnected.
void VirtualGattServer::dropLink()
{
    if (!m_connected)
        return;
    centralDisconnected();
    emit linkLost(QLowEnergyController::RemoteHostClosedError);
}

void VirtualGattServer::failLink(QLowEnergyController::Error error)
{
    if (!m_connected)
        return;
    centralDisconnected();
    emit linkLost(error);
}

void VirtualGattServer::raiseControllerError(QLowEnergyController::Error error)
{
    if (m_connected)
        emit controllerError(error);
}

void VirtualGattServer::sendNotification(const QByteArray &value)
{
    queueNotifications(dataServiceUuid(), dataCharacteristicUuid(), { value });
}

bool VirtualGattServer::isReachable() const
{
    return !m_faults.unreachable && (!m_device || m_device->isPoweredOn());
}

// The adapter check comes first, so attempts made while the host's adapter is off do not use up
// queued connect errors.
std::optional<QLowEnergyController::Error> VirtualGattServer::acceptConnection()
{
    // With the host's adapter off no connection leaves the computer.
    if (m_device && m_device->radio() && !m_device->radio()->isPoweredOn())
        return QLowEnergyController::InvalidBluetoothAdapterError;
    // Each failing attempt uses up one queued error: with connectErrors 2 the first two attempts
    // fail with connectError and the third connects.
    if (m_faults.connectErrors > 0) {
        --m_faults.connectErrors;
        return m_faults.connectError;
    }
    m_connected = true;
    ++m_connectionCount;
    // A new link starts with an empty reassembly buffer, so bytes left from an earlier link never
    // prefix a request.
    m_receiveBuffer.clear();
    return std::nullopt;
}

// Every CCCD setting is forgotten, so the next link starts with all notifications off, and the
// FIDO service is told that the link is gone.
void VirtualGattServer::centralDisconnected()
{
    m_connected = false;
    m_notifyEnabled.clear();
    m_receiveBuffer.clear();
    m_fido->linkLost();
}

// The mode to return to is stored only when a side is first installed, and a stored
// UpdateBootloader becomes Normal. Clearing the side on a server without a device therefore never
// leaves it in update mode. With a device attached, the mode is read from the device instead.
void VirtualGattServer::setUpdateServiceSide(UpdateServiceSide *side)
{
    if (side && !m_updateSide)
        m_modeBeforeUpdate = m_mode == Mode::UpdateBootloader ? Mode::Normal : m_mode;
    m_updateSide = side;
    if (side)
        m_mode = Mode::UpdateBootloader;
    else if (m_device)
        m_mode = m_device->inRecoveryMode() ? Mode::Recovery : Mode::Normal;
    else
        m_mode = m_modeBeforeUpdate;
}

// Unlike notificationsEnabled, this also requires a live link.
bool VirtualGattServer::updateConfirmationsEnabled() const
{
    return m_connected && m_notifyEnabled.value(updateConfirmationUuid(), false);
}

void VirtualGattServer::sendUpdateConfirmation(const QByteArray &value)
{
    queueNotifications(updateServiceUuid(), updateConfirmationUuid(), { value });
}

// The mode fixes the service set: the update service alone, recovery plus update, or, in normal
// mode, up to three services minus those removed by faults.
QList<QBluetoothUuid> VirtualGattServer::serviceUuids() const
{
    QList<QBluetoothUuid> services;
    if (m_mode == Mode::UpdateBootloader)
        return { updateServiceUuid() };
    if (m_mode == Mode::Recovery) {
        services << recoveryServiceUuid() << updateServiceUuid();
        return services;
    }
    if (!m_faults.missingDeviceInformation)
        services << kDeviceInformationService;
    if (!m_faults.missingRingService)
        services << ringServiceUuid();
    if (!m_faults.missingFidoService)
        services << VirtualFidoService::serviceUuid();
    return services;
}

QList<platform::GattCharacteristic> VirtualGattServer::characteristics(
    const QBluetoothUuid &serviceUuid) const
{
    using P = QLowEnergyCharacteristic;
    QList<platform::GattCharacteristic> result;
    // A service not offered in the current mode or under the current faults yields an empty list,
    // which hides the FIDO service outside normal mode.
    if (!serviceUuids().contains(serviceUuid))
        return result;
    if (serviceUuid == kDeviceInformationService) {
        result << makeCharacteristic(
            kFirmwareRevision, QStringLiteral("Firmware Revision String"), P::Read, false);
        if (!m_faults.missingSerialNumber)
            result << makeCharacteristic(
                kSerialNumber, QStringLiteral("Serial Number String"), P::Read, false);
        result << makeCharacteristic(
            kSoftwareRevision, QStringLiteral("Software Revision String"), P::Read, false);
    } else if (serviceUuid == ringServiceUuid() || serviceUuid == recoveryServiceUuid()) {
        const bool ring = serviceUuid == ringServiceUuid();
        if (ring && m_faults.missingRingCharacteristic)
            return result;
        // The ring characteristic takes writes without response and notifies unless its fault
        // removes that; the recovery one always notifies. The descriptor fault removes the CCCD
        // from both.
        P::PropertyTypes properties = P::WriteNoResponse;
        if (!(ring && m_faults.ringCharacteristicWithoutNotify))
            properties |= P::Notify;
        result << makeCharacteristic(ring ? ringCharacteristicUuid() : recoveryCharacteristicUuid(),
            QString(), properties, !m_faults.missingNotificationDescriptor);
    } else if (serviceUuid == VirtualFidoService::serviceUuid()) {
        result = m_fido->characteristics();
    } else if (serviceUuid == updateServiceUuid()) {
        // Without an update side the confirmation characteristic offers both notify and indicate;
        // of the three update characteristics only it carries a CCCD.
        const P::PropertyTypes confirmation
            = m_updateSide ? m_updateSide->confirmationProperties() : P::PropertyTypes(P::Notify | P::Indicate);
        result << makeCharacteristic(updateBaseAddressUuid(), QString(), P::WriteNoResponse, false)
               << makeCharacteristic(updateConfirmationUuid(), QString(), confirmation, true)
               << makeCharacteristic(updateRawDataUuid(), QString(), P::WriteNoResponse, false);
    }
    return result;
}

std::optional<QByteArray> VirtualGattServer::read(
    const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid) const
{
    // The FIDO Control Point Length is readable only on a bonded link in normal mode with the FIDO
    // service offered.
    if (m_connected && m_mode == Mode::Normal && serviceUuid == VirtualFidoService::serviceUuid()
        && characteristicUuid == VirtualFidoService::controlPointLengthUuid() && isBonded()
        && serviceUuids().contains(serviceUuid))
        return m_fido->readControlPointLength();
    // Otherwise only Device Information strings are readable, in normal mode. An unknown
    // characteristic, or the serial number under its fault, yields no value.
    if (!m_connected || serviceUuid != kDeviceInformationService || m_mode != Mode::Normal)
        return std::nullopt;
    if (characteristicUuid == kSoftwareRevision)
        return softwareRevision;
    if (characteristicUuid == kFirmwareRevision)
        return firmwareRevision;
    if (characteristicUuid == kSerialNumber && !m_faults.missingSerialNumber)
        return serialNumber;
    return std::nullopt;
}

void VirtualGattServer::writeWithoutResponse(
    const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid, const QByteArray &value)
{
    if (!m_connected)
        return;
    // FIDO writes skip the property and size check below. The value is appended first, so m_writes
    // already holds it while receiveControlPoint runs. It is moved to the rejected record when the
    // service is absent, the target is not the Control Point, there is no bond, or the FIDO
    // service refuses it.
    if (serviceUuid == VirtualFidoService::serviceUuid()) {
        m_writes.append(value);
        if (!serviceUuids().contains(serviceUuid) || characteristicUuid != VirtualFidoService::controlPointUuid()
            || !isBonded() || !m_fido->receiveControlPoint(value, false)) {
            m_writes.removeLast();
            m_rejectedWrites.append(value);
        }
        return;
    }
    bool writable = false;
    // writable stays false for a characteristic the service does not list in the current mode.
    for (const platform::GattCharacteristic &characteristic : characteristics(serviceUuid)) {
        if (characteristic.uuid == characteristicUuid)
            writable = characteristic.properties.testFlag(QLowEnergyCharacteristic::WriteNoResponse);
    }
    // A write longer than the ATT MTU allows never reaches a real device.
    const int attMtu = mtu > 0 ? mtu : kDefaultAttMtu;
    // A negative mtu gives a limit of 247 - 3 = 244 bytes, and an mtu of 0 gives 23 - 3 = 20.
    const int maxWrite = (mtu < 0 ? 247 : attMtu) - 3;
    if (!writable || value.size() > maxWrite) {
        m_rejectedWrites.append(value);
        return;
    }
    m_writes.append(value);
    // With an update side installed, accepted update-service writes go to it alone, with no
    // framing or answer here.
    if (m_updateSide && serviceUuid == updateServiceUuid()) {
        m_updateSide->updateServiceWritten(characteristicUuid, value);
        return;
    }
    if (characteristicUuid == ringCharacteristicUuid()) {
        receiveRingData(value);
    } else if (characteristicUuid == recoveryCharacteristicUuid()) {
        // Each recovery write is recorded as one whole frame, without length framing, and answered
        // with the fixed recoveryReply unless that is empty or the silent fault is set.
        recordFrame(value);
        if (!recoveryReply.isEmpty() && !m_faults.silent)
            queueNotifications(recoveryServiceUuid(), recoveryCharacteristicUuid(), { recoveryReply });
    }
}

bool VirtualGattServer::writeWithResponse(
    const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid, const QByteArray &value)
{
    // Only the FIDO Control Point takes writes with response.
    if (!m_connected || serviceUuid != VirtualFidoService::serviceUuid() || !serviceUuids().contains(serviceUuid)
        || characteristicUuid != VirtualFidoService::controlPointUuid() || !isBonded()
        || !m_fido->receiveControlPoint(value, true)) {
        // Any refused write, whatever the reason, is recorded as rejected and reported as false.
        m_rejectedWrites.append(value);
        return false;
    }
    m_writes.append(value);
    return true;
}

bool VirtualGattServer::writeDescriptor(const QBluetoothUuid &serviceUuid,
    const QBluetoothUuid &characteristicUuid, const QBluetoothUuid &descriptorUuid, const QByteArray &value)
{
    if (!m_connected)
        return false;
    // FIDO descriptors need a bond, and the cccdNeverConfirmed fault refuses them even then.
    if (serviceUuid == VirtualFidoService::serviceUuid()
        && (!isBonded() || m_fido->faults().cccdNeverConfirmed))
        return false;
    for (const platform::GattCharacteristic &characteristic : characteristics(serviceUuid)) {
        // Only a descriptor the characteristic lists can be written; anything else falls through
        // to false.
        if (characteristic.uuid != characteristicUuid || !characteristic.descriptor(descriptorUuid).isValid())
            continue;
        if (descriptorUuid == kClientConfiguration) {
            // A CCCD value must be exactly two bytes; only the low two bits of the first byte are
            // looked at.
            if (value.size() != 2)
                return false;
            // A device refuses a kind of confirmation its characteristic
            // does not offer.
            const quint8 bits = static_cast<quint8>(value.at(0));
            // For example, 02 00 on a ring characteristic that only notifies is refused, as is 01
            // 00 under the ringCharacteristicWithoutNotify fault.
            if (((bits & 0x01) && !characteristic.properties.testFlag(QLowEnergyCharacteristic::Notify))
                || ((bits & 0x02) && !characteristic.properties.testFlag(QLowEnergyCharacteristic::Indicate)))
                return false;
            // Either bit enables delivery, and 00 00 switches it off.
            m_notifyEnabled.insert(characteristicUuid, (static_cast<quint8>(value.at(0)) & 0x03) != 0);
        }
        // A write to an existing descriptor other than the CCCD succeeds and changes nothing.
        return true;
    }
    return false;
}

// Each request is 00 00, a big-endian 16-bit length, then that many payload bytes; one write may
// hold several requests or only part of one.
void VirtualGattServer::receiveRingData(const QByteArray &value)
{
    m_receiveBuffer.append(value);
    while (m_receiveBuffer.size() >= 4) {
        // Requests start with two zero bytes; anything else is not a request.
        if (m_receiveBuffer.at(0) != 0 || m_receiveBuffer.at(1) != 0) {
            m_malformedFrames.append(m_receiveBuffer);
            m_receiveBuffer.clear();
            return;
        }
        // For example, the header 00 00 01 02 announces 258 payload bytes, so the frame completes
        // once 262 bytes are buffered.
        const int length
            = (static_cast<quint8>(m_receiveBuffer.at(2)) << 8) | static_cast<quint8>(m_receiveBuffer.at(3));
        // Incomplete: the bytes stay buffered until the next write.
        if (m_receiveBuffer.size() < length + 4)
            return;
        const QByteArray payload = m_receiveBuffer.mid(4, length);
        m_receiveBuffer.remove(0, length + 4);
        recordFrame(payload);
        answer(payload);
    }
}

void VirtualGattServer::answer(const QByteArray &payload)
{
    if (m_faults.silent)
        return;
    // A handler that returns no value leaves the request unanswered; without a handler every
    // request gets cannedResponse.
    const std::optional<QByteArray> response
        = m_requestHandler ? m_requestHandler(payload) : std::optional<QByteArray>(cannedResponse);
    if (!response)
        return;
    sendAnswer(*response);
}

void VirtualGattServer::sendAnswer(const QByteArray &answerBytes)
{
    if (m_faults.silent || !m_connected)
        return;
    const QByteArray *response = &answerBytes;
    QByteArray framed;
    // Uses the same 4-byte header as requests, except that the topBitInFirstByte fault makes the
    // first byte 0x80.
    framed.append(char(m_faults.topBitInFirstByte ? 0x80 : 0x00));
    framed.append(char(0x00));
    framed.append(char((response->size() >> 8) & 0xFF));
    framed.append(char(response->size() & 0xFF));
    framed.append(*response);

    QList<QByteArray> pieces;
    // With the split fault the frame is cut into nearly equal pieces, the first size % count of
    // them one byte longer: a 10-byte frame split into 3 gives 4, 3 and 3. A frame shorter than
    // count gives one byte per piece and no empty pieces.
    if (m_faults.splitResponseInto > 0) {
        const int count = m_faults.splitResponseInto;
        const int base = framed.size() / count;
        const int extra = framed.size() % count;
        int offset = 0;
        for (int i = 0; i < count && offset < framed.size(); ++i) {
            const int size = base + (i < extra ? 1 : 0);
            pieces.append(framed.mid(offset, size));
            offset += size;
        }
    } else {
        // Otherwise pieces are mtu - 3 bytes, and a zero or negative mtu gives 20-byte pieces.
        const int piece = (mtu > 0 ? mtu : kDefaultAttMtu) - 3;
        for (int offset = 0; offset < framed.size(); offset += piece)
            pieces.append(framed.mid(offset, piece));
    }
    queueNotifications(ringServiceUuid(), ringCharacteristicUuid(), pieces);
}

void VirtualGattServer::notifyLater(const QBluetoothUuid &serviceUuid, const QBluetoothUuid &characteristicUuid,
    const QList<QByteArray> &pieces, int gapMs)
{
    // Without a gap the pieces go out one per event-loop turn.
    if (gapMs <= 0) {
        queueNotifications(serviceUuid, characteristicUuid, pieces);
        return;
    }
    // Piece i is due after gapMs * i, so three pieces with 100 ms go out at 0, 100 and 200 ms.
    // Link and CCCD are checked as each one fires, so a piece due after a disconnect is dropped.
    for (int i = 0; i < pieces.size(); ++i) {
        const QByteArray piece = pieces.at(i);
        QTimer::singleShot(gapMs * i, this, [this, serviceUuid, characteristicUuid, piece] {
            if (m_connected && m_notifyEnabled.value(characteristicUuid, false))
                emit notified(serviceUuid, characteristicUuid, piece);
        });
    }
}

void VirtualGattServer::queueNotifications(const QBluetoothUuid &serviceUuid,
    const QBluetoothUuid &characteristicUuid, const QList<QByteArray> &pieces)
{
    // Each notification is its own radio event, so each goes out on its own
    // turn of the event loop, in order.
    for (const QByteArray &piece : pieces) {
        // Queued calls to the same object run in posting order, and the link and CCCD are checked
        // when each call runs, so pieces queued before a disconnect or a CCCD switch-off are
        // dropped.
        QMetaObject::invokeMethod(
            this,
            [this, serviceUuid, characteristicUuid, piece] {
                if (m_connected && m_notifyEnabled.value(characteristicUuid, false))
                    emit notified(serviceUuid, characteristicUuid, piece);
            },
            Qt::QueuedConnection);
    }
}

} // namespace vaxon::sim
