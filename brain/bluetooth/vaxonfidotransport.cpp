/*
 * Runs one FIDO request at a time over the ring connector as a state machine. connectToTransport
 * brings the link from Connecting to Connected, and startRequest moves to CommandAckWait and sends
 * the bytes with the execute procedure. The ring's acknowledgement moves it to PollAckWait, where
 * the command timer sends a poll every PollIntervalMs until the done callback hands the answer to
 * the stored completion and returns to Connected. m_pending holds the request's id and
 * m_completion the signal its answer goes out on. Every failure ends in
 * terminatePendingRequestWithError, which clears all of it, disconnects and emits transportError.
 */
#include "vaxonfidotransport.h"

#include "app.h"
#include "connectors/taskconnectors.h"
#include "logging.h"
#include "protocol/requests.h"

#include <QCoreApplication>

namespace {

// Uses the class name as context, so these free functions translate like the class's own tr.
QString tr(const char *text)
{
    return QCoreApplication::translate("VaxonFidoTransport", text);
}

// Appends the untranslated detail if there is one: "Authenticator command send failed" with
// message "timeout" gives "...send failed: timeout", and with no message just the translated text.
QString withMessage(const char *text, const std::optional<std::string> &message)
{
    QString result = tr(text);
    if (message)
        result += QStringLiteral(": ") + QString::fromStdString(*message);
    return result;
}

std::vector<uint8_t> toVector(const QByteArray &bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

// The constructor is private, so every transport is made here and is registered as the connector's
// APDU response handler before any caller can use it.
std::shared_ptr<VaxonFidoTransport> VaxonFidoTransport::create(App &app, std::shared_ptr<FidoConnector> connector)
{
    std::shared_ptr<VaxonFidoTransport> transport(new VaxonFidoTransport(app, std::move(connector)));
    transport->m_connector->registerResponseHandler<dravik::protocol::ApduCommandsResponseHandler>(
        commonDataTypes_PackageId_APDU, transport);
    return transport;
}

VaxonFidoTransport::VaxonFidoTransport(App &app, std::shared_ptr<FidoConnector> connector)
    : m_app(&app)
    , m_connector(std::move(connector))
{
    m_commandTimer.setObjectName(QStringLiteral("CommandTimer"));
    m_commandTimer.setSingleShot(true);
    m_linkTimer.setObjectName(QStringLiteral("LinkTimer"));
    m_linkTimer.setSingleShot(true);
    m_linkTimer.setInterval(RequestLimitMs);
    connect(&m_commandTimer, &QTimer::timeout, this, &VaxonFidoTransport::commandTimerFired);
    // A request with no answer RequestLimitMs after its execute was sent fails, whatever state it
    // reached; at a PollIntervalMs of 100 that is about 600 poll intervals.
    connect(&m_linkTimer, &QTimer::timeout, this, [this] {
        SPDLOG_WARN("Request {} unanswered after {} ms", m_pending, RequestLimitMs);
        terminatePendingRequestWithError(tr("Authenticator command poll failed"));
    });

    connect(m_connector.get(), &RingConnector::deviceConnected, this, [this] { ringConnected(); });
    connect(m_connector.get(), &RingConnector::errorOccured, this,
            [this](const Error &error) { ringLost(error.text()); });
    connect(m_connector.get(), &RingConnector::deviceDisconnected, this,
            [this] { ringLost(tr("Authenticator disconnected during operation")); });
}

VaxonFidoTransport::~VaxonFidoTransport() = default;

QByteArray VaxonFidoTransport::encodeApdu(const APDU &apdu)
{
    return apdu.withoutLe();
}

// m_app is a QPointer, so this turns false rather than dangling once the App is gone.
bool VaxonFidoTransport::isUsable()
{
    return m_app && m_app->isPaired();
}

void VaxonFidoTransport::setState(TransportState state)
{
    if (m_state == state)
        return;
    SPDLOG_DEBUG("FIDO ring transport {} -> {}", m_state, state);
    m_state = state;
}

// Accepts one request at a time and only while paired. On an open idle link it answers
// transportConnected at once; otherwise it stores the id and waits for ringConnected. During
// CommandAckWait or PollAckWait the link is refused as busy.
void VaxonFidoTransport::connectToTransport(const FidoCommandId &requestID)
{
    if (m_pending.isValid()) {
        SPDLOG_WARN("Request {} already pending", m_pending);
        emit transportError(requestID, tr("Another authentication request in progress"));
        return;
    }
    if (!isUsable()) {
        SPDLOG_WARN("Application not paired");
        emit transportError(requestID, tr("Application not paired"));
        return;
    }
    switch (m_state) {
    case Connected:
        m_pending = requestID;
        // The idle timer starts here too; while m_pending is set, commandTimerFired re-arms it
        // instead of dropping the link.
        startCommandTimer();
        emit transportConnected(requestID);
        return;
    case Disconnected:
    case Connecting:
        m_pending = requestID;
        setState(Connecting);
        m_connector->connectToRing();
        return;
    case CommandAckWait:
    case PollAckWait:
        SPDLOG_WARN("Transport connected but busy ? {}", m_state);
        emit transportError(requestID, tr("Bluetooth connection busy"));
        return;
    }
}

void VaxonFidoTransport::ringConnected()
{
    if (m_state != Connecting || !m_pending.isValid()) {
        SPDLOG_INFO("Ring connected in state {} without a request", m_state);
        return;
    }
    setState(Connected);
    startCommandTimer();
    emit transportConnected(m_pending);
}

// With a request in flight the loss fails it, which also disconnects; without one only the timers
// and state are reset.
void VaxonFidoTransport::ringLost(const QString &text)
{
    if (m_pending.isValid()) {
        terminatePendingRequestWithError(text);
        return;
    }
    m_commandTimer.stop();
    m_linkTimer.stop();
    setState(Disconnected);
}

void VaxonFidoTransport::disconnectFromTransport(const FidoCommandId &requestID)
{
    if (requestID != m_pending) {
        SPDLOG_WARN("Passed invalid request ID {}, but expected {}", requestID, m_pending);
        return;
    }
    SPDLOG_INFO("Disconnect for request {}", requestID);
    m_commandTimer.stop();
    m_linkTimer.stop();
    m_pending = FidoCommandId();
    m_completion = nullptr;
    setState(Disconnected);
    m_connector->disconnectFromDevice();
}

// The command timer stops so the idle drop cannot fire mid-request, and the state becomes
// CommandAckWait before send() runs so the ring's acknowledgement is accepted.
void VaxonFidoTransport::startRequest(const FidoCommandId &id, const std::function<void()> &send)
{
    if (id != m_pending) {
        SPDLOG_WARN("Passed invalid request ID {}, but expected {}", id, m_pending);
        return;
    }
    m_commandTimer.stop();
    setState(CommandAckWait);
    send();
}

void VaxonFidoTransport::sendExecute(const QByteArray &bytes, Completion completion)
{
    // The execute procedure holds at most 1,024 bytes; a longer request cut
    // short would reach the authenticator as a different, broken request.
    if (bytes.size() > MaxRequestBytes) {
        SPDLOG_WARN("Request {} of {} bytes exceeds the ring's {} bytes; not sent", m_pending, bytes.size(),
                    MaxRequestBytes);
        terminatePendingRequestWithError(
            withMessage("Authenticator command send failed",
                        QStringLiteral("request of %1 bytes is larger than %2").arg(bytes.size()).arg(MaxRequestBytes).toStdString()));
        return;
    }
    // The completion is stored and the link timer armed before sending, so an answer or a timeout
    // always finds them in place.
    m_completion = std::move(completion);
    m_linkTimer.start();
    SPDLOG_INFO("Execute request {}: command {:#04x}, {} bytes", m_pending,
                bytes.isEmpty() ? 0 : static_cast<quint8>(bytes.at(0)), bytes.size());
    // A send error returned at once fails the request; errors reported later arrive through the
    // failure callbacks.
    if (auto error = m_connector->sendUnifiedProtocolRequest(0, dravik::protocol::apdu::buildExecuteRequest(toVector(bytes)),
                                                              RequestTimeoutSeconds)) {
        terminatePendingRequestWithError(withMessage("Authenticator command send failed", error->text().toStdString()));
    }
}

// The CBOR type is not used: CBOR and APDU frames travel through the same execute procedure and
// differ only in the signal the completion emits.
void VaxonFidoTransport::sendCborFrame(FidoControllerSource::CborType, const QByteArray &cbor,
                                       const FidoCommandId &requestID)
{
    startRequest(requestID, [this, cbor] {
        sendExecute(cbor, [this](const FidoCommandId &id, const QByteArray &reply) {
            emit cborResponseReceived(id, reply);
        });
    });
}

void VaxonFidoTransport::sendAPDUFrame(const APDU &apdu, const FidoCommandId &requestID)
{
    startRequest(requestID, [this, apdu] {
        // Checked inside the request, so an invalid APDU still ends with transportError and a
        // disconnect.
        if (!apdu.isValid()) {
            terminatePendingRequestWithError(tr("Invalid APDU sent"));
            return;
        }
        sendExecute(encodeApdu(apdu), [this](const FidoCommandId &id, const QByteArray &reply) {
            emit apduResponseReceived(id, reply);
        });
    });
}

// The interval follows the state, so callers set the state first: 100 ms between polls in
// PollAckWait, otherwise the 5000 ms idle drop.
void VaxonFidoTransport::startCommandTimer()
{
    m_commandTimer.start(m_state == PollAckWait ? PollIntervalMs : IdleLinkMs);
}

void VaxonFidoTransport::commandTimerFired()
{
    switch (m_state) {
    case PollAckWait:
        if (auto error = m_connector->sendUnifiedProtocolRequest(1, dravik::protocol::apdu::buildPollRequest(),
                                                                  RequestTimeoutSeconds)) {
            terminatePendingRequestWithError(withMessage("Authenticator command poll failed", error->text().toStdString()));
        }
        return;
    case Connected:
        if (m_pending.isValid()) {
            // A request reused the link but was never sent: keep waiting for it.
            startCommandTimer();
            return;
        }
        SPDLOG_INFO("FIDO link idle for {} ms; disconnecting", IdleLinkMs);
        setState(Disconnected);
        m_connector->disconnectFromDevice();
        return;
    default:
        return;
    }
}

// The acknowledgement payload is not read. Only CommandAckWait accepts it, so a stray or repeated
// acknowledgement does not start polling.
void VaxonFidoTransport::executeExecuteCommandCallback(const std::vector<uint8_t> &)
{
    if (m_state != CommandAckWait) {
        SPDLOG_WARN("Called in state {}", m_state);
        return;
    }
    setState(PollAckWait);
    startCommandTimer();
}

void VaxonFidoTransport::executeExecuteCommandFailureCallback(const std::optional<std::string> &error)
{
    SPDLOG_WARN("FIDO command failed with error {}", error.value_or(std::string()));
    terminatePendingRequestWithError(withMessage("Authenticator command send failed", error));
}

// Only the command timer is re-armed; the link timer keeps counting, so a request that keeps
// answering wait still fails after RequestLimitMs.
void VaxonFidoTransport::executePollCommandWaitCallback()
{
    SPDLOG_DEBUG("Command still needs wait");
    if (m_state == PollAckWait)
        startCommandTimer();
}

// The transport returns to Connected with the idle timer running so the next request can reuse the
// link. m_pending and m_completion are cleared before the completion runs, so a receiver of the
// response signal can call connectToTransport without being refused as busy.
void VaxonFidoTransport::executePollCommandDoneCallback(const std::vector<uint8_t> &apdu)
{
    if (!m_pending.isValid() || !m_completion) {
        SPDLOG_WARN("Poll answer without a request in state {}", m_state);
        return;
    }
    m_linkTimer.stop();
    setState(Connected);
    startCommandTimer();
    const FidoCommandId id = m_pending;
    m_pending = FidoCommandId();
    const Completion completion = std::exchange(m_completion, nullptr);
    const QByteArray reply(reinterpret_cast<const char *>(apdu.data()), static_cast<qsizetype>(apdu.size()));
    SPDLOG_INFO("Answer to request {}: status {:#04x}, {} bytes", id, reply.isEmpty() ? 0 : quint8(reply.at(0)),
                reply.size());
    completion(id, reply);
}

void VaxonFidoTransport::executePollCommandFailureCallback(const std::optional<std::string> &error)
{
    SPDLOG_WARN("Command poll failed: {}", error.value_or(std::string()));
    terminatePendingRequestWithError(withMessage("Authenticator command poll failed", error));
}

// This transport sends only execute and poll requests, so the cancel callbacks just log.
void VaxonFidoTransport::executeCancelCommandCallback()
{
    SPDLOG_INFO("Not used");
}

void VaxonFidoTransport::executeCancelCommandFailureCallback(const std::optional<std::string> &error)
{
    SPDLOG_INFO("Not used - {}", error.value_or(std::string()));
}

// The id is copied before m_pending is cleared, and transportError is emitted last, so its
// receivers find the transport Disconnected with no request, timers or completion left.
void VaxonFidoTransport::terminatePendingRequestWithError(const QString &text)
{
    const FidoCommandId id = m_pending;
    SPDLOG_WARN("Terminating request {} with error {}", id, text);
    m_pending = FidoCommandId();
    m_commandTimer.stop();
    m_linkTimer.stop();
    setState(Disconnected);
    m_completion = nullptr;
    m_connector->disconnectFromDevice();
    emit transportError(id, text);
}
