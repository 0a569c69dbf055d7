#pragma once

// Test-only: a raw CTAP socket on the loopback interface through which
// independent clients talk to a virtual authenticator. Each message is a
// 4-byte big-endian length and the bytes: command and CBOR in, status and
// CBOR out.

#include <QObject>
#include <QPointer>
#include <QTcpServer>

namespace vaxon::sim {

class VirtualAuthenticator;

class RawCtapSocket : public QObject
{
    Q_OBJECT

public:
    // The largest message a client may send.
    static constexpr quint32 MaxMessage = 7609;

    explicit RawCtapSocket(VirtualAuthenticator &authenticator, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    int messagesReceived() const { return m_messages; }

private:
    void accept();
    void readFrom(QTcpSocket *socket);

    QPointer<VirtualAuthenticator> m_authenticator;
    QTcpServer m_server;
    int m_messages = 0;
};

} // namespace vaxon::sim
