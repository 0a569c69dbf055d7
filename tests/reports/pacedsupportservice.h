#pragma once

// A support service behind a slow link, on real sockets: it answers a new
// support request with its key and takes each attachment, reading every body
// at a fixed pace and answering only once all of it is in. What the client
// has handed to its socket and the service has not read yet waits in the
// link's buffers, out of the client's sight: the client's send buffer, set
// small here so that the client is told of room several times a second (a
// 4 MiB buffer tells it every third of its size), and the service's
// read-ahead, which holds the tail of a body that drains after the client
// has handed over its last byte.

#include <QByteArray>
#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace reportstest {

class PacedSupportService : public QTcpServer
{
public:
    static constexpr int Tick = 50; // ms between two reads
    static constexpr int ReceiveBuffer = 32 * 1024;
    // Asked for the client's socket (the kernel doubles it), below every
    // kernel's largest (wmem_max).
    static constexpr int ClientSendBuffer = 64 * 1024;

    // One request as the service took it.
    struct Received
    {
        QByteArray path;
        qint64 length = -1; // Content-Length
        QByteArray body;    // what was read of it
    };

    PacedSupportService()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                accept(socket);
        });
        connect(&m_ticks, &QTimer::timeout, this, [this] {
            for (auto &connection : m_connections)
                readBody(*connection);
        });
        if (listen(QHostAddress::LocalHost, 0)) {
            // Taken over by the connections it accepts.
            const int size = ReceiveBuffer;
            setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        m_ticks.start(Tick);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    // Body bytes read per second.
    void setPace(qint64 bytesPerSecond) { m_piece = std::max<qint64>(1, bytesPerSecond * Tick / 1000); }
    // How much the service takes in ahead of its reading.
    void setReadAhead(qint64 bytes) { m_readAhead = bytes; }
    // A body larger than this is never read (its head is).
    void setUnreadAbove(qint64 bytes) { m_unreadAbove = bytes; }

    const std::vector<Received> &requests() const { return m_requests; }
    // Whether every client socket got the send buffer asked for.
    bool clientBuffersSet() const { return m_clientBuffersSet; }

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray head;
        qsizetype request = -1; // index in m_requests of the request whose body is read
        QByteArray ahead;       // of that body, taken in and not read yet
    };

    // The socket of this process bound to 127.0.0.1:port, or -1.
    static int localSocketAt(quint16 port)
    {
        const QStringList entries =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            sockaddr_in address{};
            socklen_t length = sizeof address;
            const int fd = entry.toInt();
            if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0
                && address.sin_family == AF_INET && ntohs(address.sin_port) == port
                && address.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
                return fd;
        }
        return -1;
    }

    void accept(QTcpSocket *socket)
    {
        // The client runs in this process: its end of the connection gets
        // the send buffer of the stand-in link.
        const int fd = localSocketAt(socket->peerPort());
        const int asked = ClientSendBuffer;
        int set = 0;
        socklen_t length = sizeof set;
        m_clientBuffersSet = m_clientBuffersSet && fd >= 0
            && setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked) == 0
            && getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &set, &length) == 0 && set == 2 * asked;
        socket->setReadBufferSize(ReceiveBuffer);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection *raw = connection.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { readHead(*raw); });
        m_connections.push_back(std::move(connection));
    }

    void readHead(Connection &connection)
    {
        QTcpSocket *socket = connection.socket;
        if (!socket || connection.request >= 0)
            return;
        connection.head += socket->read(std::max<qint64>(0, 8192 - connection.head.size()));
        const qsizetype end = connection.head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Received request;
        const QList<QByteArray> lines = connection.head.left(end).split('\n');
        request.path = lines.constFirst().split(' ').value(1);
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("content-length:"))
                request.length = line.mid(15).trimmed().toLongLong();
        }
        // What came after the head is body.
        request.body = connection.head.mid(end + 4);
        connection.head.clear();
        connection.request = qsizetype(m_requests.size());
        m_requests.push_back(std::move(request));
        readBody(connection);
    }

    void readBody(Connection &connection)
    {
        QTcpSocket *socket = connection.socket;
        if (!socket || connection.request < 0)
            return;
        Received &request = m_requests[size_t(connection.request)];
        if (request.length > m_unreadAbove)
            return;
        const qint64 notTaken = request.length - request.body.size() - connection.ahead.size();
        connection.ahead += socket->read(std::min(notTaken, m_readAhead - connection.ahead.size()));
        const qsizetype piece = std::min<qsizetype>(m_piece, connection.ahead.size());
        request.body += connection.ahead.left(piece);
        connection.ahead.remove(0, piece);
        if (request.body.size() < request.length)
            return;
        connection.request = -1;
        const QByteArray answer = request.path.endsWith("/attachments") ? QByteArray("{}")
                                                                         : QByteArray(R"({"key":"SR-1"})");
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
        readHead(connection); // the next request on this connection, if it came already
    }

    QTimer m_ticks;
    qint64 m_piece = 1024;
    qint64 m_readAhead = 64 * 1024;
    qint64 m_unreadAbove = std::numeric_limits<qint64>::max();
    bool m_clientBuffersSet = true;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<Received> m_requests;
};

} // namespace reportstest
