/*
 * Reads the installed firmware, bootloader and applet versions with a GetInfo request to the ring.
 * Whenever the request cannot be made or answered, it falls back to the versions cached on the
 * ring object. begin seeds the snapshot from that cache, then sends GetInfo at once on a connector
 * already attached to the bond address, or connects first. The handle* methods take connector
 * events and return false when no probe is active. Every path ends in finish, which resets the
 * state, disconnects a connection the probe opened itself, optionally logs, and calls the callback
 * once. One single-shot timer bounds both the connect and the wait for the answer.
 */
#include "installedversionprobe.h"

#include "advertisement.h"
#include "connectortracking.h"
#include "deviceinfoversions.h"
#include "formatters.h"
#include "logging.h"
#include "protocol/requests.h"
#include "ring.h"
#include "ringconnector.h"
#include "semanticversion.h"

namespace {

// This is the request timeout passed to sendUnifiedProtocolRequest; the probe's own timer runs on
// TimeoutMs.
constexpr int kGetInfoTimeoutSeconds = 10;

QString displayText(const vaxon::Address &address)
{
    return QString::fromStdString(advertisementDisplayName(address));
}

// Trimming makes a field that holds only whitespace count as empty in the checks that follow.
QString fieldText(const char *field)
{
    return QString::fromUtf8(field).trimmed();
}

bool isReady(RingConnector::ConnectorState state)
{
    return state == RingConnector::Connected || state == RingConnector::Authorized;
}

} // namespace

InstalledVersionProbe::InstalledVersionProbe(QObject *parent)
    : QObject(parent)
{
    m_timer.setObjectName(QStringLiteral("InstalledVersionProbeTimer"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(TimeoutMs);
    m_timer.setParent(this);
    // A timeout goes through finish like any other failure, so the cached versions are reported.
    connect(&m_timer, &QTimer::timeout, this, [this] { finish(QStringLiteral("GetInfo request timed out")); });
}

InstalledVersionProbe::~InstalledVersionProbe()
{
    m_timer.stop();
    m_timer.setParent(nullptr);
}

// True when at least one of the four version strings is set; an all-empty snapshot, such as the
// one after clear, counts as none.
bool InstalledVersionProbe::hasSnapshot() const
{
    return !(m_snapshot.firmwareVersion.isEmpty() && m_snapshot.bootloaderVersion.isEmpty()
        && m_snapshot.fidoAppletVersion.isEmpty() && m_snapshot.pivAppletVersion.isEmpty());
}

QString InstalledVersionProbe::sourceLabel() const
{
    return m_snapshot.fromGetInfo ? QStringLiteral("Live device") : QStringLiteral("Cached ring state");
}

void InstalledVersionProbe::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit stateChanged();
}

void InstalledVersionProbe::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit stateChanged();
}

void InstalledVersionProbe::begin(
    std::shared_ptr<RingConnector> connector, const vaxon::Ring &ring, Callback callback, bool logWhenDoneFlag)
{
    // A new begin cancels a running probe, and that probe's callback is dropped without being
    // called.
    if (active)
        cancel();
    m_connector = std::move(connector);
    // The cached snapshot is set first, so every failure path below still reports the cached
    // versions.
    m_snapshot = cachedSnapshot(ring);
    m_callback = std::move(callback);
    logWhenDone = logWhenDoneFlag;
    targetAddress = vaxon::Address();
    active = true;
    requestSent = false;
    ownsConnection = false;
    setLoading(true);
    setStatusText(QStringLiteral("Reading installed versions from device"));

    if (!m_connector) {
        finish(QStringLiteral("Connector unavailable"));
        return;
    }
    const vaxon::Address bond = ring.bondAddress();
    if (bond.name().isEmpty()) {
        finish(QStringLiteral("Active device has no bond address"));
        return;
    }
    targetAddress = bond;

    const RingConnector::ConnectorState state = m_connector->connectorState();
    // Example: a connector Authorized to the bond's device sends at once. One attached to another
    // device is disconnected and reconnected. A Disconnected connector connects, and any other
    // state counts as busy.
    if (isReady(state)) {
        const vaxon::Address attached = m_connector->lastAdvertisement().getAddress();
        if (!attached.name().isEmpty() && attached.isSameAddress(targetAddress)) {
            sendGetInfoRequest();
            return;
        }
        SPDLOG_WARN("Bundle update connector is attached to the wrong device. Reconnecting before GetInfo.");
        try {
            m_connector->disconnectFromDevice();
        } catch (const std::exception &e) {
            finish(QStringLiteral("Failed to disconnect before GetInfo reconnect: %1").arg(QString::fromUtf8(e.what())));
            return;
        } catch (...) {
            finish(QStringLiteral("Failed to disconnect before GetInfo reconnect: unknown exception"));
            return;
        }
        // The disconnect has to complete inside the call; a connector that is still changing state
        // is refused rather than waited for.
        if (m_connector->connectorState() != RingConnector::Disconnected) {
            finish(QStringLiteral("Connector did not fully disconnect before GetInfo reconnect"));
            return;
        }
        connectForInstalledVersionRequest();
    } else if (state == RingConnector::Disconnected) {
        connectForInstalledVersionRequest();
    } else {
        finish(QStringLiteral("Connector busy during GetInfo request"));
    }
}

void InstalledVersionProbe::connectForInstalledVersionRequest()
{
    if (!active)
        return;
    if (!m_connector) {
        finish(QStringLiteral("Connector unavailable for GetInfo connect"));
        return;
    }
    if (ConnectorTracking::isAnotherConnectorActive(m_connector.get())) {
        finish(QStringLiteral("Another connector is active"));
        return;
    }
    // On the direct-send path in begin this stays false, so finish leaves that existing connection
    // alone. Here it is set before connecting, so a failure below still disconnects the attempt.
    ownsConnection = true;
    m_timer.start();
    const vaxon::Address target = targetAddress;
    try {
        // The matcher captures a copy of the target, so it stays valid after finish resets
        // targetAddress.
        m_connector->connectToDevice(
            [target](const Advertisement &advertisement) { return advertisement.getAddress().isSameAddress(target); });
    } catch (const std::exception &e) {
        finish(QStringLiteral("Failed to start GetInfo connection: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        finish(QStringLiteral("Failed to start GetInfo connection: unknown exception"));
    }
}

bool InstalledVersionProbe::handleDeviceConnected(const Advertisement &advertisement)
{
    if (!active)
        return false;
    // Returning true still marks the event as taken by the probe. The timer keeps running while
    // the probe waits for the right device.
    if (!targetAddress.name().isEmpty() && !advertisement.getAddress().isSameAddress(targetAddress)) {
        SPDLOG_WARN("Ignoring bundle update connection to unexpected device {}",
            displayText(advertisement.getAddress()));
        return true;
    }
    sendGetInfoRequest();
    return true;
}

void InstalledVersionProbe::sendGetInfoRequest()
{
    // requestSent stops a second connected event from sending GetInfo twice.
    if (!active || requestSent)
        return;
    if (!m_connector) {
        finish(QStringLiteral("Connector unavailable when sending GetInfo"));
        return;
    }
    // Only begin and handleDeviceConnected call this method, so a deferred send happens on a later
    // connected event; otherwise the timer ends the probe.
    if (!isReady(m_connector->connectorState())) {
        SPDLOG_INFO("Deferring GetInfo request until connector is ready");
        return;
    }
    SPDLOG_INFO("Sending bundle update GetInfo request to {}", displayText(targetAddress));
    try {
        const unifiedProtocol_Request request = dravik::protocol::device_info::buildGetInfoRequest();
        if (const auto refused = m_connector->sendUnifiedProtocolRequest(0, request, kGetInfoTimeoutSeconds)) {
            // No answer can come: fall back to the cached versions now.
            finish(QStringLiteral("GetInfo request not sent: %1").arg(refused->text()));
            return;
        }
        requestSent = true;
        // The timer restarts to cover the wait for the answer, so connect and answer each get
        // TimeoutMs.
        m_timer.start();
    } catch (const std::exception &e) {
        finish(QStringLiteral("GetInfo request failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        finish(QStringLiteral("GetInfo request failed: unknown exception"));
    }
}

bool InstalledVersionProbe::handleConnectorDisconnected()
{
    if (!active)
        return false;
    finish(QStringLiteral("Connector disconnected during GetInfo request"));
    return true;
}

bool InstalledVersionProbe::handleConnectorError(const Error &error)
{
    if (!active)
        return false;
    finish(QStringLiteral("Connector error during GetInfo request: %1").arg(error.text()));
    return true;
}

bool InstalledVersionProbe::handleGetInfoResponse(const deviceInfo_ResponseData &response)
{
    // Any GetInfo response that arrives while the probe is active is taken as its answer.
    if (!active)
        return false;
    SPDLOG_INFO("Bundle update GetInfo response received from {}", displayText(targetAddress));
    m_snapshot = snapshotFromDeviceInfo(response);
    finish(QString());
    return true;
}

void InstalledVersionProbe::finish(const QString &reason)
{
    if (!active)
        return;
    // An empty reason means success; any other reason marks the snapshot as cached.
    if (reason.isEmpty()) {
        setStatusText(QStringLiteral("Installed versions read successfully"));
    } else {
        SPDLOG_WARN("Bundle update GetInfo unavailable, falling back to cached versions: {}", reason);
        m_snapshot.fromGetInfo = false;
        setStatusText(reason);
    }
    // All state is reset before the disconnect, the logging and the callback. A disconnect event
    // raised meanwhile then finds no active probe, and a callback that calls begin is not treated
    // as a running probe.
    Callback callback = std::move(m_callback);
    m_callback = nullptr;
    const InstalledComponentVersions result = m_snapshot;
    const bool owned = ownsConnection;
    const bool log = logWhenDone;
    m_timer.stop();
    active = false;
    requestSent = false;
    ownsConnection = false;
    logWhenDone = false;
    targetAddress = vaxon::Address();
    setLoading(false);
    if (owned)
        disconnectOwnedConnection();
    if (log)
        logInstalledVersions(result);
    if (callback)
        callback(result);
}

void InstalledVersionProbe::disconnectOwnedConnection()
{
    // Never throws; a failed disconnect is only logged.
    if (!m_connector || m_connector->connectorState() == RingConnector::Disconnected)
        return;
    try {
        m_connector->disconnectFromDevice();
    } catch (...) {
        SPDLOG_WARN("Failed to disconnect bundle update connector");
    }
}

// Unlike finish, this calls no callback, logs nothing, and keeps the snapshot and the status text.
void InstalledVersionProbe::cancel()
{
    m_timer.stop();
    active = false;
    requestSent = false;
    targetAddress = vaxon::Address();
    logWhenDone = false;
    m_callback = nullptr;
    setLoading(false);
    if (ownsConnection)
        disconnectOwnedConnection();
    ownsConnection = false;
}

void InstalledVersionProbe::cancelForDeviceChange()
{
    // The message is set only when a probe was actually running.
    if (!active)
        return;
    cancel();
    setStatusText(QStringLiteral("Installed-version request canceled because the active device changed"));
}

void InstalledVersionProbe::clear()
{
    m_snapshot = InstalledComponentVersions();
    setStatusText(QString());
    // stateChanged is emitted even when the status text was already empty.
    emit stateChanged();
}

InstalledComponentVersions InstalledVersionProbe::cachedSnapshot(const vaxon::Ring &ring)
{
    InstalledComponentVersions snapshot;
    snapshot.bootloaderVersion = ring.bootloaderVersion().trimmed();
    snapshot.firmwareVersion = QString::fromUtf8(ring.firmwareRevision()).trimmed();
    // The FIDO version is preferred and the revision used as a fallback, then cut to major.minor.
    // The PIV version is never taken from the cache.
    QString fido = ring.fidoVersion().trimmed();
    if (fido.isEmpty())
        fido = ring.fidoRevision().trimmed();
    if (!fido.isEmpty()) {
        snapshot.fidoAppletVersion = toMajorMinorVersion(fido);
        snapshot.componentVersions.insert(QStringLiteral("fido"), snapshot.fidoAppletVersion);
    }
    snapshot.address = ring.bondAddress();
    snapshot.fromGetInfo = false;
    return snapshot;
}

InstalledComponentVersions InstalledVersionProbe::snapshotFromDeviceInfo(const deviceInfo_ResponseData &response) const
{
    // The result starts from the current snapshot, so the cache's componentVersions entries
    // remain; the fido and piv entries are overwritten when the device reports them.
    InstalledComponentVersions snapshot = m_snapshot;
    snapshot.fromGetInfo = true;
    snapshot.address = targetAddress;
    snapshot.bootloaderVersion = fieldText(response.bootloaderVersion);
    snapshot.firmwareVersion = fieldText(response.firmwareRevision);
    snapshot.fidoAppletVersion = fieldText(response.fidoRevision);
    installedVersionsFromDeviceInfo(
        response, snapshot.componentVersions, snapshot.fidoAppletVersion, snapshot.pivAppletVersion);
    if (!snapshot.fidoAppletVersion.isEmpty()) {
        snapshot.fidoAppletVersion = toMajorMinorVersion(snapshot.fidoAppletVersion);
        snapshot.componentVersions.insert(QStringLiteral("fido"), snapshot.fidoAppletVersion);
    }
    if (!snapshot.pivAppletVersion.isEmpty())
        snapshot.componentVersions.insert(QStringLiteral("piv"), snapshot.pivAppletVersion);
    return snapshot;
}

void InstalledVersionProbe::logInstalledVersions(const InstalledComponentVersions &versions)
{
    // The line is formatted as a QString and passed through "{}"; each component version is then
    // logged on its own line.
    SPDLOG_INFO("{}", QStringLiteral("Installed versions snapshot: firmware='%1', bootloader='%2', fido='%3', piv='%4', "
                                     "source=%5, address=%6")
                          .arg(versions.firmwareVersion, versions.bootloaderVersion, versions.fidoAppletVersion,
                              versions.pivAppletVersion,
                              versions.fromGetInfo ? QStringLiteral("GetInfo") : QStringLiteral("fallback"),
                              displayText(versions.address)));
    for (auto it = versions.componentVersions.cbegin(); it != versions.componentVersions.cend(); ++it)
        SPDLOG_INFO("{}", QStringLiteral("Bundle component version [%1] = %2").arg(it.key(), it.value()));
}
