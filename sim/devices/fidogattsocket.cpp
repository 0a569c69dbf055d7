/*
 * Listens on a local socket, lets one client at a time stay attached, and turns its framed
 * operations into reads and writes on the virtual GATT server's FIDO service. Status notifications
 * go back to the client as 'N' frames. Bytes gather in m_buffer until whole frames are present,
 * and each handled frame adds to operationsReceived. When the client leaves or this object is
 * destroyed, the central is reported disconnected if the server still shows a link.
 */
#include "devices/fidogattsocket.h"

#include "devices/virtualfidoservice.h"
#include "devices/virtualgattserver.h"
#include "logging.h"

#include <QLowEnergyDescriptor>

namespace vaxon::sim {

FidoGattSocket::FidoGattSocket(VirtualGattServer &server, QObject *parent)
    : QObject(parent)
    , m_server(&server)
{
    connect(&m_listener, &QLocalServer::newConnection, this, &FidoGattSocket::accept);
    connect(&server, &VirtualGattServer::notified, this,
        [this](const QBluetoothUuid &service, const QBluetoothUuid &characteristic, const QByteArray &value) {
            // Only notifications on the FIDO service's Status characteristic are forwarded;
            // notifications from other services are ignored.
            if (service == VirtualFidoService::serviceUuid() && characteristic == VirtualFidoService::statusUuid())
                send('N', value);
        });
}

FidoGattSocket::~FidoGattSocket()
{
    // Cutting the client's connections to this object first keeps its signals, such as
    // disconnected, from reaching clientLeft while this object is being torn down.
    if (m_client)
        m_client->disconnect(this);
    if (m_server && m_server->isConnected())
        m_server->centralDisconnected();
}

bool FidoGattSocket::listen(const QString &path)
{
    // Removes a socket file left at the path by an earlier server, so that listen can bind the
    // path again.
    QLocalServer::removeServer(path);
    return m_listener.listen(path);
}

void FidoGattSocket::accept()
{
    while (QLocalSocket *socket = m_listener.nextPendingConnection()) {
        // The loop drains every pending connection; each one this condition turns away is closed
        // and scheduled for deletion rather than left queued.
        if (m_client || !m_server || m_server->acceptConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        // A new client starts with an empty buffer, so no half frame from an earlier client is
        // read as its first operation.
        m_buffer.clear();
        connect(socket, &QLocalSocket::readyRead, this, &FidoGattSocket::readOperations);
        connect(socket, &QLocalSocket::disconnected, this, &FidoGattSocket::clientLeft);
    }
}

void FidoGattSocket::readOperations()
{
    if (!m_client || !m_server)
        return;
    m_buffer += m_client->readAll();
    while (m_buffer.size() >= 3) {
        // Example: 'W' 00 05 followed by five bytes gives a length of 5 and needs 8 bytes; with
        // fewer bytes the loop returns and the rest waits for the next readyRead.
        const int length = (quint8(m_buffer.at(1)) << 8) | quint8(m_buffer.at(2));
        if (m_buffer.size() < 3 + length)
            return;
        const char op = m_buffer.at(0);
        const QByteArray bytes = m_buffer.mid(3, length);
        // The frame is removed before dispatch, so the loop goes on with the next frame in the
        // buffer.
        m_buffer.remove(0, 3 + length);
        ++m_operations;
        const QBluetoothUuid service = VirtualFidoService::serviceUuid();
        switch (op) {
        case 'R':
            send('r', m_server->read(service, VirtualFidoService::controlPointLengthUuid()).value_or(QByteArray()));
            break;
        case 'S': {
            // Writing 01 00 to the Client Characteristic Configuration descriptor is the GATT
            // value that enables notifications.
            const bool done = m_server->writeDescriptor(service, VirtualFidoService::statusUuid(),
                QBluetoothUuid(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration),
                QByteArray::fromHex("0100"));
            send('s', QByteArray(1, done ? '\1' : '\0'));
            break;
        }
        case 'W': {
            const bool done = m_server->writeWithResponse(service, VirtualFidoService::controlPointUuid(), bytes);
            send('w', QByteArray(1, done ? '\1' : '\0'));
            break;
        }
        case 'U':
            m_server->writeWithoutResponse(service, VirtualFidoService::controlPointUuid(), bytes);
            break;
        // An unknown operation drops the client, and any frames still in the buffer are left
        // unprocessed.
        default:
            SPDLOG_WARN("FIDO GATT socket: unknown operation {:#x}; client dropped", quint8(op));
            m_client->disconnectFromServer();
            return;
        }
    }
}

void FidoGattSocket::send(char op, const QByteArray &bytes)
{
    if (!m_client)
        return;
    QByteArray message(1, op);
    // The length goes out as two big-endian bytes, high then low, the same framing the client
    // uses.
    message.append(char(bytes.size() >> 8));
    message.append(char(bytes.size() & 0xFF));
    message.append(bytes);
    m_client->write(message);
}

void FidoGattSocket::clientLeft()
{
    if (m_client)
        m_client->deleteLater();
    m_client = nullptr;
    if (m_server && m_server->isConnected())
        m_server->centralDisconnected();
}

} // namespace vaxon::sim
