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

#define VAXON_BROWSER_TEST_MAIN(TestClass, ApplicationType)                                          \
    int main(int argc, char *argv[])                                                                \
    {                                                                                               \
        QTemporaryDir runtime;                                                                      \
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner      \
                                                  | QFileDevice::ExeOwner);                         \
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());                                   \
        QTemporaryDir home;                                                                         \
        qputenv("HOME", home.path().toLocal8Bit());                                                 \
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());            \
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());        \
        qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());          \
        ApplicationType app(argc, argv);                                                            \
        QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));                             \
        QCoreApplication::setApplicationName(QStringLiteral("Vaxon"));                              \
        QCoreApplication::setApplicationVersion(QStringLiteral("6.5.1"));                           \
        TestClass test;                                                                             \
        return QTest::qExec(&test, argc, argv);                                                     \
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
