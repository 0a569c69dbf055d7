/*
 * Carries one FIDO request at a time over the ring's FIDO GATT service. connectToTransport checks
 * pairing and Bluetooth, then either reuses a Connected link or starts a background scan for the
 * bonded ring's name. advertisementFound stops the scan, and the stop callback opens the
 * LowEnergyChannelU2F channel, whose callbacks come back through ChannelObserver. sendCborFrame
 * moves to ResponseWait; deviceFrameReceived returns to Connected and emits the response.
 * m_pending holds the open request and m_state the link stage. Two single-shot timers bound the
 * search (30 s) and the idle link (5 s).
 */
#include "bluetooth/fidou2ftransport.h"

#include "app.h"
#include "bluetooth/backgroundbluetoothscan.h"
#include "bluetooth/bluetoothstatemonitor.h"
#include "connectorring.h"
#include "logging.h"
#include "ring.h"

namespace {
// This is the 16-bit UUID 0xFFFD on the Bluetooth base UUID. The scan looks for it together with
// the ring's name.
const QBluetoothUuid kFidoService(QStringLiteral("0000FFFD-0000-1000-8000-00805F9B34FB"));
} // namespace

// Each callback locks the weak pointer first; once the transport is gone, the call is dropped
// without effect.
class FidoU2FTransport::ChannelObserver : public LowEnergyChannelU2FObserver
{
public:
    explicit ChannelObserver(std::weak_ptr<FidoU2FTransport> transport)
        : m_transport(std::move(transport))
    {
    }
    void deviceConnected() override
    {
        if (const auto transport = m_transport.lock())
            transport->deviceConnected();
    }
    void deviceDisconnected() override
    {
        if (const auto transport = m_transport.lock())
            transport->deviceDisconnected();
    }
    void deviceError(const QString &message) override
    {
        if (const auto transport = m_transport.lock())
            transport->deviceError(message);
    }
    void deviceFrameReceived(const QByteArray &message) override
    {
        if (const auto transport = m_transport.lock())
            transport->deviceFrameReceived(message);
    }

private:
    std::weak_ptr<FidoU2FTransport> m_transport;
};

std::shared_ptr<FidoU2FTransport> FidoU2FTransport::create(App &application, vaxon::Ring &ring)
{
    std::shared_ptr<FidoU2FTransport> transport(new FidoU2FTransport(application, ring), SharedPtrDeleterQ());
    // Runs after the shared pointer exists: an already paired application
    // creates its monitor and scan at once.
    transport->pairStateChanged();
    return transport;
}

FidoU2FTransport::FidoU2FTransport(App &application, vaxon::Ring &ring)
    : m_application(application)
    , m_ring(ring)
    , m_userRing(ConnectorRing::of(ring, application))
{
    // The idle timer starts on connect and on each response and stops when a request is sent. When
    // it fires with no request open, the link is closed.
    m_idleTimer.setParent(this);
    m_idleTimer.setObjectName(QStringLiteral("FidoIdleTimer"));
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(kIdleTimeoutMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &FidoU2FTransport::deviceIdleTimeout);
    m_lookupTimer.setParent(this);
    m_lookupTimer.setObjectName(QStringLiteral("FidoLookupTimer"));
    m_lookupTimer.setSingleShot(true);
    m_lookupTimer.setInterval(kLookupTimeoutMs);
    connect(&m_lookupTimer, &QTimer::timeout, this, &FidoU2FTransport::deviceLookupTimeout);
    connect(&m_application, &App::pairStateChanged, this, &FidoU2FTransport::pairStateChanged);
}

FidoU2FTransport::~FidoU2FTransport()
{
    m_idleTimer.stop();
    m_lookupTimer.stop();
}

bool FidoU2FTransport::isUsable()
{
    // The monitor and scan exist only after a first pairing. Unpairing keeps them but clears
    // m_paired, which makes the transport unusable again.
    return m_paired && m_stateMonitor && m_scan;
}

void FidoU2FTransport::completePendingRequestWithError(const QString &text)
{
    if (!m_pending.isValid())
        return;
    // m_pending is cleared before the signal, so a slot reacting to transportError finds no
    // request open and can submit a new one.
    const FidoCommandId id = std::exchange(m_pending, FidoCommandId());
    SPDLOG_INFO("Complete pending request {} with errro {}", id, text);
    emit transportError(id, text);
}

void FidoU2FTransport::pairStateChanged()
{
    const bool paired = m_application.isPaired();
    // The code acts only on a change against m_paired, so a repeated signal with the same state
    // does nothing. The monitor and scan are created once and kept across unpair and pair.
    if (paired && !m_paired) {
        m_paired = true;
        SPDLOG_INFO("Application is paired with the ring");
        if (!m_stateMonitor) {
            m_stateMonitor = BluetoothStateMonitor::create(this);
            connect(m_stateMonitor, &BluetoothStateMonitor::bluetoothOnStateChanged, this,
                &FidoU2FTransport::bluetoothOnStateChanged);
        }
        if (!m_scan) {
            m_scan = BackgroundBluetoothScan::create(this);
            connect(m_scan, &BackgroundBluetoothScan::advertisementFound, this, &FidoU2FTransport::advertisementFound);
        }
        m_stateMonitor->startMonitoring();
    } else if (!paired && m_paired) {
        m_paired = false;
        // The state becomes Disconnected before the request fails. Any scan-stop callback still to
        // come then sees a state other than ScanningFinishing and does not connect.
        m_state = Disconnected;
        m_idleTimer.stop();
        m_lookupTimer.stop();
        SPDLOG_INFO("Application has been unpaired with the ring");
        completePendingRequestWithError(tr("Application unpaired with the ring"));
        if (m_stateMonitor)
            m_stateMonitor->stopMonitoring();
        if (m_scan)
            m_scan->stopScan({});
        if (m_channel)
            m_channel->disconnectFromDevice();
    }
}

void FidoU2FTransport::connectToTransport(const FidoCommandId &id)
{
    // The texts pass through tr() at run time.
    const auto fail = [this, &id](const char *text) { emit transportError(id, tr(text)); };
    // Only one request may be open; a second id is refused, and the open request is left as it is.
    if (m_pending.isValid()) {
        SPDLOG_INFO("Trying to submit request while one is already active");
        fail("Trying to submit request while one is already active");
        return;
    }
    if (!m_application.isPaired()) {
        SPDLOG_INFO("App is not paired, but someone attempted auth");
        fail("Please pair the Ring with the application");
        return;
    }
    if (!m_stateMonitor) {
        SPDLOG_INFO("App not ready ?");
        fail("Application not ready yet");
        return;
    }
    if (!m_stateMonitor->isBluetoothOn()) {
        SPDLOG_INFO("Bluetooth switched off");
        fail("Bluetooth adapter powered off or not available");
        return;
    }
    // A link kept from an earlier request is reused, and the new request is answered at once
    // without scanning. The idle timer keeps running until sendCborFrame stops it.
    if (m_state == Connected) {
        SPDLOG_INFO("Recycle existing connection");
        m_pending = id;
        emit transportConnected(id);
        return;
    }
    // Only Disconnected may start a new search. The in-between stages Searching,
    // ScanningFinishing, Connecting and ResponseWait are reported as busy.
    if (m_state != Disconnected) {
        SPDLOG_INFO("Invalid state {}", m_state);
        fail("Bluetooth transport busy");
        return;
    }
    // The search is for the user's paired ring by its name, never for any
    // device that offers the service.
    if (const std::optional<Error> refusal = m_userRing->chooseFlowTarget()) {
        SPDLOG_WARN("No paired ring to search for");
        emit transportError(id, refusal->text());
        return;
    }
    SPDLOG_INFO("Start searching for ring");
    // The lookup timer bounds the search to 30 s. deviceLookupTimeout ends it if no usable
    // advertisement arrives in that time.
    m_pending = id;
    m_state = Searching;
    m_lookupTimer.start();
    m_scan->startScan(m_userRing->bondAddress().name(), kFidoService);
}

void FidoU2FTransport::advertisementFound(const Advertisement &advertisement)
{
    if (m_state != Searching) {
        SPDLOG_INFO("Found a device while not searching ?");
        return;
    }
    // Only a RegisteredAndAuthenticated advertisement leads to a connection. Any other type leaves
    // the search and its timer running.
    if (advertisement.type() == Advertisement::Type::RegisteredShore) {
        SPDLOG_INFO("Ring is on charger. Can't be used");
        return;
    }
    if (advertisement.type() != Advertisement::Type::RegisteredAndAuthenticated) {
        SPDLOG_INFO("Ring found, but ignoring {}", int(advertisement.type()));
        return;
    }
    SPDLOG_INFO("FIDO advertisement found - {}", advertisement);
    m_lookupTimer.stop();
    if (!m_channel) {
        SPDLOG_INFO("Create channel object");
        // The channel is made once and reused for later connections.
        m_channel = std::shared_ptr<LowEnergyChannelU2F>(new LowEnergyChannelU2F(), SharedPtrDeleterQ());
    }
    // ScanningFinishing marks that the connect waits for the scan to stop. A cancel, unpair or
    // Bluetooth-off in between sets Disconnected, and the callback then returns without
    // connecting.
    m_state = ScanningFinishing;
    // The captured shared_from_this() keeps the transport alive until the stop callback runs, and
    // the advertisement is captured by value.
    m_scan->stopScan([self = shared_from_this(), advertisement] {
        if (self->m_state != ScanningFinishing) {
            SPDLOG_INFO("We've stopped scanning but are in state {}", self->m_state);
            return;
        }
        SPDLOG_INFO("Stop scan completion called");
        self->m_state = Connecting;
        SPDLOG_INFO("Connect to device");
        self->m_channel->connectToDevice(advertisement, std::make_shared<ChannelObserver>(self));
    });
}

void FidoU2FTransport::deviceLookupTimeout()
{
    SPDLOG_INFO("Could not find device on time");
    // Only a search still running is ended; once an advertisement was accepted, the state has
    // already moved on.
    if (m_state != Searching) {
        SPDLOG_INFO("We've finished scanning in state {}", m_state);
        return;
    }
    m_state = ScanningFinishing;
    m_scan->stopScan([self = shared_from_this()] {
        if (self->m_state != ScanningFinishing) {
            SPDLOG_INFO("Got callback in state {}", self->m_state);
            return;
        }
        SPDLOG_INFO("Complete scan stop with ring not found");
        // Disconnected is set before the error is emitted, so a slot that retries at once can
        // start a new search.
        self->m_state = Disconnected;
        self->completePendingRequestWithError(tr("Could not find ring"));
    });
}

void FidoU2FTransport::deviceConnected()
{
    // A connect that arrives after the request ended, or outside Connecting, is ignored, and the
    // link is left as it is.
    if (!m_pending.isValid() || m_state != Connecting) {
        SPDLOG_INFO("Device connected while no request is pending in state {} ?", m_state);
        return;
    }
    m_state = Connected;
    // The idle timer starts here, but deviceIdleTimeout does nothing while this request is still
    // open.
    m_idleTimer.start();
    emit transportConnected(m_pending);
}

void FidoU2FTransport::deviceError(const QString &message)
{
    SPDLOG_INFO("Device error {}", message);
    // Errors count only once a link is being made or used. During Searching or ScanningFinishing
    // they are ignored.
    if (m_state != Connecting && m_state != Connected && m_state != ResponseWait) {
        SPDLOG_INFO("Received error callback in state {}", m_state);
        return;
    }
    m_idleTimer.stop();
    m_state = Disconnected;
    completePendingRequestWithError(message);
}

void FidoU2FTransport::deviceDisconnected()
{
    // A disconnect is handled as an error: an open request fails with "Ring disconnected", and
    // otherwise only the timer and state are reset.
    deviceError(tr("Ring disconnected"));
}

void FidoU2FTransport::deviceFrameReceived(const QByteArray &message)
{
    // Every frame puts the link back to Connected and restarts the idle timer, even with no
    // request open, so the link is kept for another 5 s.
    m_state = Connected;
    m_idleTimer.start();
    if (!m_pending.isValid()) {
        SPDLOG_INFO("Received frame but no request was attached ?");
        return;
    }
    const FidoCommandId id = std::exchange(m_pending, FidoCommandId());
    SPDLOG_INFO("Completing request {}", id);
    emit cborResponseReceived(id, message);
}

void FidoU2FTransport::sendCborFrame(
    FidoControllerSource::CborType, const QByteArray &cbor, const FidoCommandId &id)
{
    // A frame for any id other than the open request is dropped without an answer.
    if (!(id == m_pending))
        return;
    if (m_state != Connected) {
        // The request would otherwise wait until its source gives it up.
        SPDLOG_INFO("Trying to send frame when not connected ?");
        completePendingRequestWithError(tr("Bluetooth transport busy"));
        return;
    }
    // The idle timer is stopped while the ring owes a response; deviceFrameReceived restarts it.
    m_idleTimer.stop();
    m_state = ResponseWait;
    m_channel->sendFrame(cbor);
}

void FidoU2FTransport::sendAPDUFrame(const APDU &, const FidoCommandId &id)
{
    SPDLOG_INFO("APDU frames not supported over transport");
    // Fail at once instead of leaving the request open until its source gives up.
    if (id == m_pending)
        completePendingRequestWithError(tr("APDU frames not supported over transport"));
}

void FidoU2FTransport::deviceIdleTimeout()
{
    SPDLOG_INFO("Device idle timed out");
    // The link is kept while a request is open, because that request may still send.
    if (m_pending.isValid()) {
        SPDLOG_INFO("Device idle but request is suddenly pending ?");
        return;
    }
    if (m_state == Connected) {
        SPDLOG_INFO("Terminate device connection as we're idle");
        // After this idle close, the next request has to search again.
        m_channel->disconnectFromDevice();
        m_state = Disconnected;
        return;
    }
    SPDLOG_INFO("Device idle but state is not Connected ? {} ", m_state);
}

void FidoU2FTransport::disconnectFromTransport(const FidoCommandId &id)
{
    // Only the open request can be cancelled. m_pending is cleared first, so a cancel emits no
    // transportError.
    if (!(id == m_pending) || !m_pending.isValid())
        return;
    m_pending = FidoCommandId();
    const State old = m_state;
    SPDLOG_INFO("Force disconnect in state {}", old);
    m_state = Disconnected;
    // In Searching, both the timer and the scan are stopped. In ScanningFinishing nothing is
    // stopped here: the pending stop callback sees Disconnected and does not connect.
    if (old == Searching) {
        m_lookupTimer.stop();
        m_scan->stopScan({});
    } else if (old == Connecting || old == Connected || old == ResponseWait) {
        m_idleTimer.stop();
        if (m_channel)
            m_channel->disconnectFromDevice();
    }
}

void FidoU2FTransport::bluetoothOnStateChanged()
{
    // Switching Bluetooth on only logs. Switching it off tears down every stage except
    // Disconnected and fails the open request.
    if (m_stateMonitor && m_stateMonitor->isBluetoothOn()) {
        SPDLOG_INFO("Bluetooth switched on");
        return;
    }
    SPDLOG_INFO("Bluetooth switched off");
    if (m_state == Disconnected)
        return;
    m_state = Disconnected;
    m_idleTimer.stop();
    m_lookupTimer.stop();
    completePendingRequestWithError(tr("Bluetooth powered off"));
    if (m_channel)
        m_channel->disconnectFromDevice();
    if (m_scan)
        m_scan->stopScan({});
}
