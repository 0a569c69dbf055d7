/*
 * Turns a local socket into a HID device. openDevice starts listening, and the first host to
 * connect counts as the device being opened. Bytes from that host are cut into frames for the
 * observer, and writeReport sends frames back. The observer is held weakly and is told of opens,
 * frames, closes and listen errors only while it still exists.
 */
#include "devices/sockethid.h"

#include "logging.h"

#include <QTimer>

#include <cstring>

SocketHid::SocketHid(const QString &socketPath, QObject *parent)
    : AbstractHid(parent)
    , m_path(socketPath)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SocketHid::acceptHost);
}

SocketHid::~SocketHid()
{
    closeDevice();
}

void SocketHid::requestPermission(PermissionCallback callback)
{
    // Permission is always granted, but on the next event loop pass, so the callback never runs
    // inside requestPermission; it is dropped if this object is destroyed first.
    QTimer::singleShot(0, this, [callback = std::move(callback)] { callback(true); });
}

void SocketHid::openDevice(const QByteArray &reportDescriptor, std::weak_ptr<AbstractHidObserver> observer)
{
    m_observer = std::move(observer);
    m_descriptor = reportDescriptor;
    // A second open while listening only replaces the observer and the descriptor.
    if (m_server.isListening())
        return;
    // Removes a socket file left at the same path by an earlier server, which would otherwise make
    // listen fail.
    QLocalServer::removeServer(m_path);
    if (!m_server.listen(m_path)) {
        SPDLOG_ERROR("Socket HID cannot listen on {} - {}", m_path, m_server.errorString());
        if (const auto locked = m_observer.lock())
            locked->hidError(m_server.errorString());
    }
}

void SocketHid::closeDevice()
{
    if (m_host) {
        // m_host is cleared and the signals are cut before abort, so hostLeft cannot run and
        // report the close a second time.
        QLocalSocket *host = m_host;
        m_host = nullptr;
        host->disconnect(this);
        host->abort();
        host->deleteLater();
        if (const auto locked = m_observer.lock())
            locked->hidClientClosed();
    }
    m_server.close();
    m_pending.clear();
}

bool SocketHid::writeReport(const quint8 *data, int size)
{
    if (!m_host || size != U2FHID_FRAME::Size)
        return false;
    // A partial write counts as failure and is not counted.
    if (m_host->write(reinterpret_cast<const char *>(data), size) != size)
        return false;
    ++m_reportsSent;
    return true;
}

void SocketHid::acceptHost()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // Only one host at a time: later connections are aborted and counted.
        if (m_host) {
            ++m_turnedAway;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_host = socket;
        m_pending.clear();
        connect(socket, &QLocalSocket::readyRead, this, &SocketHid::readReports);
        connect(socket, &QLocalSocket::disconnected, this, &SocketHid::hostLeft);
        if (const auto locked = m_observer.lock())
            locked->hidClientOpen();
        // Picks up bytes the host sent before the signals were connected.
        readReports();
    }
}

void SocketHid::readReports()
{
    if (!m_host)
        return;
    m_pending.append(m_host->readAll());
    // Bytes short of a whole frame stay in m_pending for the next read; with 64-byte frames, 100
    // bytes give one frame and keep 36.
    while (m_pending.size() >= U2FHID_FRAME::Size) {
        U2FHID_FRAME frame;
        std::memcpy(frame.bytes, m_pending.constData(), U2FHID_FRAME::Size);
        m_pending.remove(0, U2FHID_FRAME::Size);
        ++m_reportsReceived;
        if (const auto locked = m_observer.lock())
            locked->hidFrameReceived(frame);
        // The observer may close the device from inside the callback, which clears the buffer, so
        // reading stops there.
        if (!m_host)
            return;
    }
}

void SocketHid::hostLeft()
{
    if (!m_host)
        return;
    m_host->deleteLater();
    m_host = nullptr;
    m_pending.clear();
    if (const auto locked = m_observer.lock())
        locked->hidClientClosed();
}
