/*
 * Drives a ring's FIDO GATT service through the generic low-energy link. connectToDevice starts
 * the link; connectionComplete wraps the FIDO service and asks for its details; fido_servicesFound
 * finds the three characteristics and reads Control Point Length; fido_characteristicRead stores
 * that length and subscribes to Status, and the descriptor-written handler reports
 * deviceConnected. Outgoing messages leave as one MSG fragment and then SEQ continuations, each
 * sent only after the previous write is confirmed or paced, while Status notifications feed the
 * reassembler. m_generation rises on every connect, reset and failure, and every queued handler
 * compares its captured copy so events from an earlier connection are dropped.
 */
#include "bluetooth/lowenergychannelu2f.h"

#include "advertisement.h"
#include "logging.h"

#include <QStringList>

namespace {

// Command byte that opens the first fragment of every outgoing message; continuation fragments
// start with a SEQ byte instead.
constexpr quint8 kMsg = 0x83;
// Written to the Status characteristic's Client Characteristic Configuration descriptor; in BLE
// this little-endian value sets the notifications bit.
const QByteArray kEnableNotifications = QByteArray::fromHex("0100");

QStringList uuidList(const QList<vaxon::platform::GattCharacteristic> &characteristics)
{
    QStringList result;
    for (const auto &characteristic : characteristics)
        result << characteristic.uuid.toString();
    return result;
}

QString descriptorList(const vaxon::platform::GattCharacteristic &characteristic)
{
    QStringList result;
    for (const auto &descriptor : characteristic.descriptors)
        result << descriptor.uuid.toString();
    return result.join(QLatin1Char(','));
}

// SEQ counts 0..0x7F and wraps, so 0x7E gives 0x7F and 0x7F gives 0; the top bit stays clear and a
// continuation never starts with a byte like kMsg.
quint8 nextSeqAfter(quint8 seq)
{
    return seq >= 0x7F ? 0 : quint8(seq + 1);
}

} // namespace

QBluetoothUuid LowEnergyChannelU2F::serviceUuid()
{
    return QBluetoothUuid(quint16(0xFFFD));
}
QBluetoothUuid LowEnergyChannelU2F::controlPointUuid()
{
    return QBluetoothUuid(QStringLiteral("F1D0FFF1-DEAA-ECEE-B42F-C9BA7ED623BB"));
}
QBluetoothUuid LowEnergyChannelU2F::statusUuid()
{
    return QBluetoothUuid(QStringLiteral("F1D0FFF2-DEAA-ECEE-B42F-C9BA7ED623BB"));
}
QBluetoothUuid LowEnergyChannelU2F::controlPointLengthUuid()
{
    return QBluetoothUuid(QStringLiteral("F1D0FFF3-DEAA-ECEE-B42F-C9BA7ED623BB"));
}

int LowEnergyChannelU2F::controlPointLengthFrom(const QByteArray &value)
{
    // Big-endian over every byte; a value wider than 32 bits saturates, which
    // clamps the same way.
    quint64 length = 0;
    for (const char byte : value)
        length = std::min<quint64>((length << 8) | quint8(byte), 0xFFFFFFFFu);
    // Worked values: bytes 00 80 give 128 and pass; a single byte 01 gives 1 and becomes 20; bytes
    // 02 00 00 give 131072 and become 512.
    if (length < quint64(kMinControlPointLength)) {
        SPDLOG_WARN("Cap invalid CP len");
        return kMinControlPointLength;
    }
    if (length > quint64(kMaxControlPointLength)) {
        SPDLOG_WARN("Cap invalid CP len");
        return kMaxControlPointLength;
    }
    return int(length);
}

// The link lives in a shared_ptr with the Qt-aware deleter; the timer is parented here so it
// follows this object's thread.
LowEnergyChannelU2F::LowEnergyChannelU2F()
    : m_link(new LowEnergyChannel(), SharedPtrDeleterQ())
{
    m_discoveryTimer.setParent(this);
    m_discoveryTimer.setObjectName(QStringLiteral("FidoDiscoveryTimer"));
    m_discoveryTimer.setSingleShot(true);
    m_discoveryTimer.setInterval(kDiscoveryTimeoutMs);
    connect(&m_discoveryTimer, &QTimer::timeout, this, &LowEnergyChannelU2F::discoveryTimedOut);
}

LowEnergyChannelU2F::~LowEnergyChannelU2F()
{
    m_discoveryTimer.stop();
}

// Compares a handler's captured generation with the live one and logs the mismatch; the text
// argument is not used.
bool LowEnergyChannelU2F::isCurrent(quint64 generation, const char *) const
{
    if (generation == m_generation)
        return true;
    SPDLOG_ERROR("Received seq {} but have {}", generation, m_generation);
    return false;
}

std::shared_ptr<LowEnergyChannelU2FObserver> LowEnergyChannelU2F::releaseObserver()
{
    return std::exchange(m_observer, nullptr);
}

// shared_from_this needs this object to be owned by a std::shared_ptr already. Bumping the
// generation first makes handlers from any earlier connection ignore their events.
void LowEnergyChannelU2F::connectToDevice(
    const Advertisement &advertisement, std::shared_ptr<LowEnergyChannelU2FObserver> observer)
{
    Q_ASSERT(observer);
    SPDLOG_INFO("Connect to device in state {}", m_state);
    m_state = Connecting;
    m_observer = std::move(observer);
    ++m_generation;
    m_link->connectToDevice(advertisement, std::weak_ptr<LowEnergyChannelObserver>(shared_from_this()));
}

// Releases the observer before calling it, so a later disconnectionComplete finds none and cannot
// report twice. The link itself is not disconnected here, which is why the later failure paths
// call it themselves.
void LowEnergyChannelU2F::failConnection(const QString &text)
{
    ++m_generation;
    m_state = Disconnected;
    if (const auto observer = releaseObserver())
        observer->deviceError(text);
}

void LowEnergyChannelU2F::connectionComplete(Failure failure)
{
    SPDLOG_INFO("Connection complete in state {}", m_state);
    if (failure) {
        SPDLOG_ERROR("Failed to connect to U2F device - {}/{}", failure->first.text(), failure->second);
        // An error with empty text still reaches the observer as a readable message.
        const QString text = failure->first.text().isEmpty() ? tr("Connection error") : failure->first.text();
        failConnection(text);
        return;
    }
    SPDLOG_INFO("Ring connected. Start U2F Discovery");
    m_state = DiscoveringServices;
    // Service discovery by the link is complete here, so a missing FIDO UUID is final.
    if (!m_link->discoveredServices().contains(serviceUuid())) {
        SPDLOG_ERROR("Device does not advertise FIDO");
        m_state = Disconnected;
        m_link->disconnectFromDevice();
        failConnection(QStringLiteral("Device does not advertise authenticator"));
        return;
    }
    vaxon::platform::GattService *service = m_link->createServiceObject(serviceUuid(), nullptr);
    if (!service) {
        SPDLOG_ERROR("Could not create FIDO channel ?");
        m_state = Disconnected;
        m_link->disconnectFromDevice();
        failConnection(QStringLiteral("Device does not advertise authenticator"));
        return;
    }
    // The service was created without a Qt parent; this shared_ptr owns it until reset replaces
    // the record.
    m_record.service = std::shared_ptr<vaxon::platform::GattService>(service, SharedPtrDeleterQ());
    // Bounds the detail discovery; fido_servicesFound and fido_characteristicRead restart it for
    // their own steps.
    m_discoveryTimer.start();
    const quint64 generation = m_generation;
    connect(service, &vaxon::platform::GattService::stateChanged, this,
        [this, generation](QLowEnergyService::ServiceState state) {
            if (generation == m_generation)
                fido_stateChanged(state);
        },
        Qt::QueuedConnection);
    // Confirmed writes: the step after a write with response, or its failure.
    connect(service, &vaxon::platform::GattService::characteristicWritten, this,
        [this, generation](const Characteristic &characteristic, const QByteArray &value) {
            // Only a write sent with response sets awaitingWriteConfirmation, so a written signal
            // after a write without response cannot advance the transmission a second time
            // alongside its pacing timer.
            if (!m_record.awaitingWriteConfirmation || generation != m_generation) {
                if (generation != m_generation)
                    SPDLOG_ERROR("Sequence changed during write from {} to {}", generation, m_generation);
                return;
            }
            m_record.awaitingWriteConfirmation = false;
            fido_characteristicWritten(characteristic, value);
        },
        Qt::QueuedConnection);
    // Failures are not gated on the flag: any refused write on a current connection ends it.
    connect(service, &vaxon::platform::GattService::characteristicWriteFailed, this,
        [this, generation](const Characteristic &, const QByteArray &) {
            if (generation != m_generation) {
                SPDLOG_ERROR("Sequence changed during write from {} to {}", generation, m_generation);
                return;
            }
            fido_characteristicWriteFailed();
        },
        Qt::QueuedConnection);
    service->discoverDetails();
}

void LowEnergyChannelU2F::fido_stateChanged(QLowEnergyService::ServiceState state)
{
    SPDLOG_INFO("FIDO service state changed to {} in channel state {}", state, m_state);
    switch (state) {
    case QLowEnergyService::InvalidService:
        SPDLOG_ERROR("FIDO service became invalid");
        disconnectWithError(tr("Ring connection terminated"));
        break;
    case QLowEnergyService::RemoteService:
        break;
    case QLowEnergyService::RemoteServiceDiscovering:
        SPDLOG_INFO("Discovering FIDO service details");
        break;
    case QLowEnergyService::RemoteServiceDiscovered:
        fido_servicesFound();
        break;
    case QLowEnergyService::LocalService:
        SPDLOG_ERROR("Local service ?");
        break;
    default:
        SPDLOG_CRITICAL("Invalid enum");
        break;
    }
}

void LowEnergyChannelU2F::fido_servicesFound()
{
    // The record may already be cleared by reset when this queued event arrives.
    if (!m_record.service)
        return;
    const QList<Characteristic> characteristics = m_record.service->characteristics();
    SPDLOG_INFO("FIDO discovered services={} characteristics={} in state {}", m_link->discoveredServices().size(),
        uuidList(characteristics).join(QLatin1Char('\n')), m_state);

    // Returns the first characteristic with the UUID, by value.
    const auto find = [&characteristics](const QBluetoothUuid &uuid) -> std::optional<Characteristic> {
        for (const Characteristic &characteristic : characteristics) {
            if (characteristic.uuid == uuid)
                return characteristic;
        }
        return std::nullopt;
    };
    const auto controlPoint = find(controlPointUuid());
    const auto length = find(controlPointLengthUuid());
    const auto status = find(statusUuid());
    if (!controlPoint || !length || !status) {
        SPDLOG_ERROR("Some FIDO characteristics are missing");
        disconnectWithError(tr("Ring authentication denied"));
        return;
    }
    // Stored before the validity checks; disconnectWithError clears the record again if they fail.
    m_record.controlPoint = controlPoint;
    m_record.controlPointLengthCharacteristic = length;
    m_record.status = status;
    if (!controlPoint->isValid() || !length->isValid() || !status->isValid()) {
        SPDLOG_ERROR("One of FIDO characteristics is not valid");
        disconnectWithError(tr("FIDO charactersitics not valid"));
        return;
    }
    // Responses arrive only as Status notifications, so a Status without Notify is useless.
    if (!status->properties.testFlag(QLowEnergyCharacteristic::Notify)) {
        SPDLOG_ERROR("Invalid FIDO characteristic - no notify");
        disconnectWithError(tr("FIDO charactersitics not valid"));
        return;
    }
    SPDLOG_INFO("FIDO status descriptors are = {}", descriptorList(*status));
    SPDLOG_INFO("FIDO control point length descriptors are = {}", descriptorList(*length));
    SPDLOG_INFO("FIDO control point descriptors are = {}", descriptorList(*controlPoint));
    m_discoveryTimer.start();
    const quint64 generation = m_generation;
    // Connected only now, so reads before the characteristics are known never reach
    // fido_characteristicRead.
    connect(m_record.service.get(), &vaxon::platform::GattService::characteristicRead, this,
        [this, generation](const Characteristic &characteristic, const QByteArray &value) {
            if (isCurrent(generation, "read"))
                fido_characteristicRead(characteristic, value);
        },
        Qt::QueuedConnection);
    SPDLOG_INFO("Read control point length characteristics");
    m_record.service->readCharacteristic(*length);
}

void LowEnergyChannelU2F::fido_characteristicRead(const Characteristic &characteristic, const QByteArray &value)
{
    // Only the first Control Point Length read, made during discovery, advances the state; later
    // reads are ignored and length updates come through characteristicChanged.
    if (m_state == Disconnected || m_state == Connecting) {
        SPDLOG_ERROR("Received characteristic change in state {}", m_state);
        return;
    }
    if (characteristic.uuid != controlPointLengthUuid() || m_state != DiscoveringServices)
        return;
    SPDLOG_INFO("Received initial control point read");
    m_state = Connected;
    m_discoveryTimer.stop();
    const int length = controlPointLengthFrom(value);
    SPDLOG_INFO("Control point length is {}", length);
    m_record.controlPointLength = length;

    const quint64 generation = m_generation;
    // Hooked up before the subscription is written, so no notification after it is missed.
    connect(m_record.service.get(), &vaxon::platform::GattService::characteristicChanged, this,
        [this, generation](const Characteristic &changed, const QByteArray &changedValue) {
            if (isCurrent(generation, "change"))
                fido_characteristicChanged(changed, changedValue);
        },
        Qt::QueuedConnection);
    SPDLOG_INFO("Subscribing to status");
    const vaxon::platform::GattDescriptor configuration = m_record.status->descriptor(
        QBluetoothUuid(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration));
    if (!configuration.isValid())
        SPDLOG_CRITICAL("FIDO Status clientCharacteristicConfiguration() not valid ? {}", descriptorList(*m_record.status));
    // SingleShotConnection removes the handler after its first call, so only one descriptor write
    // reports deviceConnected per connection.
    connect(m_record.service.get(), &vaxon::platform::GattService::descriptorWritten, this,
        [this, generation](const vaxon::platform::GattDescriptor &, const QByteArray &) {
            SPDLOG_INFO("Descriptor written");
            if (generation != m_generation) {
                SPDLOG_ERROR("Called out of seq");
                return;
            }
            m_discoveryTimer.stop();
            SPDLOG_INFO("Notify observer that we connected");
            if (m_observer)
                m_observer->deviceConnected();
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // A subscription the ring never confirms fails the connection after the
    // discovery time instead of leaving it half open.
    m_discoveryTimer.start();
    SPDLOG_INFO("Write descriptor");
    m_record.service->writeDescriptor(configuration, kEnableNotifications);
}

void LowEnergyChannelU2F::sendFrame(const QByteArray &message)
{
    SPDLOG_INFO("Send frame in state {}", m_state);
    if (m_state != Connected) {
        SPDLOG_ERROR("Sending data when not connected ?");
        return;
    }
    // The MSG header carries the length in two bytes, so 65535 is the largest message it can
    // state.
    if (message.size() > kMaxMessageSize) {
        SPDLOG_CRITICAL("APDU data too large ? {} bytes", message.size());
        disconnectWithError(QStringLiteral("Data too large"));
        return;
    }
    // A message sent during another one waits in the queue; more than kMaxQueuedMessages waiting
    // ends the connection.
    if (m_record.transmitInProgress) {
        SPDLOG_WARN("TX already in progress. Queue");
        m_record.transmitQueue.append(message);
        if (m_record.transmitQueue.size() > kMaxQueuedMessages) {
            SPDLOG_CRITICAL("Too many frames queued. Website DoSing us ?");
            disconnectWithError(QStringLiteral("Trying to send too much data"));
        }
        return;
    }
    // value_or gives 0 before any length was read; a read length is clamped to at least 20 and
    // passes.
    const int cpl = m_record.controlPointLength.value_or(0);
    if (cpl <= 3) {
        SPDLOG_CRITICAL("Max write too small ? - {}", cpl);
        disconnectWithError(QStringLiteral("Internal state error"));
        return;
    }
    // Example with length 20 and a 50-byte message: header 83 00 32 plus 17 bytes, leaving 33
    // bytes for continuations SEQ 0 with 19 bytes and SEQ 1 with 14.
    QByteArray fragment;
    fragment.append(char(kMsg));
    fragment.append(char((message.size() >> 8) & 0xFF));
    fragment.append(char(message.size() & 0xFF));
    fragment.append(message.left(cpl - 3));
    m_record.transmitRemainder = message.mid(cpl - 3);
    // Every message restarts its continuations at SEQ 0.
    m_record.nextSeq = 0;
    m_record.transmitInProgress = true;
    SPDLOG_INFO("Write mode is {:x}", int(m_record.controlPoint->properties.toInt()));
    writeFragment(fragment);
}

void LowEnergyChannelU2F::sendCurrentDescriptorContinuation()
{
    // The length is re-read for each fragment, so a length changed mid-message applies to the
    // remaining continuations.
    const int cpl = *m_record.controlPointLength;
    QByteArray fragment(1, char(m_record.nextSeq));
    fragment.append(m_record.transmitRemainder.left(cpl - 1));
    // The min keeps remove inside the buffer when fewer bytes are left than a fragment holds.
    m_record.transmitRemainder.remove(0, std::min<qsizetype>(cpl - 1, m_record.transmitRemainder.size()));
    m_record.nextSeq = nextSeqAfter(m_record.nextSeq);
    writeFragment(fragment);
}

void LowEnergyChannelU2F::writeFragment(const QByteArray &fragment)
{
    using Mode = vaxon::platform::GattService::WriteMode;
    // Copied so the pacing lambda owns its own characteristic after this call returns.
    const Characteristic controlPoint = *m_record.controlPoint;
    const quint64 generation = m_generation;
    if (controlPoint.properties.testFlag(QLowEnergyCharacteristic::WriteNoResponse)) {
        m_record.service->writeCharacteristic(controlPoint, fragment, Mode::WithoutResponse);
        // No confirmation comes back: pace the next fragment ourselves.
        QTimer::singleShot(kWriteWithoutResponsePaceMs, this, [this, generation, controlPoint, fragment] {
            if (generation != m_generation) {
                SPDLOG_ERROR("Sequence changed during write from {} to {}", generation, m_generation);
                return;
            }
            fido_characteristicWritten(controlPoint, fragment);
        });
        return;
    }
    // Set before the write so the confirmation handler accepts the written signal it produces.
    m_record.awaitingWriteConfirmation = true;
    m_record.service->writeCharacteristic(controlPoint, fragment, Mode::WithResponse);
}

void LowEnergyChannelU2F::fido_characteristicWritten(const Characteristic &characteristic, const QByteArray &value)
{
    if (m_state != Connected) {
        SPDLOG_WARN("Received written when not connected ? {}", value.toHex());
        return;
    }
    if (characteristic.uuid != controlPointUuid())
        return;
    // The current message's continuations go out before any queued message starts.
    if (!m_record.transmitRemainder.isEmpty()) {
        sendCurrentDescriptorContinuation();
    } else if (!m_record.transmitQueue.isEmpty()) {
        SPDLOG_INFO("Send more pending frames");
        const QByteArray next = m_record.transmitQueue.takeFirst();
        // Cleared first, otherwise sendFrame would see a transmission in progress and queue the
        // message again.
        m_record.transmitInProgress = false;
        sendFrame(next);
    } else {
        m_record.transmitInProgress = false;
    }
}

void LowEnergyChannelU2F::fido_characteristicWriteFailed()
{
    // A refused Control Point write would leave its message in progress for
    // ever and every later one queued behind it.
    SPDLOG_ERROR("Control point write failed in state {}", m_state);
    disconnectWithError(QStringLiteral("Control point write failed"));
}

void LowEnergyChannelU2F::fido_characteristicChanged(const Characteristic &characteristic, const QByteArray &value)
{
    if (m_state != Connected) {
        SPDLOG_ERROR("Received characteristic change in state {}", m_state);
        return;
    }
    // A new length is clamped like the first read and passed on to the observer.
    if (characteristic.uuid == controlPointLengthUuid()) {
        m_record.controlPointLength = controlPointLengthFrom(value);
        if (m_observer)
            m_observer->deviceControlPointLengthChanged(*m_record.controlPointLength);
        return;
    }
    if (characteristic.uuid != statusUuid()) {
        SPDLOG_WARN("Other characteristic changed {}", characteristic.uuid);
        return;
    }
    // The reassembler collects fragments across notifications and returns Pending until a whole
    // message is complete.
    const FidoBleReassembler::Result result = m_record.reception.feed(value);
    switch (result.kind) {
    case FidoBleReassembler::Result::Pending:
        break;
    case FidoBleReassembler::Result::Message:
        if (m_observer)
            m_observer->deviceFrameReceived(result.message);
        break;
    case FidoBleReassembler::Result::Failure:
        disconnectWithError(result.error);
        break;
    }
}

// Replacing the record drops the service, queue, partial transmission and reassembly state; the
// generation bump silences every handler still queued for them.
void LowEnergyChannelU2F::reset()
{
    m_state = Disconnected;
    m_discoveryTimer.stop();
    m_record = ConnectionRecord();
    ++m_generation;
}

void LowEnergyChannelU2F::disconnectWithError(const QString &text)
{
    SPDLOG_ERROR("Disconnect with error in state {} - {}", m_state, text);
    // Returning when already Disconnected means a second error on the same connection reports
    // nothing.
    if (m_state == Disconnected)
        return;
    reset();
    m_link->disconnectFromDevice();
    if (const auto observer = releaseObserver())
        observer->deviceError(text);
}

void LowEnergyChannelU2F::disconnectFromDevice()
{
    SPDLOG_INFO("Disconnect from device in state {}", m_state);
    if (m_state == Disconnected)
        return;
    // Unlike the error paths, the observer is kept.
    reset();
    m_link->disconnectFromDevice();
}

void LowEnergyChannelU2F::discoveryTimedOut()
{
    SPDLOG_ERROR("FIDO service discovery timeout in state {}", m_state);
    // A timeout that was queued before reset stopped the timer is ignored here.
    if (m_state == Disconnected)
        return;
    reset();
    m_link->disconnectFromDevice();
    if (const auto observer = releaseObserver())
        observer->deviceError(tr("Service discovery timeout"));
}

void LowEnergyChannelU2F::disconnectionComplete(Failure failure)
{
    SPDLOG_INFO("Disconnect complete in state {}", m_state);
    // Runs even when a failure path already reset and released the observer; that case logs and
    // returns without a second notification.
    reset();
    const auto observer = releaseObserver();
    if (!observer) {
        SPDLOG_ERROR("No observer ?");
        return;
    }
    if (failure) {
        SPDLOG_ERROR("Device disconnected with error {}/{}", failure->first.text(), failure->second);
        observer->deviceError(failure->first.text());
    } else {
        SPDLOG_WARN("Device disconnected by itself");
        observer->deviceDisconnected();
    }
}
