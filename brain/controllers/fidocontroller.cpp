/*
 * Routes one FIDO request at a time from a browser or HID source to the transport that the tray's
 * proxy mode selects, then routes the answer back. acceptRequest records the source, transport,
 * payload and identifier and asks the transport to connect. target_transportConnected then sends
 * the stored payload. deliverAnswer, target_transportError or source_requestAborted returns the
 * state to Idle. m_openSession keeps requests from other sessions out while a session is open. A
 * mode change that arrives while a request or session is open is only flagged, and it is replayed
 * through a queued call once the controller is free.
 */
#include "fidocontroller.h"

#include "app.h"
#include "bluetooth/vaxonfidotransport.h"
#include "connectors/taskconnectors.h"
#include "desktop/hidbackend.h"
#include "logging.h"
#include "ring.h"
#include "sysnotify/notificationenums.h"
#include "sysnotify/notificationobject.h"

#include <QCoreApplication>

namespace {

// sourceOf relies on these two groups to choose between the browser and the HID source; any other
// mode has no source.
bool isBrowserMode(SystemTrayController::ProxyMode mode)
{
    return mode == SystemTrayController::BrowserOverBle || mode == SystemTrayController::BrowserOverNfc
        || mode == SystemTrayController::BrowserOverFIDO;
}

bool isHidMode(SystemTrayController::ProxyMode mode)
{
    return mode == SystemTrayController::HidOverBle || mode == SystemTrayController::HidOverNfc
        || mode == SystemTrayController::HidOverFIDO;
}

} // namespace

FidoController::FidoController(Status &status, vaxon::Ring &ring, App &app, Brain &brain)
    : Controller(Constants::ControllerIdInternal::Fido, status, ring, app, brain)
{
    // Without a tray controller, trayMode reads None, so no source is started and no transport is
    // active.
    m_tray = qobject_cast<SystemTrayController *>(
        Controller::getControllerById(Constants::ControllerIdInternal::SysTray));
    if (m_tray)
        connect(m_tray.data(), &SystemTrayController::proxyModeChanged, this, &FidoController::proxyModeChanged);

    // The browser source, the FIDO-over-BLE transport and (where the platform
    // has them) the NFC transport and the HID source are handed in by their
    // own subsystems through the setters. The ring transport serves the
    // modes over the ring's own protocol.
    auto connector = std::make_shared<FidoConnector>(app, ring);
    connector->baseConstruct();
    setRingTransport(VaxonFidoTransport::create(app, std::move(connector)));

    // The call is queued, so the first mode is applied only once the event loop runs. Sources and
    // transports handed in through the setters before then are started or activated by it.
    QMetaObject::invokeMethod(this, &FidoController::proxyModeChanged, Qt::QueuedConnection);

    m_notification = std::make_unique<SysNotify::NotificationObject>();
    m_notification->setNotificationId(QStringLiteral("fido-error"));
    m_notification->setTitle(tr("Vaxon Authenticator"));
    m_notification->setPriority(SysNotify::NotificationEnums::High);
    m_notification->setCategory(SysNotify::NotificationEnums::Error);
}

FidoController::~FidoController() = default;

bool FidoController::hidSupported()
{
    return HidBackend::isSupported();
}

void FidoController::setBrowserSource(FidoControllerSource *source)
{
    // The old source is deleted only if this controller is its Qt parent; a source owned elsewhere
    // is just forgotten. The new source is reparented here, so it dies with the controller.
    if (m_browserSource && m_browserSource->parent() == this)
        delete m_browserSource.data();
    m_browserSource = source;
    if (source) {
        source->setParent(this);
        connectSourceSignals(source);
    }
}

void FidoController::setHidSource(std::shared_ptr<FidoControllerSource> source)
{
    m_hidSource = std::move(source);
    // A null source empties the HID slot and connects nothing.
    if (m_hidSource)
        connectSourceSignals(m_hidSource.get());
}

void FidoController::setRingTransport(std::shared_ptr<FidoTransport> transport)
{
    m_ringTransport = std::move(transport);
    if (m_ringTransport)
        connectTransportSignals(m_ringTransport.get());
}

void FidoController::setFidoOverBleTransport(std::shared_ptr<FidoTransport> transport)
{
    m_fidoOverBleTransport = std::move(transport);
    if (m_fidoOverBleTransport)
        connectTransportSignals(m_fidoOverBleTransport.get());
}

void FidoController::setNfcTransport(FidoTransport *transport)
{
    // The NFC transport follows the same ownership rule as the browser source.
    if (m_nfcTransport && m_nfcTransport->parent() == this)
        delete m_nfcTransport.data();
    m_nfcTransport = transport;
    if (transport) {
        transport->setParent(this);
        connectTransportSignals(transport);
    }
}

void FidoController::connectSourceSignals(FidoControllerSource *source)
{
    SPDLOG_INFO("Connect signals for {}", vaxon::qptr(source));
    // Two slots are named source_commandReceived, so qOverload picks the CBOR or the APDU overload
    // for each signal.
    connect(source, &FidoControllerSource::requestReceived, this,
            qOverload<FidoControllerSource::CborType, const QByteArray &, const FidoCommandId &>(
                &FidoController::source_commandReceived));
    connect(source, &FidoControllerSource::apduReceived, this,
            qOverload<const APDU &, const FidoCommandId &>(&FidoController::source_commandReceived));
    connect(source, &FidoControllerSource::requestAborted, this, &FidoController::source_requestAborted);
    connect(source, &FidoControllerSource::sessionFinished, this, &FidoController::source_sessionFinished);
}

void FidoController::connectTransportSignals(FidoTransport *transport)
{
    SPDLOG_INFO("Connect signals for {}", vaxon::qptr(transport));
    connect(transport, &FidoTransport::transportConnected, this, &FidoController::target_transportConnected);
    connect(transport, &FidoTransport::transportError, this, &FidoController::target_transportError);
    connect(transport, &FidoTransport::cborResponseReceived, this, &FidoController::target_cborResponseReceived);
    connect(transport, &FidoTransport::apduResponseReceived, this, &FidoController::target_apduResponseReceived);
    // A disconnect in the middle of an operation is handled as a transport error with a fixed
    // text, so the source gets requestFailed and the user gets a notification.
    connect(transport, &FidoTransport::transportDisconnected, this, [this](const FidoCommandId &id) {
        target_transportError(id, tr("Authenticator disconnected during operation"));
    });
}

SystemTrayController::ProxyMode FidoController::trayMode() const
{
    return m_tray ? m_tray->proxyMode() : SystemTrayController::None;
}

// Both Ble modes use the ring transport, both NFC modes the NFC transport, and both FIDO modes the
// FIDO-over-BLE transport. None and any other mode give null, which acceptRequest reports as
// disabled by the user.
FidoTransport *FidoController::transportOf(SystemTrayController::ProxyMode mode) const
{
    switch (mode) {
    case SystemTrayController::BrowserOverBle:
    case SystemTrayController::HidOverBle: return m_ringTransport.get();
    case SystemTrayController::BrowserOverNfc:
    case SystemTrayController::HidOverNfc: return m_nfcTransport.data();
    case SystemTrayController::BrowserOverFIDO:
    case SystemTrayController::HidOverFIDO: return m_fidoOverBleTransport.get();
    default: return nullptr;
    }
}

FidoControllerSource *FidoController::sourceOf(SystemTrayController::ProxyMode mode) const
{
    if (isBrowserMode(mode))
        return m_browserSource.data();
    if (isHidMode(mode))
        return m_hidSource.get();
    return nullptr;
}

// Example: going from BrowserOverBle to HidOverNfc stops the browser source, starts the HID
// source, activates the NFC transport, and deactivates the ring and FIDO-over-BLE transports.
void FidoController::proxyModeChanged()
{
    const SystemTrayController::ProxyMode mode = trayMode();
    if (mode == m_proxyMode)
        return;
    SPDLOG_INFO("Proxy mode changed from {} to {}", m_proxyMode, mode);
    // Nothing is switched while a request is in flight or a session is open. The flag makes the
    // paths that end a request call applyPendingModeChange, which reads the tray's mode again.
    if (m_requestState != Idle || m_openSession.isValid()) {
        SPDLOG_INFO("Transport active. Defer change");
        m_modeChangePending = true;
        return;
    }
    m_proxyMode = mode;

    FidoControllerSource *browser = m_browserSource.data();
    FidoControllerSource *hid = m_hidSource.get();
    if (isBrowserMode(mode)) {
        if (browser)
            browser->start();
        if (hid)
            hid->stop();
    } else if (isHidMode(mode)) {
        if (browser)
            browser->stop();
        if (hid)
            hid->start();
    } else {
        if (browser)
            browser->stop();
        if (hid)
            hid->stop();
    }

    FidoTransport *active = transportOf(mode);
    for (FidoTransport *transport : {static_cast<FidoTransport *>(m_nfcTransport.data()), m_ringTransport.get(),
                                     m_fidoOverBleTransport.get()}) {
        if (!transport)
            continue;
        if (transport == active)
            transport->activate();
        else
            transport->deactivate();
    }

    FidoControllerSource *modeSource = sourceOf(mode);
    // A source outside the mode never advertises APDU. If the mode has no transport, for example
    // when no NFC transport was handed in, the mode's source keeps its previous setting.
    for (FidoControllerSource *source : {browser, hid}) {
        if (!source)
            continue;
        if (source != modeSource)
            source->setAdvertiseAPDU(false);
        else if (active)
            source->setAdvertiseAPDU(active->supportsApdu());
    }
}

void FidoController::source_commandReceived(FidoControllerSource::CborType type, const QByteArray &cbor,
                                            const FidoCommandId &id)
{
    // sender() is the emitting source. When the slot is called directly rather than through a
    // signal, it is null and acceptRequest ignores the request.
    acceptRequest(qobject_cast<FidoControllerSource *>(sender()), type, cbor, id);
}

void FidoController::source_commandReceived(const APDU &apdu, const FidoCommandId &id)
{
    // The payload's variant alternative, not the type, is what makes target_transportConnected
    // send this as an APDU frame.
    acceptRequest(qobject_cast<FidoControllerSource *>(sender()), FidoControllerSource::RawCBor, apdu, id);
}

// Four checks run in order: another open session, a busy state, no transport for the mode, and an
// unusable transport. Each one refuses through requestFailed, and the last two also raise a
// notification.
void FidoController::acceptRequest(FidoControllerSource *source, FidoControllerSource::CborType type, Payload payload,
                                   const FidoCommandId &id)
{
    if (!source)
        return;
    // Example: with session 3 open, a request from session 4 is refused, while one from session 3
    // goes on to the state check.
    if (m_openSession.isValid() && m_openSession.session() != id.session()) {
        SPDLOG_WARN("Session {} already in progress. Can't accept {}", m_openSession.session(), id);
        source->requestFailed(tr("Another authentication already in progress"), id);
        return;
    }
    if (m_requestState != Idle) {
        SPDLOG_WARN("FIDO state not idle. Failed.");
        source->requestFailed(tr("Authentication already in progress"), id);
        return;
    }
    FidoTransport *transport = transportOf(m_proxyMode);
    if (!transport) {
        SPDLOG_WARN("Could not find transport for source {}", vaxon::qptr(source));
        const QString text = tr("Authentication disabled by user");
        source->requestFailed(text, id);
        showFailure(text);
        return;
    }
    if (!transport->isUsable()) {
        SPDLOG_WARN("Transport {} is not usable", vaxon::qptr(transport));
        const QString text = tr("Authenticator not connectable");
        source->requestFailed(text, id);
        showFailure(text);
        return;
    }
    m_activeTransport = transport;
    m_activeSource = source;
    m_requestState = Connecting;
    m_waitingPayload = std::move(payload);
    m_waitingCborType = type;
    m_activeRequest = id;
    // Only sessionFinished, a transport error or an abort clear the open session. A successful
    // answer does not, so the next command of the same session is still accepted.
    m_openSession = id;
    SPDLOG_INFO("Connecting request {} source {} transport", id, vaxon::qptr(source));
    // The transport may answer inside this call, so all the state above is set first; a
    // synchronous transportConnected then finds the request it expects.
    transport->connectToTransport(id);
}

void FidoController::target_transportConnected(const FidoCommandId &id)
{
    SPDLOG_INFO("Transport connected for req {}, active req is {}", id, m_activeRequest);
    // Connected signals for an older request, or arriving after the transport object is gone, are
    // ignored.
    if (id != m_activeRequest || !m_activeTransport)
        return;
    m_requestState = Submitted;
    // A second connected signal finds nothing waiting: the request goes out once.
    Payload payload = std::exchange(m_waitingPayload, std::monostate());
    // An empty (monostate) payload sends nothing.
    if (auto *cbor = std::get_if<QByteArray>(&payload)) {
        SPDLOG_INFO("Submit CBOR to target device");
        m_activeTransport->sendCborFrame(m_waitingCborType, *cbor, id);
    } else if (auto *apdu = std::get_if<APDU>(&payload)) {
        SPDLOG_INFO("Submit MSG to target device");
        m_activeTransport->sendAPDUFrame(*apdu, id);
    }
}

void FidoController::target_cborResponseReceived(const FidoCommandId &id, const QByteArray &bytes)
{
    // Answers carry user names and credential ids: only status and length are logged.
    SPDLOG_INFO("Received request {} CBOR status {:#04x}, {} bytes", id, bytes.isEmpty() ? 0 : quint8(bytes.at(0)),
                bytes.size());
    deliverAnswer(id, bytes, false);
}

void FidoController::target_apduResponseReceived(const FidoCommandId &id, const QByteArray &bytes)
{
    SPDLOG_INFO("Received request {} APDU {} bytes", id, bytes.size());
    deliverAnswer(id, bytes, true);
}

void FidoController::deliverAnswer(const FidoCommandId &id, const QByteArray &bytes, bool apdu)
{
    // An answer for a request that has already ended is dropped.
    if (id != m_activeRequest)
        return;
    // The source is kept in a QPointer because it may already be gone. The state is cleared before
    // replying, so a request the source sends from inside its reply handler finds the controller
    // Idle.
    QPointer<FidoControllerSource> source = m_activeSource;
    if (apdu)
        SPDLOG_INFO("Notify APDU completion to {}", vaxon::qptr(source.data()));
    else
        SPDLOG_INFO("Notify CBOR completion to {}", vaxon::qptr(source.data()));
    m_requestState = Idle;
    m_activeRequest = FidoCommandId();
    m_activeTransport = nullptr;
    m_activeSource = nullptr;
    if (source) {
        if (apdu)
            source->writeApduReply(bytes, id);
        else
            source->replyToRequest(bytes, id);
    }
    // Because a successful answer keeps the session open, the pending change is applied here only
    // if sessionFinished has already ended the session; otherwise the flag stays set.
    if (m_modeChangePending && !m_openSession.isValid())
        applyPendingModeChange();
}

// Unlike an answer, an error ends the whole session as well as the request, and it also raises the
// desktop notification.
void FidoController::target_transportError(const FidoCommandId &id, const QString &text)
{
    SPDLOG_WARN("Transport error {} for request {}", text, id);
    if (id != m_activeRequest)
        return;
    QPointer<FidoControllerSource> source = m_activeSource;
    SPDLOG_INFO("Notify request failure to {}", vaxon::qptr(source.data()));
    m_requestState = Idle;
    m_waitingPayload = std::monostate();
    m_activeRequest = FidoCommandId();
    m_activeTransport = nullptr;
    m_openSession = FidoCommandId();
    m_activeSource = nullptr;
    if (source)
        source->requestFailed(text, id);
    showFailure(text);
    if (m_modeChangePending)
        applyPendingModeChange();
}

// The source started the abort, so it gets no reply and no notification is shown; the transport is
// only told to forget the request.
void FidoController::source_requestAborted(const FidoCommandId &id)
{
    SPDLOG_INFO("Source request aborted - {}", id);
    if (id != m_activeRequest)
        return;
    QPointer<FidoTransport> transport = m_activeTransport;
    m_requestState = Idle;
    m_waitingPayload = std::monostate();
    m_activeRequest = FidoCommandId();
    m_activeSource = nullptr;
    m_openSession = FidoCommandId();
    m_activeTransport = nullptr;
    if (transport)
        transport->disconnectFromTransport(id);
    if (m_modeChangePending)
        applyPendingModeChange();
}

// This ends only the session; the request state is untouched, and a pending mode change is not
// applied here.
void FidoController::source_sessionFinished(const FidoCommandId &id)
{
    if (m_openSession.isValid() && m_openSession.session() == id.session()) {
        SPDLOG_INFO("Terminating active session {}", m_openSession.session());
        m_openSession = FidoCommandId();
    }
}

void FidoController::applyPendingModeChange()
{
    SPDLOG_INFO("Transport change was pending");
    m_modeChangePending = false;
    // The call is queued, so the mode is read again only after the current slot has finished its
    // cleanup and its reply to the source.
    QMetaObject::invokeMethod(this, &FidoController::proxyModeChanged, Qt::QueuedConnection);
}

// One notification object serves every failure, and each failure replaces its description and
// opens it again.
void FidoController::showFailure(const QString &text)
{
    m_notification->setDescription(text);
    m_notification->open();
}
