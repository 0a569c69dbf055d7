// The link of the passkey back end: finding and vetting the ring, opening the
// FIDO GATT connection, connection-status changes, time-out and teardown.

#include "credentialmanager_winrt.h"

#include "app.h"
#include "connectors/taskconnectors.h"
#include "devicemanager.h"
#include "logging.h"
#include "ring.h"

#include <QBluetoothAddress>
#include <QEventLoop>

#include <exception>

using vaxon::platform::BluetoothConnectionStatus;
using vaxon::platform::FidoGattDevicePtr;
using vaxon::platform::GattCacheMode;
using vaxon::platform::GattCommunicationStatus;

namespace {

// Any status other than Connected is logged as "Disconnected".
const char *statusName(BluetoothConnectionStatus status)
{
    return status == BluetoothConnectionStatus::Connected ? "Connected" : "Disconnected";
}

} // namespace

// Sets up three single-shot timers, each tied to its own handler. It then binds a state-query
// connector to the given ring, so a search can begin without another bind; with a null ring or app
// the bind is skipped.
CredentialManagerWinRT::CredentialManagerWinRT(vaxon::Ring *ring, App *app, QObject *parent)
    : QObject(parent)
    , m_ring(ring)
    , m_app(app)
{
    m_monotonic.start();
    m_connectionTimer.setObjectName(QStringLiteral("connectionTimer"));
    m_connectionTimer.setSingleShot(true);
    m_connectionTimer.setInterval(kConnectionTimeoutMs);
    connect(&m_connectionTimer, &QTimer::timeout, this, &CredentialManagerWinRT::onConnectionTimeout);
    m_operationTimer.setObjectName(QStringLiteral("operationTimer"));
    m_operationTimer.setSingleShot(true);
    m_operationTimer.setInterval(kOperationTimeoutMs);
    connect(&m_operationTimer, &QTimer::timeout, this, &CredentialManagerWinRT::onOperationTimeout);
    m_settleTimer.setObjectName(QStringLiteral("settleTimer"));
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleDelayMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &CredentialManagerWinRT::onSettleDelayElapsed);
    rebindRingConnector(m_ring);
    SPDLOG_INFO("CredentialManagerWinRT initialized");
}

// cancelEnumeration does nothing in Idle, so the link is torn down again without condition. The
// long-lived key is wiped after the session secrets.
CredentialManagerWinRT::~CredentialManagerWinRT()
{
    cancelEnumeration();
    disconnectFromDevice();
    dropSessionSecrets();
    CtapCrypto::wipe(m_privateKey);
    if (m_stateQueryConnector) {
        // The connector's signals are detached before it is told to disconnect, so a late
        // deviceConnected cannot reach an object being destroyed.
        QObject::disconnect(m_stateQueryConnector.get(), nullptr, this, nullptr);
        if (!m_stateQueryConnector->isDisconnected())
            m_stateQueryConnector->disconnectFromDevice();
    }
}

// Emits even when the state is unchanged, so listeners may see the same state twice.
void CredentialManagerWinRT::setState(State state)
{
    m_state = state;
    emit stateUpdated(state);
}

// Only records and reports the message; callers that need the link closed or the state reset do
// that themselves.
void CredentialManagerWinRT::fail(const QString &text)
{
    m_errorMessage = text;
    emit enumerationFailed(m_errorMessage);
}

// Runs a nested event loop until one of three things happens: the completion check holds, limitMs
// passes, or m_linkGeneration changes. The completion check is poll when it is given, otherwise
// the flag. It returns the check's final value, so a time-out or teardown yields false unless the
// answer arrived just then. Other slots, including queued status callbacks and timers, run during
// the wait, which is why callers compare the generation again after it.
bool CredentialManagerWinRT::boundedWait(
    const std::atomic<bool> &done, int limitMs, int pollMs, const std::function<bool()> &poll)
{
    const auto finished = [&] { return poll ? poll() : done.load(std::memory_order_acquire); };
    // Already finished: no loop is entered.
    if (finished())
        return true;
    QEventLoop loop;
    QTimer limit(this);
    limit.setObjectName(QStringLiteral("boundedWaitLimit"));
    limit.setSingleShot(true);
    limit.setInterval(limitMs);
    QTimer polling;
    polling.setInterval(pollMs);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&polling, &QTimer::timeout, &loop, [&] {
        if (finished())
            loop.quit();
    });
    // A teardown while the loop runs ends the wait at once.
    const quint64 generation = m_linkGeneration;
    QTimer teardown;
    teardown.setInterval(pollMs);
    // A teardown bumps the generation, and this timer sees that within one poll interval.
    connect(&teardown, &QTimer::timeout, &loop, [&] {
        if (generation != m_linkGeneration)
            loop.quit();
    });
    m_waitLimit = &limit;
    limit.start();
    polling.start();
    teardown.start();
    // Blocks here while the event loop keeps dispatching. Limit, poll or teardown ends it.
    loop.exec();
    limit.stop();
    polling.stop();
    teardown.stop();
    // Re-evaluated after the loop, so a completion that raced the limit timer still counts.
    return finished();
}

// --- connector ---

void CredentialManagerWinRT::rebindRingConnector(vaxon::Ring *ring)
{
    // No-op without a ring or app, or when a connector already serves this ring. Otherwise the old
    // connector is detached and disconnected, with its exceptions swallowed, and a fresh one is
    // built. Its deviceConnected signal, which carries the ring's advertisement, drives
    // _p_ringConnected.
    if (!ring || !m_app)
        return;
    if (m_stateQueryConnector && m_connectorRing == ring)
        return;
    if (m_stateQueryConnector) {
        QObject::disconnect(m_stateQueryConnector.get(), nullptr, this, nullptr);
        if (!m_stateQueryConnector->isDisconnected()) {
            try {
                m_stateQueryConnector->disconnectFromDevice();
            } catch (...) {
            }
        }
    }
    SPDLOG_INFO("CredentialManagerWinRT binding state query connector to device index {} ({})", ring->deviceIndex(),
        ring->name());
    m_stateQueryConnector = std::make_shared<StateQueryConnector>(*m_app, *ring);
    m_stateQueryConnector->baseConstruct();
    // Remembered so a later bind to the same ring keeps this connector.
    m_connectorRing = ring;
    connect(m_stateQueryConnector.get(), &RingConnector::deviceConnected, this,
        &CredentialManagerWinRT::_p_ringConnected);
    m_stateQueryConnector->setAnyDeviceDiscoveryTimeout(120);
    m_stateQueryConnector->setRingConnectTimeout(300);
}

void CredentialManagerWinRT::connectToDevice()
{
    SPDLOG_INFO("Starting scan to connect to device");
    // Must come before the search: onDeviceConnected only starts discovery from Searching.
    setState(State::Searching);
    startScanningForDevice();
}

// Chooses the target, preferring the device manager's active device over the ring given at
// construction. It then fixes the link address and asks the connector for a state query whose
// answer arrives as the ring's advertisement. Exceptions, including the missing-ring case, become
// a failure message.
void CredentialManagerWinRT::startScanningForDevice()
{
    try {
        vaxon::Ring *target = m_ring;
        if (m_app && m_app->deviceManager() && m_app->deviceManager()->activeDevice())
            target = m_app->deviceManager()->activeDevice();
        if (!target)
            throw std::runtime_error("no ring");
        rebindRingConnector(target);
        const QString macText = target->bluetooth()->macAddress();
        const vaxon::Address bond = target->bondAddress();
        // An empty reported MAC fails even when a bonded address exists.
        if (macText.isEmpty()) {
            fail(QStringLiteral("No device MAC address available"));
            return;
        }
        // The link goes to the address the app bonded with; the device's own
        // report of its address never redirects it to another device.
        const QBluetoothAddress bonded = bond.deviceInfo().address();
        const QBluetoothAddress reported(macText);
        // Example: bond address null, reported AA:BB:CC:DD:EE:FF gives the reported address; bond
        // 11:22:33:44:55:66 with a different report links to the bond and logs a warning.
        const QBluetoothAddress linkAddress = bonded.isNull() ? reported : bonded;
        if (!bonded.isNull() && bonded != reported)
            SPDLOG_WARN("The device reports another address than its bond; linking to the bonded address");
        // The numeric form is what connectToDeviceFromScan later opens the FIDO link to.
        m_macAddress = linkAddress.toUInt64();
        m_macAddressText = linkAddress.toString();
        m_deviceName = bond.name();
        SPDLOG_INFO("Starting scan for WinRT BLE device - Name: '{}', Address: {} ({:012X})", m_deviceName,
            m_macAddressText, m_macAddress);
        SPDLOG_INFO("Credential manager targeting active device index {} ({})", target->deviceIndex(), target->name());
        m_scanning = true;
        // Started while m_scanning is true, so if no advertisement arrives in time,
        // onConnectionTimeout reports the power-cable message.
        m_connectionTimer.start(kConnectionTimeoutMs);
        m_stateQueryConnector->requestStateQuery(bond);
    } catch (const std::exception &e) {
        SPDLOG_ERROR("WinRT scan start error: {}", e.what());
        fail(QStringLiteral("Failed to start scanning: %1").arg(QString::fromUtf8(e.what())));
    }
}

void CredentialManagerWinRT::stopScanningForDevice()
{
    m_scanning = false;
}

// Vets the secure-element applet version in the advertisement's manufacturer data. On success it
// releases the connector's link, waits for it to drop, then opens the FIDO link. Otherwise it
// reports the version requirement, drops the connector link and returns to Idle.
void CredentialManagerWinRT::_p_ringConnected(const Advertisement &advertisement)
{
    const QByteArray &data = advertisement.manufacturerData();
    SPDLOG_INFO("Device connected with advertisement type: {}. Beginning cred pull.", int(advertisement.type()));
    SPDLOG_INFO("Advertisement address: {}, manufacturer data length: {}", advertisement.getAddress(), data.size());

    const int version = Advertisement::decodeSeAppletVersion(data);
    if (Advertisement::checkSeAppletVersionForPasskeyManagement(data)) {
        m_stateQueryConnector->disconnectFromDevice();
        m_connectionTimer.stop();
        // The ring keeps one link: its protocol link is released before the
        // FIDO link is opened to the same address.
        const quint64 generation = m_linkGeneration;
        // Ignored by boundedWait because a poll predicate is supplied.
        const std::atomic<bool> unused{false};
        const std::shared_ptr<StateQueryConnector> connector = m_stateQueryConnector;
        // The connector is captured by shared pointer, so the predicate stays valid even if a
        // rebind replaces m_stateQueryConnector during the nested loop. The predicate is checked
        // every 10 ms.
        boundedWait(unused, kConnectedWaitMs, 10, [connector] { return connector->isDisconnected(); });
        // A teardown during the wait ends this attempt without opening the FIDO link.
        if (generation != m_linkGeneration)
            return;
        connectToDeviceFromScan(m_macAddress);
        return;
    }
    if (version >= 0)
        SPDLOG_INFO("SE version check failed. Current SE version: 0x{:02x} ({}.{}), required: 0x29 (2.9) or higher",
            version, version >> 4, version & 0x0F);
    else
        SPDLOG_INFO("SE version check failed. Current SE version: unknown, required: 0x29 (2.9) or higher");
    m_errorMessage = tr("Passkey management requires SE version 2.9 or higher. Please update your device firmware.");
    SPDLOG_ERROR("Enumeration failed: {}", m_errorMessage);
    // No FIDO link has been opened on this path, so dropping the connector and going Idle is the
    // whole cleanup.
    m_stateQueryConnector->disconnectFromDevice();
    setState(State::Idle);
    emit enumerationFailed(m_errorMessage);
}

// --- connection ---

void CredentialManagerWinRT::connectToDeviceFromScan(quint64 address)
{
    SPDLOG_INFO("Connecting to WinRT BLE device from scan: {:012X}", address);
    const quint64 generation = m_linkGeneration;
    // The platform answers on its own thread; the result is read once the
    // flag is seen set.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto device = std::make_shared<FidoGattDevicePtr>();
    vaxon::platform::FidoGattLink::fromBluetoothAddress(address, [done, device](FidoGattDevicePtr result) {
        *device = std::move(result);
        done->store(true, std::memory_order_release);
    });
    boundedWait(*done, kConnectionTimeoutMs);
    if (generation != m_linkGeneration)
        return;
    // The flag still unset means no answer in time; a null device means the platform found none at
    // this address.
    if (!done->load() || !*device) {
        fail(QStringLiteral("Failed to connect to BLE device"));
        return;
    }
    m_device = *device;
    const BluetoothConnectionStatus initial = m_device->connectionStatus();
    SPDLOG_INFO("Initial BLE connection status: {}", statusName(initial));
    // Status changes arrive on a platform thread and are posted to this object's thread. There
    // they are dropped if the object is gone or the link generation has moved on.
    QPointer<CredentialManagerWinRT> self(this);
    const quint64 current = m_linkGeneration;
    m_connectionStatusRegistration = m_device->addConnectionStatusHandler([self, current](BluetoothConnectionStatus status) {
        SPDLOG_INFO("BLE connection status changed callback received: {}", statusName(status));
        QMetaObject::invokeMethod(
            self,
            [self, current, status] {
                if (self && self->m_linkGeneration == current)
                    self->onConnectionStatusChanged(status);
            },
            Qt::QueuedConnection);
    });
    // Restarted for the connection phase: if neither path below reaches Connected, this timer ends
    // the attempt.
    m_connectionTimer.start(kConnectionTimeoutMs);
    if (initial == BluetoothConnectionStatus::Connected) {
        SPDLOG_INFO("Device already connected, proceeding immediately");
        onDeviceConnected();
        return;
    }
    connectWithSession(current);
}

// Opens a GattSession first. If the device is still not connected, it falls back to GATT service
// queries, which can bring the link up. It then checks the FIDO service and retries the service
// query up to three times. If none succeeds it returns and relies on the status callback or the
// connection timer.
void CredentialManagerWinRT::connectWithSession(quint64 generation)
{
    SPDLOG_INFO("Device not connected, establishing explicit connection via GattSession");
    SPDLOG_INFO("Device selector: address {:012X}", m_device->address());
    auto sessionDone = std::make_shared<std::atomic<bool>>(false);
    auto opened = std::make_shared<bool>(false);
    m_device->openSession([sessionDone, opened](bool result) {
        *opened = result;
        sessionDone->store(true, std::memory_order_release);
    });
    boundedWait(*sessionDone, kConnectionTimeoutMs);
    if (!isCurrent(generation))
        return;
    // A failed session open is only logged; the connection status below decides what happens next.
    if (!*opened)
        SPDLOG_WARN("Could not set GattSession MaintainConnection");
    if (m_device->connectionStatus() == BluetoothConnectionStatus::Connected) {
        SPDLOG_INFO("Device connected successfully via GattSession");
        onDeviceConnected();
        return;
    }
    SPDLOG_INFO("Connection not yet established, trying GATT services access as fallback...");

    // Returns false when the wait timed out or the link was torn down. status holds the platform's
    // answer, or Unreachable if none came.
    const auto requestServices = [this, generation](GattCommunicationStatus &status) -> bool {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto result = std::make_shared<GattCommunicationStatus>(GattCommunicationStatus::Unreachable);
        m_device->getGattServices(GattCacheMode::Cached, [done, result](GattCommunicationStatus s, const auto &) {
            *result = s;
            done->store(true, std::memory_order_release);
        });
        boundedWait(*done, kConnectionTimeoutMs);
        status = *result;
        return isCurrent(generation) && done->load();
    };

    GattCommunicationStatus status = GattCommunicationStatus::Unreachable;
    // No answer or a teardown: not treated as a failure, the status callback or connection
    // time-out settles it.
    if (!requestServices(status)) {
        if (isCurrent(generation))
            SPDLOG_INFO("Connection not yet established, waiting for ConnectionStatusChanged callback");
        return;
    }
    // Only an explicit non-Success answer fails the attempt outright.
    if (status != GattCommunicationStatus::Success) {
        SPDLOG_INFO("Failed to get GATT services: {}", int(status));
        fail(QStringLiteral("Failed to access GATT services"));
        return;
    }
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto result = std::make_shared<GattCommunicationStatus>(GattCommunicationStatus::Unreachable);
        // 0xFFFD is the FIDO Alliance's 16-bit service UUID; the result here is only logged and
        // never aborts the connection.
        m_device->getGattServicesForUuid(QBluetoothUuid(quint16(0xFFFD)), GattCacheMode::Cached,
            [done, result](GattCommunicationStatus s, const auto &) {
                *result = s;
                done->store(true, std::memory_order_release);
            });
        boundedWait(*done, kConnectionTimeoutMs);
        if (!isCurrent(generation))
            return;
        if (*result != GattCommunicationStatus::Success)
            SPDLOG_ERROR("Failed to get FIDO service: {}", int(*result));
        else
            SPDLOG_INFO("FIDO service reachable");
    }
    // Each round first checks the status, so a link that came up in between goes straight to the
    // final check. A non-Success answer just moves on. Example: connected after the second query,
    // discovery starts with retry 2 logged.
    for (int retry = 1; retry <= 3; ++retry) {
        if (m_device->connectionStatus() == BluetoothConnectionStatus::Connected)
            break;
        // Time-out or teardown abandons the fallback silently.
        if (!requestServices(status))
            return;
        if (status == GattCommunicationStatus::Success) {
            const BluetoothConnectionStatus now = m_device->connectionStatus();
            SPDLOG_INFO("Connection status after retry {}: {}", retry, statusName(now));
            if (now == BluetoothConnectionStatus::Connected) {
                SPDLOG_INFO("Device connected successfully after retry {}", retry);
                onDeviceConnected();
                return;
            }
        }
    }
    // Reached after three unsuccessful rounds or the early break.
    if (m_device->connectionStatus() == BluetoothConnectionStatus::Connected) {
        SPDLOG_INFO("Device connected successfully after retries");
        onDeviceConnected();
    } else {
        SPDLOG_INFO("Connection not yet established, waiting for ConnectionStatusChanged callback");
    }
}

// Runs on this object's thread via the queued call; every status other than Connected is handled
// as a disconnect.
void CredentialManagerWinRT::onConnectionStatusChanged(BluetoothConnectionStatus status)
{
    SPDLOG_INFO("Processing BLE connection status change on main thread: {}", statusName(status));
    if (status == BluetoothConnectionStatus::Connected)
        onDeviceConnected();
    else
        onDeviceDisconnected();
}

void CredentialManagerWinRT::onDeviceConnected()
{
    // Discovery starts once per link. The platform's Connected report is
    // queued and may arrive after the link has seen the status itself and
    // begun discovering; a second discovery would run inside the first one's
    // wait and switch notifications on twice.
    if (m_state != State::Searching)
        return;
    SPDLOG_INFO("WinRT BLE device connected, starting service discovery");
    // The connection phase is over, so its time-out must not fire during discovery.
    m_connectionTimer.stop();
    setState(State::Connected);
    discoverFidoService();
}

void CredentialManagerWinRT::onDeviceDisconnected()
{
    SPDLOG_INFO("WinRT BLE device disconnected");
    // A disconnect reported after teardown has nothing left to cancel.
    if (m_state == State::Idle)
        return;
    // The failure is emitted before the state falls to Idle.
    fail(QStringLiteral("Device disconnected"));
    cancelEnumeration();
}

// --- teardown ---

void CredentialManagerWinRT::cancelEnumeration()
{
    // The Idle guard makes repeated cancels harmless. The teardown bumps the link generation, so
    // any nested wait in progress ends.
    if (m_state == State::Idle)
        return;
    SPDLOG_INFO("Cancelling WinRT credential enumeration");
    m_connectionTimer.stop();
    m_operationTimer.stop();
    disconnectFromDevice();
    setState(State::Idle);
    m_ctapState = CredentialManagement::NoRequest;
    m_responseProcessed = false;
    m_lastResponse.clear();
    dropSessionSecrets();
}

// Has no Idle guard, so it always tears down and emits Idle. Unlike cancelEnumeration, it leaves
// the connection timer and the last response as they are.
void CredentialManagerWinRT::disconnect()
{
    SPDLOG_INFO("Disconnecting from BLE device");
    // No command is in flight after a teardown: its time-out would report a
    // failure for an operation that has ended.
    m_operationTimer.stop();
    disconnectFromDevice();
    setState(State::Idle);
    m_ctapState = CredentialManagement::NoRequest;
    dropSessionSecrets();
}

void CredentialManagerWinRT::disconnectFromDevice()
{
    SPDLOG_INFO("Beginning disconnect from WinRT BLE device");
    stopScanningForDevice();
    // A wait or a queued callback of this connection ends without effect.
    ++m_linkGeneration;
    m_settleTimer.stop();
    resetRxState();
    // Handlers are removed before close so no further callbacks arrive. Platform exceptions are
    // swallowed so teardown always finishes.
    try {
        if (m_device && m_connectionStatusRegistration)
            m_device->removeConnectionStatusHandler(m_connectionStatusRegistration);
        if (m_status && m_valueChangedRegistration)
            m_status->removeValueChangedHandler(m_valueChangedRegistration);
    } catch (...) {
    }
    // Zeroed so a repeated teardown does not try to remove them again.
    m_connectionStatusRegistration = 0;
    m_valueChangedRegistration = 0;
    if (m_device) {
        try {
            m_device->close();
        } catch (...) {
        }
        SPDLOG_INFO("Disconnected from WinRT BLE device");
    }
    m_controlPoint.reset();
    m_status.reset();
    m_controlPointLengthCharacteristic.reset();
    m_fidoService.reset();
    m_device.reset();
}

// Forgets the address and name chosen by startScanningForDevice; the next search works them out
// afresh.
void CredentialManagerWinRT::clearPerConnection()
{
    m_scanning = false;
    m_macAddressText.clear();
    m_deviceName.clear();
    m_macAddress = 0;
}

void CredentialManagerWinRT::onConnectionTimeout()
{
    // Whole seconds by integer division, for example 30000 ms logs 30.
    const int seconds = kConnectionTimeoutMs / 1000;
    // Still searching for the advertisement: the ring was not found in time.
    if (m_scanning) {
        SPDLOG_ERROR("WinRT scan timeout - device found but never advertised as RegisteredShore after {} seconds",
            seconds);
        // This only clears the flag, so the connector's own search is stopped separately below.
        stopScanningForDevice();
        // The connector's own search would go on and link to the ring once it
        // advertises again, holding the one link the next listing needs.
        if (m_stateQueryConnector)
            m_stateQueryConnector->disconnectFromDevice();
        setState(State::Idle);
        m_ctapState = CredentialManagement::NoRequest;
        fail(tr("Device must be connected to power to manage passkeys. Please connect your device to its charging "
                "cable and try again."));
        return;
    }
    SPDLOG_ERROR("WinRT connection timeout - failed to connect to device after {} seconds", seconds);
    // A time-out in the FIDO connection phase tears the attempt down unless it has already ended.
    if (m_state != State::Idle)
        cancelEnumeration();
}
