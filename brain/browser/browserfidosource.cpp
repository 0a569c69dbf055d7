/*
 * Turns register and authenticate messages from browser dispatchers into CTAP requests, and keeps
 * at most one of them open at a time. tryRequest checks a message and records its dispatcher,
 * start time and session id. replyToRequest, requestFailed and serviceObjectDisconnected clear
 * that state when the id or dispatcher matches. The injected clock decides when an open request
 * may be displaced by a new one.
 */
#include "browser/browserfidosource.h"

#include "browser/browsermessagecodec.h"
#include "browser/browsermessagedispatcher.h"
#include "browser/browserservicemanager.h"
#include "logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// The static timer starts on the first call, so every later reading measures from that one point.
qint64 monotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

BrowserFidoSource::BrowserFidoSource(QObject *parent, Clock clock)
    : FidoControllerSource(parent)
    , m_clock(clock ? std::move(clock) : Clock(&monotonicMs))
{
    setObjectName(QStringLiteral("Browser Extension"));
    // Without the manager at construction time, this source never sees any dispatcher.
    if (BrowserServiceManager *manager = BrowserServiceManager::instance()) {
        connect(manager, &BrowserServiceManager::serviceObjectConnected, this,
                &BrowserFidoSource::serviceObjectConnected);
        connect(manager, &BrowserServiceManager::serviceObjectDisconnected, this,
                &BrowserFidoSource::serviceObjectDisconnected);
    } else {
        SPDLOG_ERROR("Browser source made before the browser service manager: it gets no requests");
    }
}

void BrowserFidoSource::serviceObjectConnected(BrowserMessageDispatcher *dispatcher)
{
    SPDLOG_INFO("Service object connected {}", vaxon::qptr(dispatcher));
    // The handler outlives this call. Messages for a destroyed dispatcher are dropped. If this
    // source is gone, the dispatcher still gets an error, which frees it for its next message.
    QPointer<BrowserFidoSource> self(this);
    QPointer<BrowserMessageDispatcher> guarded(dispatcher);
    const auto handler = [self, guarded](const QString &action, const QJsonObject &message) {
        if (!guarded)
            return;
        if (self)
            self->tryRequest(action, guarded, message);
        else
            guarded->replyError(tr("Transport not available anymore"));
    };
    dispatcher->registerHandler(QStringLiteral("register"), handler);
    dispatcher->registerHandler(QStringLiteral("authenticate"), handler);
}

void BrowserFidoSource::tryRequest(const QString &action, BrowserMessageDispatcher *requester,
                                   const QJsonObject &message)
{
    if (m_requester) {
        // For example, a request started at 10000 ms blocks a new one at 69999 and is displaced by
        // one at 70000. With no start time recorded it is displaced at once.
        if (m_requestStarted && m_clock() - *m_requestStarted < RequestExpiryMs) {
            requester->replyError(tr("Another authentication request is in progress"));
            return;
        }
        SPDLOG_ERROR("Previous request invalidated");
        // State is cleared before the old dispatcher is answered and the abort is emitted, so any
        // reaction to either sees no open request.
        const FidoCommandId expired = m_currentRequest;
        BrowserMessageDispatcher *oldRequester = m_requester;
        m_currentRequest = FidoCommandId();
        m_requestStarted.reset();
        m_requester = nullptr;
        oldRequester->replyError(tr("Authentication request expired"));
        emit requestAborted(expired);
    }

    const QByteArray request = BrowserMessageCodec::requestBytes(message);
    if (request.isEmpty()) {
        requester->replyError(tr("Request CBOR is empty"));
        return;
    }
    // For example, 65535 bytes pass and 65536 are refused.
    if (request.size() > MaxRequestSize) {
        requester->replyError(tr("Request CBOR is too large"));
        return;
    }
    // A registration carries makeCredential and an authentication
    // getAssertion; any other command (a reset, clientPIN, credential
    // management) never reaches the ring from a web page.
    const bool registration = action == QLatin1String("register");
    const CborType type = registration ? MakeCredential : GetAssertion;
    const quint8 expectedCommand = registration ? MakeCredentialCommand : GetAssertionCommand;
    // The emptiness check above guarantees a first byte, the CTAP command.
    if (quint8(request.at(0)) != expectedCommand) {
        SPDLOG_WARN("Browser request refused: command 0x{:02X} under \"{}\"", quint8(request.at(0)), action);
        requester->replyError(tr("Request command does not match its action"));
        return;
    }
    // Only after every check does the request become the open one, under a fresh session id that
    // the answer must carry.
    m_requestStarted = m_clock();
    m_currentRequest = FidoCommandId::newSession();
    m_requester = requester;
    emit requestReceived(type, request, m_currentRequest);
}

void BrowserFidoSource::replyToRequest(QByteArray responseCbor, FidoCommandId requestID)
{
    // An answer with a stale id, or with no request open (default id), is ignored.
    if (!m_currentRequest.isValid() || requestID != m_currentRequest)
        return;
    m_currentRequest = FidoCommandId();
    BrowserMessageDispatcher *requester = m_requester;
    m_requester = nullptr;
    // A destroyed requester reads as null here; the session is still reported finished.
    if (requester)
        requester->replyMessage({{QStringLiteral("response"), QString::fromLatin1(responseCbor.toBase64())}});
    emit sessionFinished(requestID);
}

void BrowserFidoSource::requestFailed(QString errorMessage, FidoCommandId requestID)
{
    if (!m_currentRequest.isValid() || requestID != m_currentRequest)
        return;
    m_currentRequest = FidoCommandId();
    m_requestStarted.reset();
    BrowserMessageDispatcher *requester = m_requester;
    m_requester = nullptr;
    if (requester)
        requester->replyError(errorMessage);
}

void BrowserFidoSource::writeApduReply(QByteArray, FidoCommandId)
{
    SPDLOG_ERROR("APDU not supported in this tansport");
}

void BrowserFidoSource::serviceObjectDisconnected(BrowserMessageDispatcher *dispatcher)
{
    // No reply is attempted: the request is only dropped and reported aborted.
    if (!m_requester || dispatcher != m_requester)
        return;
    SPDLOG_ERROR("Currently connected dispatcher closed for active req {}", m_currentRequest);
    m_requestStarted.reset();
    const FidoCommandId aborted = m_currentRequest;
    m_currentRequest = FidoCommandId();
    m_requester = nullptr;
    emit requestAborted(aborted);
}

void BrowserFidoSource::start()
{
    // Does nothing when the manager does not exist.
    if (BrowserServiceManager *manager = BrowserServiceManager::instance())
        manager->start();
}

void BrowserFidoSource::stop()
{
    if (BrowserServiceManager *manager = BrowserServiceManager::instance())
        manager->stop();
}
