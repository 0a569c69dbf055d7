#pragma once

// Test-only: the FIDO GATT service of a virtual ring on a Unix socket, so
// that an independent FIDO BLE client (python3-fido2 with a CtapDevice of its
// own) plays the central without the app's channel. The client reads the
// Control Point Length, subscribes to Status and writes Control Point
// fragments; the ring's Status notifications come back. Every message both
// ways is one operation byte, a 2-byte big-endian length and the bytes:
//   client: 'R' read the Control Point Length  -> 'r' and the raw value
//           'S' enable Status notifications    -> 's' and 01 (done) or 00 (refused)
//           'W' Control Point write with response -> 'w' and 01 or 00
//           'U' Control Point write without response (no answer)
//   ring:   'N' one Status notification
// One client at a time; its arrival connects the link, its leaving drops it.

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>

namespace vaxon::sim {

class VirtualGattServer;

class FidoGattSocket : public QObject
{
    Q_OBJECT

public:
    explicit FidoGattSocket(VirtualGattServer &server, QObject *parent = nullptr);
    ~FidoGattSocket() override;

    bool listen(const QString &path);
    QString path() const { return m_listener.fullServerName(); }
    int operationsReceived() const { return m_operations; }

private:
    void accept();
    void readOperations();
    void send(char op, const QByteArray &bytes);
    void clientLeft();

    QPointer<VirtualGattServer> m_server;
    QLocalServer m_listener;
    QPointer<QLocalSocket> m_client;
    QByteArray m_buffer;
    int m_operations = 0;
};

} // namespace vaxon::sim
