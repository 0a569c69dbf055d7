#pragma once

// The app's end of the browser link: a local-socket server that the
// native-messaging proxy program connects to. It cuts each connection's bytes
// into length-prefixed JSON messages, hands them to its owner with the
// connection they came from, and writes replies back in the same framing. It
// knows nothing of what the messages mean.

#include "browser/browserchannel.h"
#include "browser/browserframereader.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>

#include <functional>
#include <map>

class QLocalServer;

class BrowserService : public QObject
{
    Q_OBJECT
public:
    // Decides whether a new connection may stay; on refusal `who` names the
    // peer for the log line. The default admits only processes of this user.
    using PeerCheck = std::function<bool(QLocalSocket *connection, QString &who)>;

    explicit BrowserService(QObject *parent = nullptr);
    ~BrowserService() override;

    // Listen under another name than the shared one (tests).
    void setServerName(const QString &name) { m_serverName = name; }
    QString serverName() const { return m_serverName; }
    void setPeerCheck(PeerCheck check) { m_peerCheck = std::move(check); }
    bool isListening() const;
    int connectionCount() const { return int(m_connections.size()); }

    // The peer's user id from the socket's credentials; false when the
    // system does not tell it.
    static bool peerUserId(QLocalSocket *connection, uint &uid);
    static bool samePeerUser(QLocalSocket *connection, QString &who);

signals:
    void messageReceived(QLocalSocket *connection, QJsonObject message);
    void connectionClosed(QLocalSocket *connection);
    void connectionCreated(QLocalSocket *connection);

public slots:
    void start();
    void stop();
    void sendMessage(QLocalSocket *connection, QJsonObject message);
    void sendData(QLocalSocket *connection, QByteArray data);
    void broadcastMessage(QJsonObject message);

private slots:
    void nextConnection();
    void readyRead();
    void clientClosed();

private:
    struct Connection
    {
        BrowserFrameReader reader{BrowserFrameReader::ByteOrder::Little, BrowserChannel::MaxMessageSize};
        QLocalSocket *socket = nullptr;
    };

    void readFrames(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    QString m_serverName;
    PeerCheck m_peerCheck;
    std::map<QLocalSocket *, Connection> m_connections;
};
