/*
 * Serves HTTP on the loopback address for simulated services. handleRequest records each request
 * in m_requests, logs it and emits requestReceived. It then either consumes the first matching
 * injected fault or asks answerFor for a handler: exact route first, then the longest prefix, then
 * a 404. An answer goes out through a QHttpServerResponder unless it supplies rawAnswer, which
 * writes to the socket itself. Delayed and silenced faults park a responder and a guarded socket
 * pointer in m_held under an increasing id; a delay's timer later sends and erases its entry,
 * while silence leaves it until destruction.
 */
#include "services/localwebservices.h"

#include "logging.h"
#include "webservice/answerforlog.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTimer>

namespace vaxon::sim {

namespace {
// Gives the upper-case names that routes are registered under; any method not listed becomes
// "OTHER", so it can only reach routes registered under that name.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}
} // namespace

// Names compare case-insensitively, so "authorization" finds "Authorization"; with repeated
// headers the first in received order wins, and an absent header gives an empty array.
QByteArray ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LocalWebServices::LocalWebServices(QObject *parent)
    : QAbstractHttpServer(parent)
{
}

LocalWebServices::~LocalWebServices()
{
    // Answers still held go before the server and its sockets.
    m_held.clear();
}

// listen returns 0 on failure, so m_port also tells whether the server runs; with port 0 the
// system picks a free port and m_port holds the one actually bound.
quint16 LocalWebServices::start(quint16 port)
{
    m_port = listen(QHostAddress::LocalHost, port);
    if (m_port == 0)
        SPDLOG_ERROR("Local web services could not listen on 127.0.0.1:{}", port);
    else
        SPDLOG_INFO("Local web services listening on {}", baseUrl());
    return m_port;
}

QString LocalWebServices::baseUrl() const
{
    // Reads the bound port, so before a successful start this gives port 0.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void LocalWebServices::addRoute(const QByteArray &method, const QString &path, Handler handler)
{
    // Registering the same method and path again replaces the earlier handler.
    m_routes[{method, path}] = std::move(handler);
}

void LocalWebServices::addPrefixRoute(const QByteArray &method, const QString &prefix, Handler handler)
{
    m_prefixRoutes[{method, prefix}] = std::move(handler);
}

void LocalWebServices::injectFault(const ServiceFault &fault)
{
    // Faults stay in injection order, and takeFault consults the earliest that matches.
    m_faults.append(fault);
}

void LocalWebServices::clearFaults()
{
    m_faults.clear();
}

QList<ReceivedRequest> LocalWebServices::requestsTo(const QString &path) const
{
    QList<ReceivedRequest> matching;
    for (const auto &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

// The first fault whose path is empty or equal to the request's path is copied out. A positive
// count is decremented and the fault removed at zero, so count 2 serves two requests and then
// disappears; a non-positive count such as -1 is never touched and the fault stays until
// clearFaults.
bool LocalWebServices::takeFault(const QString &path, ServiceFault *fault)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        ServiceFault &candidate = m_faults[i];
        if (!candidate.path.isEmpty() && candidate.path != path)
            continue;
        *fault = candidate;
        if (candidate.count > 0 && --candidate.count == 0)
            m_faults.removeAt(i);
        return true;
    }
    return false;
}

ServiceAnswer LocalWebServices::answerFor(const ReceivedRequest &request) const
{
    const auto route = m_routes.find({request.method, request.path});
    if (route != m_routes.end())
        return route->second(request);
    const Handler *best = nullptr;
    qsizetype bestLength = 0;
    // The path must be strictly longer than the prefix, so "/a/" alone does not match a "/a/"
    // prefix route; among matches the longest wins, e.g. "/a/b/c" picks "/a/b/" over "/a/".
    for (const auto &[key, handler] : m_prefixRoutes) {
        const auto &[method, prefix] = key;
        if (method == request.method && request.path.size() > prefix.size() && request.path.startsWith(prefix)
            && prefix.size() > bestLength) {
            best = &handler;
            bestLength = prefix.size();
        }
    }
    if (best)
        return (*best)(request);
    // The 404 keeps ServiceAnswer's default JSON content type.
    return {404, QByteArrayLiteral("{\"error\":\"not found\"}")};
}

void LocalWebServices::send(QHttpServerResponder &responder, const ServiceAnswer &answer)
{
    responder.write(answer.body, answer.contentType, QHttpServerResponder::StatusCode(answer.status));
}

// The request is recorded and announced before any fault or handler runs, so observers see even
// silenced requests; returning true keeps the base class from calling missingHandler.
bool LocalWebServices::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ReceivedRequest received;
    received.method = methodName(request.method());
    received.url = request.url();
    received.path = request.url().path();
    received.query = request.query();
    received.headers = request.headers();
    received.body = request.body();
    received.receivedAt = QDateTime::currentDateTimeUtc();
    m_requests.append(received);
    // The query may carry what the user typed (an organisation name, an
    // e-mail): like the app's own lines, the log gives only its length.
    if (received.url.hasQuery())
        SPDLOG_INFO("Local web services: {} {} with a query {} ({} bytes)", received.method, received.path,
                    vaxon::web::lengthForLog(received.url.query(QUrl::FullyDecoded)), received.body.size());
    else
        SPDLOG_INFO("Local web services: {} {} ({} bytes)", received.method, received.path, received.body.size());
    emit requestReceived(received);

    ServiceFault fault;
    // Without a fault the answer goes out at once; with rawAnswer set the handler owns the socket
    // and no responder is made.
    if (!takeFault(received.path, &fault)) {
        const ServiceAnswer answer = answerFor(received);
        if (answer.rawAnswer) {
            answer.rawAnswer(socket);
            return true;
        }
        auto responder = makeResponder(request, socket);
        send(responder, answer);
        return true;
    }
    switch (fault.kind) {
    case ServiceFault::Error: {
        SPDLOG_INFO("Local web services: answering {} with status {}", received.path, fault.status);
        auto responder = makeResponder(request, socket);
        send(responder, {fault.status, fault.body});
        break;
    }
    case ServiceFault::Delay: {
        SPDLOG_INFO("Local web services: answering {} after {} ms", received.path, fault.delayMs);
        // Both the responder and the answer are made now, so handler side effects happen on
        // arrival rather than when the delay ends.
        const int id = m_nextHeldId++;
        m_held[id] = {socket, std::make_unique<QHttpServerResponder>(makeResponder(request, socket))};
        const ServiceAnswer answer = answerFor(received);
        // The timer's context is this, so it cannot fire after destruction; the id lookup still
        // guards against the entry being gone, and the entry is erased even when nothing could be
        // written.
        QTimer::singleShot(fault.delayMs, this, [this, id, answer] {
            const auto held = m_held.find(id);
            if (held == m_held.end())
                return;
            // The client may have given up meanwhile.
            if (held->second.socket && answer.rawAnswer)
                answer.rawAnswer(held->second.socket);
            else if (held->second.socket)
                send(*held->second.responder, answer);
            m_held.erase(held);
        });
        break;
    }
    case ServiceFault::Silence:
        SPDLOG_INFO("Local web services: not answering {}", received.path);
        // The responder is kept open and never used, so the client waits until the server is
        // destroyed; heldRequests counts these together with pending delays.
        m_held[m_nextHeldId++] = {socket, std::make_unique<QHttpServerResponder>(makeResponder(request, socket))};
        break;
    }
    return true;
}

// Unhandled requests get a 404 with an empty body.
void LocalWebServices::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    auto responder = makeResponder(request, socket);
    send(responder, {404, {}});
}

} // namespace vaxon::sim
