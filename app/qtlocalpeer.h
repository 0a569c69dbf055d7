#pragma once

#include "instancelock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running instance per data folder. The first instance holds a lock
// file in a private folder of the data folder ("lock"), where every start
// on that data finds it whatever its session, and one beside its local
// socket in the user's runtime folder (UserRuntimeFolder), and listens on
// the socket. A later start finds a lock held by that running process
// (isClient()) and sends its message to the socket, which it reaches when
// both starts share a runtime folder. When the data folder's lock cannot be
// made, the one beside the socket alone keeps the session to one instance
// (InstanceLock). Only the holder of the locks touches the socket file. A
// lock file no running process holds is simply locked; when neither lock
// can be made the start runs on its own.
class QtLocalPeer : public QObject
{
    Q_OBJECT
public:
    explicit QtLocalPeer(QObject *parent = nullptr, const QString &appId = QString());
    ~QtLocalPeer() override;

    // True when another instance runs; otherwise this peer becomes the
    // running instance and starts listening (unless no lock can be made).
    bool isClient();
    // Delivers the message to the running instance and waits for its
    // acknowledgement; false when none answered within the time-out, or
    // nothing listens on the socket within a few seconds (the instance runs
    // in another runtime folder, or there is no folder for the socket).
    bool sendMessage(const QString &message, int timeoutMs);

    QString applicationId() const { return m_id; }
    // The socket's full path; empty when the user has no runtime folder.
    QString serverName() const { return m_socketName; }
    // The data folder's lock file's full path.
    QString lockFileName() const { return m_lock.dataLockFileName(); }
    // The full path of the lock file beside the socket; empty without a
    // runtime folder.
    QString sessionLockFileName() const { return m_lock.sessionLockFileName(); }

    // Largest message accepted from another process.
    static constexpr qint32 MaxMessageBytes = 64 * 1024;

signals:
    void messageReceived(const QString &message);

private:
    void acceptConnection();

    QString m_id;
    QString m_socketName;
    InstanceLock m_lock;
    QLocalServer *m_server = nullptr;
};
