#pragma once

#include "qtlockedfile.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

// One running instance per user and data folder. The first instance holds a
// lock file and listens on a local socket, both in a runtime folder of the
// user's own (UserRuntimeFolder); a later start finds the lock held by that
// running process (isClient()), sends its message to it and ends. Only the
// holder of the lock touches the socket file. A lock file no running process
// holds is simply locked; one that cannot be made at all lets the start run
// on its own.
class QtLocalPeer : public QObject
{
    Q_OBJECT
public:
    explicit QtLocalPeer(QObject *parent = nullptr, const QString &appId = QString());
    ~QtLocalPeer() override;

    // True when another instance runs; otherwise this peer becomes the
    // running instance and starts listening (unless the lock cannot be made).
    bool isClient();
    // Delivers the message to the running instance and waits for its
    // acknowledgement; false when none answered within the time-out.
    bool sendMessage(const QString &message, int timeoutMs);

    QString applicationId() const { return m_id; }
    // The socket's full path; empty when the user has no runtime folder.
    QString serverName() const { return m_socketName; }

    // Largest message accepted from another process.
    static constexpr qint32 MaxMessageBytes = 64 * 1024;

signals:
    void messageReceived(const QString &message);

private:
    void acceptConnection();

    QString m_id;
    QString m_socketName;
    std::unique_ptr<QtLockedFile> m_lockFile;
    QLocalServer *m_server = nullptr;
};
