/*
 * Runs one BLE link to a ring. Connection leads to service discovery. For the ring class, three
 * device-information reads check the protocol version, then the observer is asked to pair, and
 * only then are the ring service's details discovered and notifications enabled, which completes
 * the open. Every failure passes through reconnectOrErrorOut, which marks a reconnect, stores the
 * error for cleanup, or reports it. m_sequence rises at each transition, so a late pairing answer
 * can be judged stale. Writes are framed and chunked by MTU, or paced for the bootloader.
 */
#include "bluetooth/bluetoothchannelimpl.h"

#include "bluetooth/bluetoothstatemanager.h"
#include "bluetooth/pairing.h"
#include "constants.h"
#include "controllers/failurereportcontroller.h"
#include "logging.h"
#include "tracecontext.h"

#include <QCoreApplication>
#include <QLowEnergyCharacteristic>

#include <stdexcept>

using vaxon::platform::GattCentral;
using vaxon::platform::GattCharacteristic;
using vaxon::platform::GattDescriptor;
using vaxon::platform::GattService;

namespace {

// The ring-protocol version this application speaks; a ring whose major
// number is higher is refused.
const char *const kAppProtocolVersion = "6.1.0";
// Chunk size assumed when the OS gives no MTU.
constexpr int kDefaultChunkSize = 200;
// Bytes of each ATT write taken by its header, so the chunk size is MTU minus 3; for example, MTU
// 247 gives 244-byte chunks.
constexpr int kAttWriteHeader = 3;
// decideReconnect counts before it compares, so with a limit of 5 at most 4 reconnects are made.
constexpr int kReconnectLimit = 5;
// Pause before a reconnect's _connect, counted from when the controller becomes unconnected.
constexpr int kReconnectDelayMs = 1000;
// Limit from connectToDevice to the connected signal; the timer is single-shot.
constexpr int kConnectionTimeoutMs = 30000;

const QBluetoothUuid kDeviceInformationService(QBluetoothUuid::ServiceClassUuid::DeviceInformation);
const QBluetoothUuid kSoftwareRevision(QBluetoothUuid::CharacteristicType::SoftwareRevisionString);
const QBluetoothUuid kFirmwareRevision(QBluetoothUuid::CharacteristicType::FirmwareRevisionString);
const QBluetoothUuid kSerialNumber(QBluetoothUuid::CharacteristicType::SerialNumberString);
const QBluetoothUuid kClientConfiguration(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
// All three must be present and read before pairing is asked; m_informationReadsDone is compared
// with this list's size.
const QList<QBluetoothUuid> kRequiredInformation { kSoftwareRevision, kFirmwareRevision, kSerialNumber };

std::string uuidText(const QBluetoothUuid &uuid)
{
    return uuid.toString().toStdString();
}

std::string describe(const GattCharacteristic &characteristic)
{
    return fmt::format("QLowEnergyCharacteristic(name={}, uuid={})", characteristic.name.toStdString(),
        uuidText(characteristic.uuid));
}

std::string describe(const GattDescriptor &descriptor)
{
    return fmt::format(
        "QLowEnergyDescriptor(name={}, uuid={})", descriptor.name.toStdString(), uuidText(descriptor.uuid));
}

// Lower-case hex; a value longer than 32 bytes as its first and last 16.
std::string hexText(const QByteArray &value)
{
    // For example, 40 bytes show as 32 hex characters, then "...", then 32 more.
    if (value.size() > 32)
        return (value.left(16).toHex() + "..." + value.right(16).toHex()).toStdString();
    return value.toHex().toStdString();
}

std::string errorText(const std::optional<Error> &error)
{
    return error ? fmt::format("{}", *error) : std::string("!NoError!");
}

void recordIssue(const QString &key, const QString &value)
{
    // Does nothing when no failure report is open.
    if (const auto issue = FailureReportController::currentIssue())
        issue->keyValues.insert(key, value);
}

} // namespace

BluetoothChannelImpl::BluetoothChannelImpl(Channel *owner)
    : QObject(owner)
    , m_deferred(nullptr)
    , m_owner(owner)
{
    VAXON_TRACE_SCOPE();
    // Starts from the version of an empty text, so the owner's software-revision binding has a
    // value before any ring is read.
    m_protocolVersion.setValue(vaxon::SemanticVersion(QByteArray()));
    // The owner's properties are bound to this object's state; the destructor removes these
    // bindings.
    m_owner->bindableSoftwareRevision().setBinding([this] { return m_protocolVersion.value().rawText; });
    m_owner->bindableMtu().setBinding([this] { return m_chunkSize.value(); });
    // The service and characteristic UUIDs follow the owner's service class, so setting the class
    // in open switches both.
    m_serviceUuid.setBinding(
        [this] { return serviceUuidFor(m_owner->bindableServiceClass().value(), false); });
    m_characteristicUuid.setBinding(
        [this] { return serviceUuidFor(m_owner->bindableServiceClass().value(), true); });

    // The timers are children so that they can be found by name.
    m_windowTimer.setParent(this);
    m_connectionTimer.setParent(this);
    m_discoveryTimer.setParent(this);
    m_windowTimer.setObjectName(QStringLiteral("RecoveryWindowTimer"));
    m_windowTimer.setInterval(1000);
    m_windowTimer.setSingleShot(false);
    // Every second the bootloader byte count resets, which makes write's pacing a per-second
    // window.
    connect(&m_windowTimer, &QTimer::timeout, this, [this] { m_recoveryBytesInWindow = 0; });

    m_connectionTimer.setObjectName(QStringLiteral("ConnectionTimer"));
    m_connectionTimer.setInterval(kConnectionTimeoutMs);
    m_connectionTimer.setSingleShot(true);
    connect(&m_connectionTimer, &QTimer::timeout, this, &BluetoothChannelImpl::onConnectionTimeout);

    m_discoveryTimer.setObjectName(QStringLiteral("DiscoveryTimer"));
    m_discoveryTimer.setInterval(kDiscoveryTimeoutMs);
    m_discoveryTimer.setSingleShot(true);
    connect(&m_discoveryTimer, &QTimer::timeout, this, &BluetoothChannelImpl::onDiscoveryTimeout);

    // There may be no state manager yet; open tries again.
    watchBluetoothState();
}

void BluetoothChannelImpl::watchBluetoothState()
{
    BluetoothStateManager *stateManager = BluetoothStateManager::instance();
    // The same manager is already watched, so no second connection is made.
    if (stateManager == m_watchedStateManager)
        return;
    if (!stateManager) {
        // Nothing would tell this channel that the adapter powered off.
        SPDLOG_WARN("No Bluetooth state manager yet: the adapter's power is not watched");
        return;
    }
    connect(stateManager, &BluetoothStateManager::bluetoothStateChanged, this,
        &BluetoothChannelImpl::bluetoothStateChanged, Qt::UniqueConnection);
    m_watchedStateManager = stateManager;
}

BluetoothChannelImpl::~BluetoothChannelImpl()
{
    withdrawPairingQuestion();
    // Bindings on the owner refer to this object; the owner outlives it only
    // for the rest of its own destructor.
    m_owner->bindableSoftwareRevision().setBinding(QPropertyBinding<QByteArray>());
    m_owner->bindableMtu().setBinding(QPropertyBinding<int>());
}

QBluetoothUuid BluetoothChannelImpl::serviceUuidFor(
    vaxon::VaxonServiceClass serviceClass, bool characteristic) const
{
    switch (serviceClass) {
    case vaxon::VaxonServiceClass::Vaxon:
        return characteristic ? Constants::RingDataCharacteristicUuid : Constants::RingServiceUuid;
    case vaxon::VaxonServiceClass::Bootloader:
        return characteristic ? Constants::RecoveryDataCharacteristicUuid : Constants::RecoveryServiceUuid;
    }
    // Reached only for a service class that matches no case.
    VAXON_THROW(std::invalid_argument("Invalid service type"));
}

IChannelObserver *BluetoothChannelImpl::observer() const
{
    return m_owner->observer.get();
}

// --- opening ---

void BluetoothChannelImpl::open(vaxon::Address address, vaxon::VaxonServiceClass serviceClass)
{
    VAXON_TRACE_SCOPE();
    // Each open makes pairing answers captured under the previous sequence stale.
    ++m_sequence;
    recordIssue(QStringLiteral("RingAddress"), address.name());

    std::optional<Error> refusal;
    // A live controller or ring service means a link is still open or not yet cleaned up; the open
    // is refused through channel_error, not channel_opened.
    if (m_pController)
        refusal = Error(VaxonError::GeneralError,
            QStringLiteral("BluetoothChannel::open() called with invalid controller!"), {});
    else if (m_ringService)
        refusal = Error(VaxonError::GeneralError,
            QStringLiteral("BluetoothChannel::open() called with invalid service!"), {});
    else if (!address.deviceInfo().isValid())
        refusal = Error(VaxonError::GeneralError,
            QStringLiteral("BluetoothChannel::open() called with invalid bluetooth address!"), {});
    if (refusal) {
        if (IChannelObserver *target = observer())
            target->channel_error(*refusal);
        return;
    }

    const QBluetoothDeviceInfo &device = address.deviceInfo();
    recordIssue(QStringLiteral("BleDeviceName"), device.name());
    recordIssue(QStringLiteral("BleDeviceAddress"), device.address().toString());
    recordIssue(QStringLiteral("BleDeviceRssi"), QString::number(device.rssi()));
    recordIssue(QStringLiteral("BleDeviceUuid"), device.deviceUuid().toString());

    // A fresh attempt: retries count from zero, and a failure reports as a failed open only once
    // an error during this open sets the flag again.
    m_reportFailureAsOpened = false;
    m_reconnectCount = 0;
    // Picks up a state manager that did not exist when this object was built.
    watchBluetoothState();

    // The controller is a child of this object; _cleanup deletes it.
    m_pController = GattCentral::create(device, this);
    connect(m_pController, &GattCentral::connected, this, &BluetoothChannelImpl::bleControllerConnected);
    connect(m_pController, &GattCentral::errorOccurred, this, &BluetoothChannelImpl::bleControllerError);
    connect(
        m_pController, &GattCentral::disconnected, this, &BluetoothChannelImpl::bleControllerDisconnected);
    connect(
        m_pController, &GattCentral::serviceDiscovered, this, &BluetoothChannelImpl::bleServiceDiscovered);
    connect(m_pController, &GattCentral::discoveryFinished, this,
        &BluetoothChannelImpl::bleControllerDiscoveryFinished);
    connect(m_pController, &GattCentral::mtuChanged, this, &BluetoothChannelImpl::bleMtuChanged);
    connect(
        m_pController, &GattCentral::stateChanged, this, &BluetoothChannelImpl::bleControllerStateChanged);
    m_pController->setRemoteAddressType(QLowEnergyController::PublicAddress);

    // Stays set until the notification descriptor is written. While it is set, timeouts act,
    // errors clean up with channel_opened(error), and MTU changes are deferred.
    m_openPending = true;
    m_owner->bindableServiceClass().setValue(serviceClass);
    m_address = std::move(address);

    SPDLOG_INFO("Connecting! MAC: {}", device.address());
    QStringList services;
    for (const QBluetoothUuid &uuid : device.serviceUuids())
        services << uuid.toString();
    SPDLOG_INFO("Services are: {}", services.join(QStringLiteral(", ")));

    // Queued through m_deferred with zero delay rather than run here, so open returns first and
    // cancelAll can still drop the connect.
    m_deferred.call([this] { _connect(); }, 0);
}

void BluetoothChannelImpl::_connect()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO(
        "BluetoothChannelImpl::_connect({})", m_pController ? m_pController->remoteName() : QString());
    ++m_sequence;
    // Clears the reconnect and error marks of the previous attempt, so reconnectOrErrorOut acts
    // again.
    m_reconnecting = false;
    m_erroredController.clear();
    m_storedError.reset();
    // close or _cleanup may have removed the controller while this call was queued.
    if (!m_pController)
        return;
    // Service objects of an earlier connection of this attempt (a reconnect)
    // died with that connection: discovery must create them anew.
    discardService(m_ringService);
    discardService(m_informationService);
    m_ringCharacteristic = {};
    // If connected does not arrive within 30 s, onConnectionTimeout disconnects and reports the
    // failure.
    m_connectionTimer.start();
    m_pController->connectToDevice();
}

void BluetoothChannelImpl::bleControllerConnected()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothChannelImpl::bleControllerConnected()");
    m_connectionTimer.stop();
    // Discovery is timed only while the open is pending.
    if (m_openPending)
        m_discoveryTimer.start();
    m_pController->discoverServices();
}

void BluetoothChannelImpl::bleControllerDisconnected()
{
    SPDLOG_WARN("BluetoothChannelImpl::bleControllerDisconnected()");
}

void BluetoothChannelImpl::bleServiceDiscovered(const QBluetoothUuid &serviceUuid)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothChannelImpl::bleServiceDiscovered() {}", uuidText(serviceUuid));
    if (serviceUuid == m_serviceUuid.value()) {
        // The first object per service is kept, so a repeated discovery event creates no second
        // one.
        if (!m_ringService)
            m_ringService = m_pController->createServiceObject(serviceUuid, this);
    } else if (serviceUuid == kDeviceInformationService) {
        if (!m_informationService)
            m_informationService = m_pController->createServiceObject(serviceUuid, this);
    }
}

void BluetoothChannelImpl::bleControllerDiscoveryFinished()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothChannelImpl::bleControllerDiscoveryFinished()");
    const vaxon::VaxonServiceClass serviceClass = m_owner->serviceClass();
    SPDLOG_INFO("Service class is {}", serviceClass);
    // The ring class needs both services and reads the information service first, with pairing
    // after its reads. The recovery class needs only its own service and goes straight to its
    // details.
    if (serviceClass == vaxon::VaxonServiceClass::Vaxon) {
        if (m_ringService && m_informationService) {
            // In another state the discovery timer ends the attempt.
            if (m_informationService->state() == QLowEnergyService::RemoteService) {
                connect(m_informationService, &GattService::stateChanged, this,
                    &BluetoothChannelImpl::informationDetailsDiscovered);
                m_informationService->discoverDetails();
            }
        } else {
            SPDLOG_ERROR("   did not find a service on the ring");
            // A missing service ends the attempt without a retry.
            reconnectOrErrorOut(Error(VaxonError::ProtocolError, QStringLiteral("Connection Error"),
                                    QStringLiteral("Could not find Vaxon service")),
                false);
        }
        return;
    }
    if (!m_ringService) {
        SPDLOG_ERROR("   did not find recovery service on the ring");
        reconnectOrErrorOut(Error(VaxonError::ProtocolError, QStringLiteral("Connection Error"),
                                QStringLiteral("Recovery service not found")),
            false);
    } else if (m_ringService->state() == QLowEnergyService::RemoteService) {
        SPDLOG_INFO("Discover Vaxon service details");
        connect(
            m_ringService, &GattService::stateChanged, this, &BluetoothChannelImpl::serviceDetailsDiscovered);
        m_ringService->discoverDetails();
    } else {
        SPDLOG_ERROR("Vaxon service is not in RemoteServie state");
        reconnectOrErrorOut(Error(VaxonError::ProtocolError, QStringLiteral("Connection Error"),
                                QStringLiteral("Vaxon service is not in valid state")),
            false);
    }
}

void BluetoothChannelImpl::informationDetailsDiscovered(QLowEnergyService::ServiceState newState)
{
    VAXON_TRACE_SCOPE();
    // Intermediate discovery states are ignored; only the discovered state starts the reads.
    if (newState != QLowEnergyService::RemoteServiceDiscovered || !m_informationService)
        return;
    connect(m_informationService, &GattService::characteristicRead, this,
        &BluetoothChannelImpl::onInformationRead, Qt::UniqueConnection);
    const QList<GattCharacteristic> characteristics = m_informationService->characteristics();
    QStringList described;
    for (const GattCharacteristic &characteristic : characteristics)
        described << QString::fromStdString(describe(characteristic));
    SPDLOG_INFO("Device characteristics are {}", described.join(QLatin1Char('\n')));

    // Checked before any read, so a ring missing any of the three is refused without partial
    // reads.
    for (const QBluetoothUuid &required : kRequiredInformation) {
        const bool present = std::any_of(characteristics.cbegin(), characteristics.cend(),
            [&](const GattCharacteristic &c) { return c.uuid == required; });
        if (!present) {
            SPDLOG_ERROR("Required device characteristics not present ?");
            reconnectOrErrorOut(Error(VaxonError::GeneralError,
                                    QStringLiteral("Required device characteristics not present"), {}),
                false);
            return;
        }
    }
    // Reset for each discovery, so the three reads of this round complete it.
    m_informationReadsDone = 0;
    for (const GattCharacteristic &characteristic : characteristics) {
        if (kRequiredInformation.contains(characteristic.uuid)) {
            SPDLOG_INFO("Read characteristic {}", describe(characteristic));
            m_informationService->readCharacteristic(characteristic);
        }
    }
}

void BluetoothChannelImpl::onInformationRead(
    const GattCharacteristic &characteristic, const QByteArray &value)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Did read characteristic {} as {}", describe(characteristic), hexText(value));
    IChannelObserver *target = observer();
    if (!target) {
        reconnectOrErrorOut(
            Error(VaxonError::GeneralError, QStringLiteral("Device no longer accessible"), {}), false);
        return;
    }
    if (characteristic.uuid == kSoftwareRevision) {
        SPDLOG_INFO("Ring's protocol version discovered {}", value);
        const vaxon::SemanticVersion ringVersion(value);
        SPDLOG_INFO("Decoded Ver from ring is {}.{}", ringVersion.major, ringVersion.minor);
        if (const auto issue = FailureReportController::currentIssue())
            issue->setSoftwareRevision(QString::fromUtf8(value));
        const vaxon::SemanticVersion appVersion { QByteArray(kAppProtocolVersion) };
        // Only major numbers are compared: against app 6.1.0, a ring at 7.0.0 is refused and a
        // ring at 6.9.0 is accepted.
        if (appVersion.major < ringVersion.major) {
            SPDLOG_ERROR(
                "Ring's protocol major version is newer than the app ({}). Refusing connection to ring.",
                kAppProtocolVersion);
            reconnectOrErrorOut(
                Error(VaxonError::ProtocolError, tr("Please update the Vaxon app to the latest version"),
                    tr("Ring protocol too new (%1)").arg(QString::fromUtf8(value))),
                false);
            return;
        }
        // Assigning here also updates the owner's bound software revision.
        m_protocolVersion = ringVersion;
        target->channel_softwareRevisionDiscovered(value);
        ++m_informationReadsDone;
        SPDLOG_INFO("Got API version {}.{} - {}", ringVersion.major, ringVersion.minor, value);
    } else if (characteristic.uuid == kFirmwareRevision) {
        SPDLOG_INFO("Firmware revision discovered {}", value);
        if (const auto issue = FailureReportController::currentIssue())
            issue->setFirmwareRevision(QString::fromUtf8(value));
        // The firmware revision is stored on the owner as well as reported to the observer.
        m_owner->bindableFirmwareRevision().setValue(value);
        target->channel_firmwareRevisionDiscovered(value);
        ++m_informationReadsDone;
    } else if (characteristic.uuid == kSerialNumber) {
        QByteArray serial = value;
        // Trailing NUL padding is cut; for example, "AB12" followed by two NULs becomes "AB12".
        while (serial.endsWith('\0'))
            serial.chop(1);
        SPDLOG_INFO("Serial number discovered {}", serial);
        m_owner->bindableSerialNumber().setValue(serial);
        target->channel_serialNumberDiscovered(serial);
        ++m_informationReadsDone;
    }

    // Pairing waits until all three reads have been counted; a refused version read returns before
    // counting, so pairing is never asked for that ring.
    if (m_informationReadsDone != quint64(kRequiredInformation.size()))
        return;
    SPDLOG_INFO("All characteristics read");
    // The observer may have closed the link from inside a report above.
    if (!m_ringService || m_ringService->state() != QLowEnergyService::RemoteService) {
        SPDLOG_ERROR("Vaxon service is not in RemoteServie state");
        reconnectOrErrorOut(
            Error(VaxonError::GeneralError, QStringLiteral("Vaxon service is not in valid state"), {}),
            false);
        return;
    }
    // A link closed while its discovery was still running is on its way
    // down: it asks the user for no PIN.
    if (!m_openPending) {
        SPDLOG_WARN("The link was closed before its pairing; no pairing asked");
        return;
    }
    SPDLOG_INFO("Discover Vaxon service details");
    // Looked up again, since the reports above may have removed the observer.
    IChannelObserver *pairingTarget = observer();
    if (!pairingTarget) {
        reconnectOrErrorOut(
            Error(VaxonError::GeneralError, QStringLiteral("Device no longer accessible"), {}), false);
        return;
    }
    // The user may take a while with the operating system's pairing prompt;
    // the discovery limit resumes once the answer is in.
    m_discoveryTimer.stop();
    // The answer carries this sequence and guarded pointers, so pairingFinished can tell whether
    // its link still stands.
    const quint64 sequence = m_sequence;
    QPointer<BluetoothChannelImpl> self(this);
    QPointer<GattCentral> controller(m_pController);
    QPointer<GattService> ringService(m_ringService);
    // The shared flag makes the callback act once, even across its copies.
    auto answered = std::make_shared<bool>(false);
    // Marked so that close, cleanup or destruction withdraws the system's PIN prompt.
    m_pairingAsked = true;
    pairingTarget->channel_requestDevicePair(m_address,
        [self, sequence, controller, ringService, answered](const std::optional<Error> &result) {
            // The observer must answer once; a second answer changes nothing,
            // and an answer after the channel is gone touches nothing.
            if (*answered)
                return;
            *answered = true;
            // Only the first answer counts, and only while this object exists.
            if (self) {
                self->m_pairingAsked = false;
                self->pairingFinished(result, sequence, controller, ringService);
            }
        });
}

void BluetoothChannelImpl::pairingFinished(const std::optional<Error> &result, quint64 capturedSequence,
    const QPointer<GattCentral> &capturedController, const QPointer<GattService> &capturedRingService)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Pairing finished with {}", errorText(result));
    // A changed sequence alone does not drop the answer: it is dropped only when the controller or
    // ring service is no longer the one captured.
    if (capturedSequence != m_sequence) {
        SPDLOG_WARN("Sequence {} doesn't match {} - pairing callback may be stale, but continuing",
            capturedSequence, m_sequence);
        // The link it belonged to has been cleaned up, replaced or
        // reconnected: its service objects are gone, so there is nothing
        // left to continue (a reconnect asks for pairing again).
        if (!capturedController || capturedController != m_pController || !m_ringService
            || capturedRingService != m_ringService) {
            SPDLOG_WARN("Pairing answer for a link that no longer exists is ignored");
            return;
        }
    }
    if (!observer()) {
        SPDLOG_ERROR("Local observer is gone");
        reconnectOrErrorOut(
            Error(VaxonError::GeneralError, QStringLiteral("Device no longer accessible"), {}), false);
        return;
    }
    // A pairing error ends the attempt without a retry.
    if (result) {
        reconnectOrErrorOut(*result, false);
        return;
    }
    // The service may have been discarded while the prompt was open.
    if (!m_ringService)
        return;
    SPDLOG_INFO("Discover Vaxon service details");
    // The discovery timer stopped for the prompt restarts here with its full interval.
    if (m_openPending)
        m_discoveryTimer.start();
    connect(m_ringService, &GattService::stateChanged, this, &BluetoothChannelImpl::serviceDetailsDiscovered,
        Qt::UniqueConnection);
    m_ringService->discoverDetails();
}

void BluetoothChannelImpl::serviceDetailsDiscovered(QLowEnergyService::ServiceState newState)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothChannelImpl::serviceDetailsDiscovered(): {}", newState);
    // Every listed state returns; any other state, such as fully discovered, goes on.
    switch (newState) {
    case QLowEnergyService::InvalidService:
        SPDLOG_WARN("Connection to ring died");
        return;
    case QLowEnergyService::RemoteService:
    case QLowEnergyService::RemoteServiceDiscovering:
    case QLowEnergyService::LocalService:
        return;
    default:
        break;
    }
    // A service object from before a reconnect may still signal; only the current one is used.
    if (sender() != m_ringService || !m_ringService) {
        SPDLOG_ERROR("Current service is not our sender");
        return;
    }
    m_ringCharacteristic = {};
    for (const GattCharacteristic &characteristic : m_ringService->characteristics()) {
        if (characteristic.uuid == m_characteristicUuid.value()) {
            m_ringCharacteristic = characteristic;
            break;
        }
    }
    // When no characteristic matches the class's UUID, m_ringCharacteristic stays invalid.
    if (!m_ringCharacteristic.isValid()) {
        SPDLOG_ERROR("Vaxon characteristic not present");
        reconnectOrErrorOut(Error(VaxonError::GeneralError,
                                QStringLiteral("Required service characteristics not present"), {}),
            false);
        return;
    }
    SPDLOG_INFO("Characteristic properties are {:#x}", int(m_ringCharacteristic.properties));
    // Writes go without response and replies arrive as notifications, so the characteristic must
    // support both.
    if (!m_ringCharacteristic.properties.testFlag(QLowEnergyCharacteristic::WriteNoResponse)
        || !m_ringCharacteristic.properties.testFlag(QLowEnergyCharacteristic::Notify)) {
        reconnectOrErrorOut(
            Error(VaxonError::GeneralError, QStringLiteral("Invalid characteristic flags"), {}), false);
        return;
    }
    // The client configuration descriptor must exist to switch notifications on.
    const GattDescriptor notification = m_ringCharacteristic.descriptor(kClientConfiguration);
    if (!notification.isValid()) {
        QStringList available;
        for (const GattDescriptor &descriptor : m_ringCharacteristic.descriptors)
            available << QString::fromStdString(describe(descriptor));
        SPDLOG_ERROR("Only descriptors available are: {}", available.join(QStringLiteral(", ")));
        reconnectOrErrorOut(
            Error(VaxonError::GeneralError, QStringLiteral("Invalid service descriptor"), {}), false);
        return;
    }
    connect(m_ringService, &GattService::characteristicWritten, this,
        &BluetoothChannelImpl::onCharacteristicWritten, Qt::UniqueConnection);
    connect(m_ringService, &GattService::characteristicChanged, this,
        &BluetoothChannelImpl::onCharacteristicChanged, Qt::UniqueConnection);
    connect(m_ringService, &GattService::descriptorWritten, this, &BluetoothChannelImpl::onDescriptorWritten,
        Qt::UniqueConnection);
    SPDLOG_INFO("Write descriptor to enable notifications");
    // Enabling notifications is the last step; onDescriptorWritten then completes the open.
    m_ringService->writeDescriptor(notification, QLowEnergyCharacteristic::CCCDEnableNotification);
}

void BluetoothChannelImpl::onDescriptorWritten(const GattDescriptor &, const QByteArray &)
{
    VAXON_TRACE_SCOPE();
    // Any descriptor-written event completes the open; neither the descriptor nor the value is
    // checked.
    m_openPending = false;
    m_discoveryTimer.stop();
    const int mtu = m_pController ? m_pController->mtu() : -1;
    SPDLOG_INFO("OS gave us MTU {}", mtu);
    // The MTU is read once here, because bleMtuChanged ignored changes during the open.
    setChunkSizeFromMtu(mtu, true);
    if (IChannelObserver *target = observer()) {
        target->channel_opened(std::nullopt);
        return;
    }
    reconnectOrErrorOut(Error(VaxonError::GeneralError, QStringLiteral("Channel owner is gone"), {}), false);
}

void BluetoothChannelImpl::setChunkSizeFromMtu(int mtu, bool duringOpen)
{
    // Both branches set the same size and differ only in their logs; for example, MTU -1 gives 200
    // and MTU 23 gives 20.
    if (duringOpen) {
        if (mtu < 0) {
            SPDLOG_WARN("OS didn't provide MTU. Assuming 200");
            m_chunkSize = kDefaultChunkSize;
        } else {
            SPDLOG_INFO("OS provided MTU {}", mtu);
            m_chunkSize = mtu - kAttWriteHeader;
        }
        SPDLOG_INFO("Setting chunk size to: {}", m_chunkSize.value());
    } else {
        if (mtu < 0) {
            m_chunkSize = kDefaultChunkSize;
            SPDLOG_WARN("MTU unsupported by OS. Assume {}", kDefaultChunkSize);
        } else {
            m_chunkSize = mtu - kAttWriteHeader;
            SPDLOG_INFO("Received MTU from OS");
        }
        SPDLOG_INFO("Final chunk size changed to {}", m_chunkSize.value());
    }
    recordIssue(QStringLiteral("MTU"), QString::number(m_chunkSize.value()));
}

void BluetoothChannelImpl::bleMtuChanged(int mtu)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothChannelImpl: MTU changed to {}", mtu);
    // Changes before the open completes are dropped; onDescriptorWritten reads the final MTU.
    if (m_openPending) {
        SPDLOG_INFO("MTU change received while open is pending");
        return;
    }
    setChunkSizeFromMtu(mtu, false);
}

// --- failures and teardown ---

void BluetoothChannelImpl::reconnectOrErrorOut(const Error &error, bool reconnectAllowed)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_ERROR("[reconnectOrErrorOut] Received error {}", error);
    // The timers stop first, so neither timeout reports this failure again.
    m_connectionTimer.stop();
    m_discoveryTimer.stop();
    // Only the first error of an attempt acts; later ones leave cleanup to the controller's state
    // change.
    if (m_erroredController)
        return;
    // Makes any outstanding pairing answer stale.
    ++m_sequence;
    // A reconnect does nothing now: when the controller becomes unconnected,
    // bleControllerStateChanged sees m_reconnecting and queues _connect.
    if (reconnectAllowed && decideReconnect())
        return;
    // Remembered so that later errors and power changes are ignored, and so that the unconnected
    // state cleans up with this error.
    m_erroredController = m_pController;
    m_storedError = error;
    // During an open, _cleanup reports the failure as channel_opened(error); after the open, the
    // observer gets channel_error and the link is kept.
    if (m_openPending) {
        SPDLOG_ERROR("     connectToDevice() CLEANUP BECAUSE OF ERROR");
        m_reportFailureAsOpened = true;
        m_deferred.call([this, error] { _cleanup(error); }, 0);
        return;
    }
    if (IChannelObserver *target = observer())
        target->channel_error(error);
    else
        SPDLOG_ERROR("Observer is gone");
}

bool BluetoothChannelImpl::decideReconnect()
{
    // Only an open that is still pending is retried.
    if (!m_openPending) {
        SPDLOG_INFO("Open is not pending");
        return false;
    }
    SPDLOG_INFO("Open is pending. {} retry, {} limit", m_reconnectCount, kReconnectLimit);
    ++m_reconnectCount;
    if (m_reconnectCount >= kReconnectLimit) {
        SPDLOG_INFO("Retry limit reached");
        return false;
    }
    SPDLOG_ERROR("Reconnect retry {}", m_reconnectCount);
    m_reconnecting = true;
    return true;
}

void BluetoothChannelImpl::bleControllerStateChanged(QLowEnergyController::ControllerState state)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothChannelImpl::bleControllerStateChanged(): {}", state);
    // Becoming unconnected decides what follows: a reconnect after 1 s, cleanup with the stored
    // error, or, for a drop with no error such as after close, cleanup with a generic connection
    // failure.
    if (state == QLowEnergyController::UnconnectedState) {
        // Drops queued work, such as an earlier cleanup or write, so only one follow-up runs.
        m_deferred.cancelAll();
        if (m_reconnecting && m_openPending) {
            m_deferred.call([this] { _connect(); }, kReconnectDelayMs);
        } else if (m_storedError) {
            const Error stored = *m_storedError;
            m_deferred.call([this, stored] { _cleanup(stored); }, 0);
        } else {
            const Error failed(VaxonError::BluetoothConnectionError, tr("Ring connection failed"), {});
            m_deferred.call([this, failed] { _cleanup(failed); }, 0);
        }
    } else if (state == QLowEnergyController::ClosingState && m_erroredController) {
        m_deferred.cancelAll();
        const Error failed(VaxonError::BluetoothConnectionError, tr("Ring connection failed"), {});
        m_deferred.call([this, failed] { _cleanup(failed); }, 1000);
    }
}

void BluetoothChannelImpl::onConnectionTimeout()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_CRITICAL("BLE connection timeout - forcing disconnect");
    // Once the open has completed or the link was closed, the timeout does nothing.
    if (!m_openPending || !m_pController)
        return;
    // Disconnect is requested before the report, so the unconnected state then cleans up with the
    // stored timeout error.
    m_pController->disconnectFromDevice();
    reconnectOrErrorOut(
        Error(VaxonError::BluetoothConnectionError, QStringLiteral("BLE connection timeout"), {}), false);
}

void BluetoothChannelImpl::onDiscoveryTimeout()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_CRITICAL("BLE service discovery timeout - forcing disconnect");
    if (!m_openPending || !m_pController)
        return;
    // Same handling as the connection timeout, for service discovery.
    m_pController->disconnectFromDevice();
    reconnectOrErrorOut(
        Error(VaxonError::BluetoothConnectionError, QStringLiteral("BLE service discovery timeout"), {}),
        false);
}

void BluetoothChannelImpl::bleControllerError(QLowEnergyController::Error error)
{
    VAXON_TRACE_SCOPE();
    const QString detail = m_pController ? m_pController->errorString() : QString();
    SPDLOG_ERROR("BluetoothChannelImpl::bleControllerError(): {} {}", error, detail);
    const QString text = QStringLiteral("BLE error");
    switch (error) {
    case QLowEnergyController::NoError:
        SPDLOG_ERROR("No error received ?");
        return;
    case QLowEnergyController::UnknownError:
        SPDLOG_ERROR("Uknown error occured");
        // UnknownError is the only case that may reconnect.
        reconnectOrErrorOut(Error(VaxonError::BluetoothConnectionError, text, detail), true);
        return;
    case QLowEnergyController::UnknownRemoteDeviceError:
        SPDLOG_ERROR("Unknown remote device error occured");
        reconnectOrErrorOut(Error(VaxonError::StaleBond, text, detail), false);
        return;
    case QLowEnergyController::NetworkError:
        SPDLOG_ERROR("NetworkError ???");
        reconnectOrErrorOut(Error(VaxonError::GeneralError, text, detail), false);
        return;
    case QLowEnergyController::InvalidBluetoothAdapterError:
        SPDLOG_ERROR("BT adapter powered off ???");
        reconnectOrErrorOut(Error(VaxonError::GeneralError, text, detail), false);
        return;
    case QLowEnergyController::ConnectionError:
        SPDLOG_ERROR("Connection timed out ?");
        reconnectOrErrorOut(Error(VaxonError::BluetoothConnectionError, text, detail), false);
        return;
    // Unlisted errors are only logged.
    default:
        return;
    }
}

void BluetoothChannelImpl::bluetoothStateChanged()
{
    VAXON_TRACE_SCOPE();
    BluetoothStateManager *stateManager = BluetoothStateManager::instance();
    // Ignored when no link exists, when an error is already being handled, or when Bluetooth is
    // on.
    if (!m_pController || m_erroredController || !stateManager
        || stateManager->bluetoothState() == BluetoothStateManager::PoweredOn)
        return;
    SPDLOG_ERROR("Bluetooth powered off. Can't continue");
    reconnectOrErrorOut(
        Error(VaxonError::BluetoothNotEnabled, QStringLiteral("Bluetooth powered off"), {}), false);
}

void BluetoothChannelImpl::close()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothChannelImpl::close(), m_pController = {}", vaxon::qptr(m_pController));
    // Makes any outstanding pairing answer stale.
    ++m_sequence;
    m_openPending = false;
    m_reconnecting = false;
    m_storedError.reset();
    m_connectionTimer.stop();
    m_discoveryTimer.stop();
    withdrawPairingQuestion();
    // A controller that is already unconnected (a reconnect was waiting)
    // reports no further state change, so it is torn down here.
    if (m_pController && m_pController->state() != QLowEnergyController::UnconnectedState) {
        SPDLOG_INFO("Invoke disconnect from device");
        // Cleanup then follows the controller's unconnected state with the generic
        // connection-failure error, because the stored error was cleared above.
        m_pController->disconnectFromDevice();
        return;
    }
    SPDLOG_INFO("Clear all pending callbacks");
    m_deferred.cancelAll();
    SPDLOG_INFO("Call cleanup");
    const Error disconnected(VaxonError::BluetoothConnectionError, tr("Ring disconnected"), {});
    // Cleanup is queued, not run, so close returns before the observer hears channel_closed.
    m_deferred.call([this, disconnected] { _cleanup(disconnected); }, 0);
}

// The link is given up while the system still asks the user for its PIN: the
// prompt goes, as no flow waits for that pairing any longer.
void BluetoothChannelImpl::withdrawPairingQuestion()
{
    if (!m_pairingAsked)
        return;
    m_pairingAsked = false;
    // Uses the address from the last open.
    winrt_ble::withdrawPinPrompt(m_address.deviceInfo().address().toUInt64());
}

void BluetoothChannelImpl::discardService(GattService *&service)
{
    if (!service)
        return;
    // Its signals are cut before deletion, so none arrive during or after it.
    disconnect(service, nullptr, this, nullptr);
    delete service;
    service = nullptr;
}

void BluetoothChannelImpl::_cleanup(const Error &error)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothChannelImpl::_cleanup():  cleanup here!");
    // Brings every field back to its state before any open, so open's refusal checks pass again.
    ++m_sequence;
    m_windowTimer.stop();
    m_connectionTimer.stop();
    m_discoveryTimer.stop();
    m_recoveryBytesInWindow = 0;
    m_openPending = false;
    withdrawPairingQuestion();
    m_reconnectCount = 0;
    m_reconnecting = false;
    m_storedError.reset();
    discardService(m_ringService);
    discardService(m_informationService);
    if (m_pController) {
        disconnect(m_pController, nullptr, this, nullptr);
        // Deleted directly, after its connections to this object were cut.
        delete m_pController;
        m_pController = nullptr;
    }
    m_ringCharacteristic = {};

    IChannelObserver *target = observer();
    // A failed open is reported once, as channel_opened(error); otherwise the observer gets
    // channel_closed.
    if (m_reportFailureAsOpened) {
        m_reportFailureAsOpened = false;
        if (target)
            target->channel_opened(error);
    } else if (target) {
        target->channel_closed();
    }
    if (!target)
        SPDLOG_ERROR("Observer is gone");
}

// --- data path ---

void BluetoothChannelImpl::write(const QByteArray &data)
{
    VAXON_TRACE_SCOPE();
    // Writes made before the ring service exists, or after cleanup, are dropped without a report.
    if (!m_ringService || !m_pController)
        return;
    // Bootloader data goes unframed, one write per call; pacing counts the bytes sent in the
    // one-second window.
    if (m_owner->serviceClass() == vaxon::VaxonServiceClass::Bootloader) {
        // The window starts with the first bootloader write and then repeats every second.
        if (!m_windowTimer.isActive())
            m_windowTimer.start();
        m_recoveryBytesInWindow += quint64(data.size());
        const int chunkSize = std::max(1, m_chunkSize.value());
        // Integer division gives chunks this second: for example, 100000 bytes at chunk size 244
        // is 409 chunks; above kPacingChunkThreshold the write waits kPacingDelayMs.
        const int delay
            = m_recoveryBytesInWindow / quint64(chunkSize) > quint64(vaxon::framing::kPacingChunkThreshold)
            ? vaxon::framing::kPacingDelayMs
            : 0;
        m_deferred.call([this, data] { _write(data); }, delay);
        return;
    }
    // Other classes frame the request; nullopt means its length does not fit the frame.
    const std::optional<QByteArray> frame = vaxon::framing::frameRequest(data);
    if (!frame) {
        // The 16-bit length field cannot describe it; writing it would send a
        // wrong length and the ring would misread everything that follows.
        const Error tooLarge(VaxonError::GeneralError, tr("Request too large"),
            tr("A payload of %1 bytes exceeds the frame limit of %2 bytes")
                .arg(data.size())
                .arg(vaxon::framing::kMaxPayloadSize));
        SPDLOG_ERROR("Refusing to frame {} bytes", data.size());
        QPointer<BluetoothChannelImpl> self(this);
        // Reported asynchronously, and skipped if this object is gone first.
        QTimer::singleShot(0, this, [self, tooLarge] {
            if (!self)
                return;
            if (IChannelObserver *target = self->observer())
                target->channel_error(tooLarge);
            else
                SPDLOG_ERROR("Observer is gone");
        });
        return;
    }
    // A new request drops any partial reply still being assembled.
    m_receiveBuffer.clear();
    m_deferred.call([this, framed = *frame] { _write(framed); }, 0);
}

void BluetoothChannelImpl::_write(QByteArray data)
{
    VAXON_TRACE_SCOPE();
    if (!m_ringService) {
        SPDLOG_ERROR("BluetoothChannelImpl::_write(), invalid service detected");
        SPDLOG_ERROR("   returning from _write() without notifying user, probably a ring off the charger");
        return;
    }
    if (m_owner->serviceClass() == vaxon::VaxonServiceClass::Bootloader) {
        SPDLOG_INFO("Write {} bytes now", data.size());
        m_ringService->writeCharacteristic(m_ringCharacteristic, data);
        return;
    }
    // Sends the first chunk now and queues the rest with a delay from the remaining size; for
    // example, 500 bytes at chunk size 244 go as 244, 244 and 12.
    const int chunkSize = std::max(1, m_chunkSize.value());
    m_ringService->writeCharacteristic(m_ringCharacteristic, data.left(chunkSize));
    QByteArray rest = data.mid(chunkSize);
    if (rest.isEmpty())
        return;
    const int delay = vaxon::framing::pacingDelayMs(data.size(), chunkSize);
    m_deferred.call([this, rest = std::move(rest)] { _write(rest); }, delay);
}

// Write confirmations need no action.
void BluetoothChannelImpl::onCharacteristicWritten(const GattCharacteristic &, const QByteArray &)
{
}

void BluetoothChannelImpl::onCharacteristicChanged(const GattCharacteristic &, const QByteArray &value)
{
    VAXON_TRACE_SCOPE();
    std::optional<QByteArray> payload;
    // Bootloader notifications go up unchanged; other classes go through m_receiveBuffer, which
    // returns a payload only once one is complete.
    if (m_owner->serviceClass() == vaxon::VaxonServiceClass::Bootloader)
        payload = value;
    else
        payload = m_receiveBuffer.append(value);
    if (!payload)
        return;
    if (IChannelObserver *target = observer()) {
        target->channel_dataRead(*payload);
        return;
    }
    // Data that arrives with no observer ends the link without a retry.
    reconnectOrErrorOut(Error(VaxonError::GeneralError, QStringLiteral("Channel owner is gone"), {}), false);
}
