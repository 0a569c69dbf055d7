#pragma once

#include "qtlockedfile.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

// One running instance per data folder. The first instance holds a lock
// file in a private folder of the data folder ("lock"), where every start
// on that data finds it whatever its session, and listens on a local socket
// in the user's runtime folder (UserRuntimeFolder). A later start finds the
// lock held by that running process (isClient()) and sends its message to
// the socket, which it reaches when both starts share a runtime folder.
// Only the holder of the lock touches the socket file. A lock file no
// running process holds is simply locked; one that cannot be made at all
// lets the start run on its own.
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
    // acknowledgement; false when none answered within the time-out, or
    // nothing listens on the socket within a few seconds (the instance runs
    // in another runtime folder, or there is no folder for the socket).
    bool sendMessage(const QString &message, int timeoutMs);

    QString applicationId() const { return m_id; }
    // The socket's full path; empty when the user has no runtime folder.
    QString serverName() const { return m_socketName; }
    // The lock file's full path.
    QString lockFileName() const { return m_lockFileName; }

    // Largest message accepted from another process.
    static constexpr qint32 MaxMessageBytes = 64 * 1024;

signals:
    void messageReceived(const QString &message);

private:
    void acceptConnection();

    QString m_id;
    QString m_socketName;
    QString m_lockFileName;
    std::unique_ptr<QtLockedFile> m_lockFile;
    QLocalServer *m_server = nullptr;
};
