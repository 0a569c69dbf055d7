#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHttpServerResponder>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <memory>

namespace vaxon::sim {

// One request as the local web services received it.
struct ReceivedRequest
{
    QByteArray method;
    QUrl url;
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QDateTime receivedAt;

    QByteArray header(const QByteArray &name) const;
};

// What a service answers to one request.
struct ServiceAnswer
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("application/json");
    // When set, writes the whole answer to the socket itself (status line,
    // headers and body as it wants them: partial content, a body cut short, a
    // trickle) instead of the answer above.
    std::function<void(QTcpSocket *socket)> rawAnswer = {};
};

// How the server misbehaves, for the next `count` matching requests (-1: all).
struct ServiceFault
{
    enum Kind { Error, Delay, Silence };
    Kind kind = Error;
    QString path;       // only requests to this path; empty: every path
    int status = 500;   // Error: the status sent
    int delayMs = 0;    // Delay: the normal answer comes this much later
    int count = -1;
    QByteArray body;    // Error: the body sent with the status (empty by default; need not be JSON)
};

// The maker's web services played on 127.0.0.1 (one server, one port): each
// service registers its routes by method and path. Every request is logged and
// recorded; faults on demand answer with an error status, a delay, or nothing.
class LocalWebServices : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<ServiceAnswer(const ReceivedRequest &)>;

    explicit LocalWebServices(QObject *parent = nullptr);
    ~LocalWebServices() override;

    // Listens on 127.0.0.1 (port 0: any free port); returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    // "http://127.0.0.1:<port>", the value for a service address setting.
    QString baseUrl() const;

    void addRoute(const QByteArray &method, const QString &path, Handler handler);
    // A route for every path that starts with the prefix and has more after it
    // (e.g. "/api/requests/" for "/api/requests/<key>/attachments"); exact
    // routes win, then the longest prefix.
    void addPrefixRoute(const QByteArray &method, const QString &prefix, Handler handler);

    void injectFault(const ServiceFault &fault);
    void clearFaults();

    QList<ReceivedRequest> requests() const { return m_requests; }
    QList<ReceivedRequest> requestsTo(const QString &path) const;
    // Requests that were answered with silence and are still held open.
    int heldRequests() const { return int(m_held.size()); }

signals:
    void requestReceived(const vaxon::sim::ReceivedRequest &request);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    static void send(QHttpServerResponder &responder, const ServiceAnswer &answer);
    ServiceAnswer answerFor(const ReceivedRequest &request) const;
    bool takeFault(const QString &path, ServiceFault *fault);

    quint16 m_port = 0;
    std::map<std::pair<QByteArray, QString>, Handler> m_routes;
    std::map<std::pair<QByteArray, QString>, Handler> m_prefixRoutes;
    QList<ServiceFault> m_faults;
    QList<ReceivedRequest> m_requests;
    struct HeldAnswer
    {
        QPointer<QTcpSocket> socket;
        std::unique_ptr<QHttpServerResponder> responder;
    };
    std::map<int, HeldAnswer> m_held;
    int m_nextHeldId = 0;
};

} // namespace vaxon::sim
