/*
 * Accepts any number of loopback TCP clients, splits each one's stream into length-prefixed CTAP
 * messages and passes them to the virtual authenticator. Each reply goes back to the same socket
 * behind the same 4-byte big-endian length prefix. Port 0 lets the system choose a free port,
 * which port() reports.
 */
#include "rawctapsocket.h"

#include "virtualauthenticator.h"

#include <QTcpSocket>
#include <QtEndian>

namespace vaxon::sim {

RawCtapSocket::RawCtapSocket(VirtualAuthenticator &authenticator, QObject *parent)
    : QObject(parent)
    , m_authenticator(&authenticator)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RawCtapSocket::accept);
}

bool RawCtapSocket::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void RawCtapSocket::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RawCtapSocket::readFrom(QTcpSocket *socket)
{
    while (socket->bytesAvailable() >= 4) {
        char head[4];
        // Peeking leaves the header unread until the whole message has arrived; for example, a
        // header of 00 00 00 05 needs nine bytes available.
        socket->peek(head, 4);
        const quint32 length = qFromBigEndian<quint32>(head);
        // A zero or oversized length aborts the connection instead of waiting for bytes that may
        // never come.
        if (length == 0 || length > MaxMessage) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < qint64(4 + length))
            return;
        socket->read(4);
        const QByteArray message = socket->read(length);
        ++m_messages;
        if (!m_authenticator) {
            socket->abort();
            return;
        }
        // The reply may arrive after the socket disconnected and was deleted; the QPointer is null
        // then and the reply is dropped.
        QPointer<QTcpSocket> target(socket);
        m_authenticator->request(message, [target](const QByteArray &reply) {
            if (!target)
                return;
            char size[4];
            qToBigEndian(quint32(reply.size()), size);
            target->write(size, 4);
            target->write(reply);
        });
    }
}

} // namespace vaxon::sim
