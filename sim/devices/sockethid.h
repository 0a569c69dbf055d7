#pragma once

// A virtual FIDO HID device for machines without /dev/uhid (CI, the try-it
// mode): a Unix socket that carries raw 64-byte reports both ways. A host
// connecting is the device being opened, its leaving is the device being
// closed. One host at a time; a second is turned away. Counts what it
// carried, for tests.

#include "desktop/abstracthid.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

class SocketHid : public AbstractHid
{
    Q_OBJECT
public:
    explicit SocketHid(const QString &socketPath, QObject *parent = nullptr);
    ~SocketHid() override;

    void requestPermission(PermissionCallback callback) override;
    void openDevice(const QByteArray &reportDescriptor, std::weak_ptr<AbstractHidObserver> observer) override;
    void closeDevice() override;
    bool writeReport(const quint8 *data, int size) override;

    QString socketPath() const { return m_path; }
    bool isListening() const { return m_server.isListening(); }
    QByteArray reportDescriptor() const { return m_descriptor; }
    int reportsReceived() const { return m_reportsReceived; }
    int reportsSent() const { return m_reportsSent; }
    int hostsTurnedAway() const { return m_turnedAway; }

private:
    void acceptHost();
    void readReports();
    void hostLeft();

    QString m_path;
    QLocalServer m_server;
    QPointer<QLocalSocket> m_host;
    QByteArray m_pending;
    QByteArray m_descriptor;
    std::weak_ptr<AbstractHidObserver> m_observer;
    int m_reportsReceived = 0;
    int m_reportsSent = 0;
    int m_turnedAway = 0;
};
