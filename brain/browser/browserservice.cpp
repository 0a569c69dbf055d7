/*
 * Runs the local-socket server that the browser proxy connects to. It admits only connections that
 * pass the peer check and gives each admitted connection its own frame reader in the connection
 * table. Bytes that arrive are appended to that reader, cut into frames, decoded to JSON objects
 * and emitted one at a time together with their socket. Replies go the other way through sendData,
 * which writes a little-endian length prefix and then the body, and only to sockets the server
 * still owns. clientClosed removes a connection's entry and deletes its socket later, and stop
 * forgets every entry at once.
 */
#include "browser/browserservice.h"

#include "browser/browserchannel.h"
#include "browser/browsermessagecodec.h"
#include "logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>
#include <unistd.h>

#include <exception>

BrowserService::BrowserService(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_peerCheck(&BrowserService::samePeerUser)
{
    // serverName may skip candidate folders and gives a reason for each one it skips, and each
    // reason is logged; an empty name makes start refuse to listen.
    QStringList passedOver;
    m_serverName = BrowserChannel::serverName(&passedOver);
    for (const QString &why : passedOver)
        SPDLOG_WARN("Runtime folder not used for the browser channel: {}", why);
    // Limits access to the socket file to this user; the peer check in nextConnection tests each
    // connection on top of that.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &BrowserService::nextConnection);
}

BrowserService::~BrowserService()
{
    stop();
}

bool BrowserService::isListening() const
{
    return m_server->isListening();
}

bool BrowserService::peerUserId(QLocalSocket *connection, uint &uid)
{
    // A socket without a descriptor cannot be asked for credentials, so the user stays unknown and
    // uid is left as it was.
    const qintptr fd = connection->socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED reports the connecting process's credentials; an answer of the wrong size counts
    // as no answer.
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    uid = credentials.uid;
    return true;
}

bool BrowserService::samePeerUser(QLocalSocket *connection, QString &who)
{
    uint uid = 0;
    if (!peerUserId(connection, uid)) {
        who = QStringLiteral("an unknown user");
        return false;
    }
    who = QStringLiteral("user %1").arg(uid);
    // The peer is admitted only when its user id equals this process's real user id; `who` is
    // filled in either way for the log.
    return uid == ::getuid();
}

void BrowserService::start()
{
    // A second start while listening keeps the running server and its connections.
    if (m_server->isListening())
        return;
    SPDLOG_INFO("Start listening to browser");
    if (m_serverName.isEmpty()) {
        SPDLOG_ERROR("Could not listen on socket - no runtime folder of this user's");
        return;
    }
    // A socket file left by a run that ended without closing would refuse
    // the listen. It is removed only when nothing answers on it: a live one
    // belongs to another process of this user and stays its own.
    if (!m_server->listen(m_serverName) && m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        // One second without an answer counts the old file as dead, so it is removed and the
        // listen is tried exactly once more.
        if (!probe.waitForConnected(1000)) {
            QLocalServer::removeServer(m_serverName);
            m_server->listen(m_serverName);
        }
        probe.abort();
    }
    if (!m_server->isListening())
        SPDLOG_ERROR("Could not listen on socket - {}", m_server->errorString());
}

void BrowserService::stop()
{
    SPDLOG_INFO("Stop listening to browser");
    // Forgetting the entries drops every reader's buffered bytes; later readyRead and disconnect
    // calls for these sockets find no entry and return.
    m_connections.clear();
    m_server->close();
}

void BrowserService::nextConnection()
{
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    QString who;
    // An unset check admits everyone; a refused socket is aborted and deleted later and never
    // enters the table.
    if (m_peerCheck && !m_peerCheck(socket, who)) {
        SPDLOG_ERROR("Refused browser connection from {}: not this user's process", who);
        socket->abort();
        socket->deleteLater();
        return;
    }
    Connection entry;
    entry.socket = socket;
    m_connections[socket] = std::move(entry);
    connect(socket, &QLocalSocket::readyRead, this, &BrowserService::readyRead);
    // Queued, so clientClosed runs on a later event-loop pass and not inside the call that closed
    // the socket.
    connect(socket, &QLocalSocket::disconnected, this, &BrowserService::clientClosed, Qt::QueuedConnection);
    SPDLOG_INFO("Created connection from {}/{}", socket->fullServerName(), vaxon::qptr(socket));
    emit connectionCreated(socket);
}

void BrowserService::readyRead()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    // Bytes on a socket that is no longer in the table, as after stop, are left unread.
    if (!socket || socket->bytesAvailable() <= 0 || m_connections.find(socket) == m_connections.end())
        return;
    try {
        readFrames(socket);
    } catch (const std::exception &e) {
        SPDLOG_CRITICAL("Caught exception in received message = {}", e.what());
        // An exception from a receiver or the decoder ends only this connection; its disconnect
        // then removes the entry.
        socket->close();
    }
}

void BrowserService::readFrames(QLocalSocket *socket)
{
    // All waiting bytes join the reader's buffer, so a frame split across reads is completed on a
    // later call.
    m_connections[socket].reader.append(socket->readAll());
    // A receiver may close or forget the connection; the guard and the table
    // look-up tell the loop to stop.
    QPointer<QLocalSocket> guard(socket);
    while (true) {
        const auto found = guard ? m_connections.find(socket) : m_connections.end();
        if (found == m_connections.end() || found->second.reader.isEmpty())
            return;
        QByteArray text;
        quint32 length = 0;
        switch (found->second.reader.next(text, length)) {
        // The partial frame stays buffered until the next readyRead brings the rest.
        case BrowserFrameReader::Result::NeedMore: return;
        // A length the reader rejects (its limit is BrowserChannel::MaxMessageSize) ends the
        // connection, since the rest of the stream can no longer be cut into frames.
        case BrowserFrameReader::Result::BadLength:
            SPDLOG_ERROR("Invalid message length {}", length);
            socket->close();
            return;
        case BrowserFrameReader::Result::Frame: break;
        }
        QJsonObject message;
        QString error;
        if (!BrowserMessageCodec::decode(text, message, error)) {
            SPDLOG_CRITICAL("Failed to parse message from proxy = {}", error);
            socket->close();
            return;
        }
        // Requests carry the user's CTAP data: the log names the message,
        // never its content.
        SPDLOG_INFO("Received JSON from {} = action {}, clientID {}, {} bytes", vaxon::qptr(socket),
                    message.value(QLatin1String("action")).toString(),
                    message.value(QLatin1String("clientID")).toString(), text.size());
        emit messageReceived(socket, message);
    }
}

void BrowserService::sendMessage(QLocalSocket *connection, QJsonObject message)
{
    sendData(connection, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void BrowserService::sendData(QLocalSocket *connection, QByteArray data)
{
    // Only a connection this server made and has not yet deleted is written
    // to; a reply queued for a connection that has gone is dropped here.
    if (!connection || !m_server->children().contains(connection) || !connection->isValid() || connection->state() != QLocalSocket::ConnectedState) {
        SPDLOG_INFO("Socket not valid or not connected");
        return;
    }
    // The prefix holds the body's byte count in little-endian order; for example, a 42-byte body
    // is preceded by a prefix holding 42.
    const QByteArray prefix = BrowserFrameReader::lengthPrefix(quint32(data.size()), BrowserFrameReader::ByteOrder::Little);
    if (connection->write(prefix) != prefix.size()) {
        SPDLOG_ERROR("Could not write header ?");
        connection->close();
        return;
    }
    // write may take only part of the body, so the loop removes what was taken and writes the
    // rest; it stops when nothing more is accepted.
    while (!data.isEmpty()) {
        const qint64 written = connection->write(data);
        if (written <= 0) {
            SPDLOG_ERROR("Client disconnected during write");
            return;
        }
        data.remove(0, qsizetype(written));
        connection->flush();
    }
    SPDLOG_INFO("Response written");
}

void BrowserService::broadcastMessage(QJsonObject message)
{
    const QByteArray data = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // The sockets are gathered first, so the writes do not run while the table is being walked.
    std::vector<QLocalSocket *> sockets;
    for (const auto &[socket, entry] : m_connections)
        sockets.push_back(entry.socket);
    for (QLocalSocket *socket : sockets)
        sendData(socket, data);
}

void BrowserService::clientClosed()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) {
        SPDLOG_ERROR("Could not find socket in map");
        return;
    }
    SPDLOG_INFO("Connection closed {}", vaxon::qptr(socket));
    m_connections.erase(found);
    // Deleted later, so receivers of connectionClosed can still use the pointer, for example as a
    // map key, during this pass.
    socket->deleteLater();
    emit connectionClosed(socket);
}
