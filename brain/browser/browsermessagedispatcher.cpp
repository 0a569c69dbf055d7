/*
 * Serialises one connection's requests: a message is dispatched at once when none is in progress,
 * and otherwise queued, up to MaxPending. Replies go out through _p_replyJson with the saved
 * client id. Each reply frees the dispatcher and schedules the next queued message on the event
 * loop. closeClient drops all queued and in-progress state, and later messages are ignored.
 */
#include "browser/browsermessagedispatcher.h"

#include "logging.h"

#include <QCoreApplication>

namespace {
const QString actionKey = QStringLiteral("action");
// Requests carry "clientID" but replies carry "clientId"; both spellings are kept exactly.
const QString clientIdRequestKey = QStringLiteral("clientID");
const QString clientIdReplyKey = QStringLiteral("clientId");
const QString errorKey = QStringLiteral("error");
const QString initAction = QStringLiteral("init");
} // namespace

BrowserMessageDispatcher::BrowserMessageDispatcher(QLocalSocket *connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
}

void BrowserMessageDispatcher::registerHandler(const QString &action, Handler handler)
{
    // A later registration under the same action replaces the earlier handler.
    m_handlers[action] = std::move(handler);
}

void BrowserMessageDispatcher::handleMessage(const QJsonObject &message)
{
    if (m_closed)
        return;
    if (!isBusy()) {
        dispatch(message);
        return;
    }
    // For example, with one message in progress and 8 waiting, a ninth is refused. The refusal
    // carries that message's own client id, because m_clientId belongs to the one in progress.
    if (m_pending.size() >= MaxPending) {
        // A page that keeps sending while the ring waits for a finger is
        // answered at once instead of filling memory.
        SPDLOG_WARN("Browser message refused: {} already waiting", m_pending.size());
        emit _p_replyJson(m_connection, {{errorKey, QStringLiteral("Too many requests waiting")},
                                         {clientIdReplyKey, message.value(clientIdRequestKey).toString()}});
        return;
    }
    m_pending.append(message);
}

void BrowserMessageDispatcher::dispatch(const QJsonObject &message)
{
    // Marking the message in progress first means that a handler which replies synchronously finds
    // the dispatcher busy, as replyMessage requires.
    m_inProgress = message;
    const QString action = message.value(actionKey).toString();
    m_clientId = message.value(clientIdRequestKey).toString();
    if (action == initAction) {
        replyMessage({{QStringLiteral("application_name"), QCoreApplication::applicationName()},
                      {QStringLiteral("version"), QCoreApplication::applicationVersion()}});
        return;
    }
    const auto handler = m_handlers.find(action);
    if (handler == m_handlers.end()) {
        replyMessage({{errorKey, QStringLiteral("Invalid action")}});
        return;
    }
    // A copy: the handler may register or replace handlers while it runs.
    const Handler call = handler->second;
    call(action, message);
}

void BrowserMessageDispatcher::replyError(const QString &text)
{
    SPDLOG_INFO("Reply with error {}", text);
    replyMessage({{errorKey, text}});
}

void BrowserMessageDispatcher::replyMessage(QJsonObject reply)
{
    if (!isBusy()) {
        SPDLOG_ERROR("Dispatcher has no message ?");
        return;
    }
    m_inProgress.reset();
    reply.insert(clientIdReplyKey, m_clientId);
    m_clientId.clear();
    SPDLOG_INFO("Send reply JSON");
    emit _p_replyJson(m_connection, reply);
    if (!m_pending.isEmpty()) {
        SPDLOG_INFO("There are incoming requests");
        // Queued rather than called directly, so the next message starts only after the current
        // handler's call chain has unwound, not inside it.
        QMetaObject::invokeMethod(this, &BrowserMessageDispatcher::_p_tryDispatchNext, Qt::QueuedConnection);
    }
}

void BrowserMessageDispatcher::_p_tryDispatchNext()
{
    if (m_closed || m_pending.isEmpty() || isBusy())
        return;
    dispatch(m_pending.takeFirst());
}

void BrowserMessageDispatcher::closeClient()
{
    // Messages still waiting are never dispatched: nobody is left to answer.
    m_closed = true;
    m_pending.clear();
    m_inProgress.reset();
    m_clientId.clear();
    emit clientDisconnected();
}
