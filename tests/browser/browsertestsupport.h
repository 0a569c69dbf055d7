#pragma once

// Helpers of the browser-bridge tests: a test main with its own home and
// runtime folder (the channel's socket lives in the runtime folder), and a
// proxy-side client of the channel that writes raw bytes and reads framed
// replies.

#include "browser/browserframereader.h"
#include "isolatedtestmain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QtEndian>
#include <QtTest>

// A runtime folder of the test program's own (the channel's socket lives
// there), made first in main() so that the proxy programs the test starts
// inherit it.
struct BrowserTestRuntimeFolder
{
    BrowserTestRuntimeFolder()
    {
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    }
    QTemporaryDir folder;
};

// The names the app sets at start-up, which the "init" reply carries.
inline void useAppIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationVersion(QStringLiteral("6.5.1"));
}

#define VAXON_BROWSER_TEST_MAIN(TestClass, ApplicationType)                                          \
    int main(int argc, char *argv[])                                                                 \
    {                                                                                                \
        const BrowserTestRuntimeFolder runtimeFolder;                                                \
        return vaxon::testing::runIsolatedTest<TestClass, ApplicationType>(argc, argv, "Vaxon", #TestClass); \
    }

inline QByteArray channelFrame(const QByteArray &body)
{
    return BrowserFrameReader::lengthPrefix(quint32(body.size()), BrowserFrameReader::ByteOrder::Little) + body;
}

inline QByteArray lengthOnly(quint32 length)
{
    return BrowserFrameReader::lengthPrefix(length, BrowserFrameReader::ByteOrder::Little);
}

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The proxy's end of one channel connection.
class ChannelClient : public QObject
{
public:
    explicit ChannelClient(const QString &serverName)
        : m_reader(BrowserFrameReader::ByteOrder::Little, 64 * 1024 * 1024)
    {
        connect(&socket, &QLocalSocket::readyRead, this, [this] {
            m_reader.append(socket.readAll());
            QByteArray message;
            quint32 length = 0;
            while (m_reader.next(message, length) == BrowserFrameReader::Result::Frame)
                replies.append(QJsonDocument::fromJson(message).object());
        });
        connect(&socket, &QLocalSocket::disconnected, this, [this] { closedByPeer = true; });
        socket.connectToServer(serverName);
        connected = socket.waitForConnected(10000);
    }

    void write(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    void send(const QJsonObject &message) { write(channelFrame(compact(message))); }
    bool waitForReplies(int count)
    {
        return QTest::qWaitFor([&] { return replies.size() >= count; }, 20000);
    }

    QLocalSocket socket;
    bool connected = false;
    bool closedByPeer = false;
    QList<QJsonObject> replies;

private:
    BrowserFrameReader m_reader;
};
