#include "qtlocalpeer.h"

#include "logging.h"
#include "singleinstanceframe.h"
#include "userruntimefolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

const QByteArray Ack = QByteArrayLiteral("ack");

// How long a start looks for the running instance's server before it takes
// it that the instance listens elsewhere.
constexpr int ListenWaitMs = 3000;

// Sockets of different users and data folders never meet: a test run with
// its own data folder is an instance of its own.
QString peerName(const QString &appId)
{
    const QByteArray scope = (QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('|')
                              + qEnvironmentVariable("USER"))
                                 .toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(scope, QCryptographicHash::Sha256).toHex().left(16));
    return appId + QLatin1Char('-') + hash;
}

// Where the socket lives: a folder of the user's own, the same for every
// start of the user whatever TMPDIR says, closed to other users. Empty when
// there is none: the instance cannot be reached by a later start.
QString socketPath(const QString &appId)
{
    QStringList passedOver;
    const QString folder = UserRuntimeFolder::find(appId, QStringLiteral("/tmp"), &passedOver);
    for (const QString &why : passedOver)
        SPDLOG_WARN("Runtime folder not used: {}", why);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + peerName(appId);
}

// The lock in the data folder, which every start on that data uses whatever
// its runtime folder, in a folder of its own where no other user makes
// entries.
QString dataLockPath(const QString &appId)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/lock/")
        + appId + QStringLiteral("-lockfile");
}

// The lock beside the socket: the socket's name already stands for the data
// folder and the user. Empty when there is no socket.
QString sessionLockPath(const QString &socketName)
{
    return socketName.isEmpty() ? QString() : socketName + QStringLiteral("-lockfile");
}

} // namespace

QtLocalPeer::QtLocalPeer(QObject *parent, const QString &appId)
    : QObject(parent)
    , m_id(appId.isEmpty() ? QCoreApplication::applicationName() : appId)
    , m_socketName(socketPath(m_id))
    , m_lock(dataLockPath(m_id), sessionLockPath(m_socketName))
{
}

QtLocalPeer::~QtLocalPeer()
{
    // Closing the server removes its socket file: done while the locks are
    // still held, since after that the socket may be the next instance's.
    delete m_server;
    m_server = nullptr;
    m_lock.release();
}

bool QtLocalPeer::isClient()
{
    if (m_server)
        return false;
    switch (m_lock.take()) {
    case InstanceLock::Result::AnotherRuns:
        return true;
    case InstanceLock::Result::Unlocked:
        // Without a lock this start does not listen, so a socket of a
        // running instance is left alone.
        return false;
    case InstanceLock::Result::Running:
        break;
    }
    if (m_socketName.isEmpty()) {
        SPDLOG_ERROR("Single-instance peer has no runtime folder of this user's: a later start cannot reach it");
        return false;
    }

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the locks, so a socket file left behind belongs to a dead instance.
    QLocalServer::removeServer(m_socketName);
    if (!m_server->listen(m_socketName))
        SPDLOG_WARN("Single-instance peer cannot listen on {}: {}", QFileInfo(m_socketName).fileName(),
                    m_server->errorString());
    connect(m_server, &QLocalServer::newConnection, this, &QtLocalPeer::acceptConnection);
    return false;
}

bool QtLocalPeer::sendMessage(const QString &message, int timeoutMs)
{
    if (m_socketName.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // The running instance may still be starting its server, which it does
    // right after it takes the lock: retry for a while. When nothing listens
    // by then, it listens elsewhere (another session's runtime folder).
    const QDeadlineTimer listening(qMin(timeoutMs, ListenWaitMs));
    QLocalSocket socket;
    bool connected = false;
    while (!connected && !listening.hasExpired()) {
        socket.connectToServer(m_socketName);
        connected = socket.waitForConnected(int(qMax<qint64>(1, qMin<qint64>(listening.remainingTime(), 500))));
        if (!connected)
            QThread::msleep(50);
    }
    if (!connected)
        return false;

    socket.write(SingleInstanceFrame::encode(message));
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    QByteArray answer;
    while (answer.size() < Ack.size() && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        answer += socket.readAll();
    return answer.startsWith(Ack);
}

void QtLocalPeer::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const auto frame = SingleInstanceFrame::decode(socket->peek(socket->bytesAvailable()), MaxMessageBytes);
            if (frame.status == SingleInstanceFrame::Status::Refused) {
                SPDLOG_WARN("Single-instance peer refused a message of {} bytes", frame.length);
                socket->abort();
                return;
            }
            if (frame.status == SingleInstanceFrame::Status::Incomplete)
                return;
            socket->read(frame.consumed);
            socket->write(Ack);
            socket->flush();
            socket->disconnectFromServer();
            emit messageReceived(frame.message);
        });
    }
}
