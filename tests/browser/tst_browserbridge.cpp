#include "bridgeworld.h"
#include "browser/browserchannel.h"
#include "browser/browserservice.h"
#include "browser/browserservicemanager.h"
#include "browsertestsupport.h"
#include "../fido/testlog.h"

#include <QApplication>
#include <QScopeGuard>
#include <QPointer>
#include <QProcess>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString playScript()
{
    return qEnvironmentVariable("VAXON_SOURCE_DIR") + QStringLiteral("/tests/browser/browser_play.py");
}

// A browser's end of one native-messaging port: the real proxy program on
// a pair of pipes. Frames carry their length in the host's byte order.
class BrowserPort
{
public:
    BrowserPort()
    {
        process.start(QStringLiteral(VAXON_BROWSER_PROXY), {QStringLiteral("chrome-extension://test/")});
        started = process.waitForStarted(30000);
    }

    static QByteArray frame(const QByteArray &body) { return lengthOnly(quint32(body.size())) + body; }
    static QByteArray lengthOnly(quint32 length) { return QByteArray(reinterpret_cast<const char *>(&length), 4); }

    // Cuts what the proxy wrote into frames; false when one is above the
    // browser's limit, which makes a browser close the port.
    bool read()
    {
        m_output += process.readAllStandardOutput();
        while (m_output.size() >= 4) {
            quint32 size = 0;
            memcpy(&size, m_output.constData(), 4);
            if (size > BrowserChannel::MaxMessageSize) {
                oversized << size;
                m_output.clear();
                return false;
            }
            if (m_output.size() < qsizetype(size) + 4)
                break;
            frames << QJsonDocument::fromJson(m_output.mid(4, size)).object();
            m_output.remove(0, qsizetype(size) + 4);
        }
        return oversized.isEmpty();
    }
    bool waitForFrames(int count)
    {
        return QTest::qWaitFor([&] { return !read() || frames.size() >= count; }, 60000) && oversized.isEmpty();
    }
    bool waitForEnd()
    {
        const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
        read();
        return ended;
    }
    QStringList clients() const
    {
        QStringList names;
        for (const QJsonObject &frame : frames)
            names << frame.value(QStringLiteral("clientId")).toString();
        names.sort();
        return names;
    }
    QStringList errors() const
    {
        QStringList texts;
        for (const QJsonObject &frame : frames)
            if (frame.contains(QStringLiteral("error")))
                texts << frame.value(QStringLiteral("error")).toString();
        return texts;
    }

    QProcess process;
    bool started = false;
    QList<QJsonObject> frames;
    QList<quint32> oversized;

private:
    QByteArray m_output;
};

} // namespace

// The browser bridge end to end: /usr/bin/python3 plays the browser, starts
// the real proxy program and speaks native-messaging frames with it; the
// proxy reaches the app's objects over the channel, and the virtual ring's
// authenticator answers requests that python3-fido2 built and then judges.
class TestBrowserBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useAppIdentity(); }
    void registerAndAuthenticateThroughTheProxy_data();
    void registerAndAuthenticateThroughTheProxy();
    void proxyAnswersWhenTheAppIsNotRunning();
    void proxyNeverHandsTheBrowserAnOversizedReply();
    void proxyErrorsStayWithinTheBrowsersLimit_data();
    void proxyErrorsStayWithinTheBrowsersLimit();
    void badFrameAfterGoodOnesOnOnePort_data();
    void badFrameAfterGoodOnesOnOnePort();
    void bridgeListensWithoutARuntimeFolder_data();
    void bridgeListensWithoutARuntimeFolder();
};

// Both browser modes of the tray: inside the ring protocol (the default) and
// over the ring's standard FIDO GATT service.
void TestBrowserBridge::registerAndAuthenticateThroughTheProxy_data()
{
    QTest::addColumn<SystemTrayController::ProxyMode>("mode");
    QTest::newRow("ring protocol") << SystemTrayController::BrowserOverBle;
    QTest::newRow("FIDO over BLE") << SystemTrayController::BrowserOverFIDO;
}

void TestBrowserBridge::registerAndAuthenticateThroughTheProxy()
{
    QFETCH(SystemTrayController::ProxyMode, mode);
    BridgeWorld world(mode);
    QCoreApplication::sendPostedEvents(); // the controller applies the tray's mode
    QCOMPARE(world.controller->proxyMode(), mode);
    QVERIFY(world.manager->service()->isListening());
    QCOMPARE(world.manager->service()->serverName(), BrowserChannel::serverName());

    QProcess browser;
    QStringList lines;
    bool sentHeld = false;
    connect(&browser, &QProcess::readyReadStandardOutput, &browser, [&] {
        while (browser.canReadLine()) {
            const QString line = QString::fromUtf8(browser.readLine()).trimmed();
            lines << line;
            if (line == QLatin1String("HOLD"))
                world.approve = false;
            if (line == QLatin1String("SENT"))
                sentHeld = true;
        }
    });
    browser.start(QStringLiteral("/usr/bin/python3"), {playScript(), QStringLiteral(VAXON_BROWSER_PROXY), QStringLiteral("bridge")});
    QVERIFY(browser.waitForStarted(30000));

    // The held request reaches the ring and waits for the user.
    QVERIFY(QTest::qWaitFor([&] { return sentHeld || browser.state() == QProcess::NotRunning; }, 180000));
    QVERIFY2(sentHeld, qPrintable(lines.join(QLatin1Char('\n')) + browser.readAllStandardError()));
    QTRY_COMPARE_WITH_TIMEOUT(world.authenticator.activity(), vaxon::sim::VirtualAuthenticator::Activity::UpNeeded, 30000);
    QCOMPARE(world.controller->requestState(), FidoController::Submitted);
    const FidoCommandId held = world.source->currentRequest();
    QVERIFY(held.isValid());
    QCOMPARE(world.controller->activeRequest(), held);
    const auto log = captureDefaultLogger();
    browser.write("GO\n");

    QVERIFY(QTest::qWaitFor([&] { return browser.state() == QProcess::NotRunning; }, 120000));
    const QString output = lines.join(QLatin1Char('\n'));
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0,
             qPrintable(output + QLatin1Char('\n') + QString::fromUtf8(browser.readAllStandardError())));
    for (const char *check : {"OK init", "OK attestation verified by Fido2Server", "OK assertion verified by Fido2Server",
                              "OK second proxy refused while a request is open",
                              "OK first proxy ends when the browser closes its port"})
        QVERIFY2(lines.contains(QString::fromLatin1(check)), check);

    // Closing the first proxy aborted its request at the transport of the
    // mode: the transport let go of it and dropped its link, and the
    // controller is free again. The other transport never saw a request.
    QTRY_COMPARE(world.controller->requestState(), FidoController::Idle);
    const QStringList logged = loggedLines(*log);
    if (mode == SystemTrayController::BrowserOverBle) {
        QCOMPARE(world.transport->state(), VaxonFidoTransport::Disconnected);
        QVERIFY(!logged.filter(QStringLiteral("Disconnect for request %1").arg(QString::fromStdString(fmt::format("{}", held)))).isEmpty());
        QCOMPARE(world.fidoTransport->state(), FidoU2FTransport::Disconnected);
        QCOMPARE(world.ringWorld.server->fido()->messages().size(), 0);
    } else {
        QCOMPARE(world.fidoTransport->state(), FidoU2FTransport::Disconnected);
        QVERIFY(!logged.filter(QStringLiteral("Force disconnect in state")).isEmpty());
        QVERIFY(world.ringWorld.server->fido()->messages().size() > 0);
        QCOMPARE(world.transport->state(), VaxonFidoTransport::Disconnected);
    }
    QVERIFY(!world.source->currentRequest().isValid());
    QTRY_COMPARE(world.manager->service()->connectionCount(), 0);
}

void TestBrowserBridge::proxyAnswersWhenTheAppIsNotRunning()
{
    QProcess browser;
    browser.start(QStringLiteral("/usr/bin/python3"), {playScript(), QStringLiteral(VAXON_BROWSER_PROXY), QStringLiteral("no-app")});
    QVERIFY(browser.waitForFinished(60000));
    const QByteArray output = browser.readAllStandardOutput();
    QVERIFY2(browser.exitCode() == 0, (output + browser.readAllStandardError()).constData());
    QVERIFY(output.contains("OK error without the app"));
}

void TestBrowserBridge::proxyNeverHandsTheBrowserAnOversizedReply()
{
    // The app's side played by a bare channel that answers with 1 MiB + 1.
    BrowserService service;
    service.start();
    QPointer<QLocalSocket> appSide;
    connect(&service, &BrowserService::messageReceived, &service, [&service, &appSide](QLocalSocket *connection, QJsonObject) {
        appSide = connection;
        service.sendData(connection, "{\"clientId\":\"big\",\"fill\":\"" + QByteArray(1048576, 'x') + "\"}");
        service.sendMessage(connection, {{QStringLiteral("clientId"), QStringLiteral("small")}});
    });
    QProcess proxy;
    proxy.start(QStringLiteral(VAXON_BROWSER_PROXY), {});
    QVERIFY(proxy.waitForStarted(30000));
    const QByteArray request = R"({"action":"init","clientID":"big"})";
    const quint32 length = quint32(request.size());
    proxy.write(QByteArray(reinterpret_cast<const char *>(&length), 4) + request); // the host's byte order

    QByteArray replies;
    QVERIFY(QTest::qWaitFor([&] {
        replies += proxy.readAllStandardOutput();
        return replies.contains("small");
    }, 60000));
    // Two frames: the refusal of the oversized reply, then the small one.
    QList<QJsonObject> frames;
    while (replies.size() >= 4) {
        quint32 size = 0;
        memcpy(&size, replies.constData(), 4);
        QVERIFY(size <= BrowserChannel::MaxMessageSize);
        QVERIFY(replies.size() >= qsizetype(size) + 4);
        frames << QJsonDocument::fromJson(replies.mid(4, size)).object();
        replies.remove(0, qsizetype(size) + 4);
    }
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(0), (QJsonObject{{QStringLiteral("error"), QStringLiteral("Reply too large for the browser")},
                                        {QStringLiteral("clientId"), QStringLiteral("big")}}));
    QCOMPARE(frames.at(1).value(QStringLiteral("clientId")).toString(), QStringLiteral("small"));

    // The proxy ends when the app's side closes.
    QVERIFY(appSide);
    appSide->disconnectFromServer();
    QVERIFY(QTest::qWaitFor([&] { return proxy.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(proxy.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proxy.exitCode(), 0);
}

// The proxy's own error replies echo the client identifier; one that fills
// the request (or the app's oversized reply) would carry the error past the
// browser's limit. The error then goes without it.
void TestBrowserBridge::proxyErrorsStayWithinTheBrowsersLimit_data()
{
    QTest::addColumn<bool>("appRunning");
    QTest::addColumn<QString>("error");
    QTest::newRow("app not running, client id fills the request") << false << QStringLiteral("Vaxon app is not running");
    QTest::newRow("reply too large, client id fills it") << true << QStringLiteral("Reply too large for the browser");
}

void TestBrowserBridge::proxyErrorsStayWithinTheBrowsersLimit()
{
    QFETCH(bool, appRunning);
    QFETCH(QString, error);
    BrowserService service;
    if (appRunning)
        service.start();
    // The app's side echoes the client identifier it was given, padded past
    // the browser's limit.
    connect(&service, &BrowserService::messageReceived, &service, [&service](QLocalSocket *connection, QJsonObject message) {
        const QString client = message.value(QStringLiteral("clientID")).toString();
        service.sendMessage(connection, {{QStringLiteral("clientId"), client + QString(64, QLatin1Char('y'))}});
    });

    BrowserPort port;
    QVERIFY(port.started);
    const QByteArray head = R"({"action":"init","clientID":")";
    const QByteArray client(qsizetype(BrowserChannel::MaxMessageSize) - head.size() - 2, 'c');
    const QByteArray request = head + client + "\"}";
    QCOMPARE(quint32(request.size()), BrowserChannel::MaxMessageSize);
    port.process.write(BrowserPort::frame(request));
    port.process.write(BrowserPort::frame(R"({"action":"init","clientID":"small"})"));

    QVERIFY2(port.waitForFrames(2), qPrintable(QStringLiteral("frames above the limit: %1").arg(port.oversized.size())));
    QCOMPARE(port.frames.size(), 2);
    QCOMPARE(port.frames.at(0), (QJsonObject{{QStringLiteral("error"), error}}));
    if (!appRunning)
        QCOMPARE(port.frames.at(1), (QJsonObject{{QStringLiteral("error"), error}, {QStringLiteral("clientId"), QStringLiteral("small")}}));
    else
        QCOMPARE(port.frames.at(1).value(QStringLiteral("clientId")).toString(), QStringLiteral("small") + QString(64, QLatin1Char('y')));
    port.process.closeWriteChannel();
    QVERIFY(port.waitForEnd());
    QCOMPARE(port.process.exitCode(), 0);
}

// Good requests, then a bad frame, then one more request, all in one write
// on one port with the app's channel behind the proxy. The bad frame gets an
// error of its own and every request before it gets its reply. A frame that
// is not JSON leaves the stream readable: the request after it is answered
// too. A refused length leaves nothing to follow: the proxy ends once the
// replies still due have been relayed.
void TestBrowserBridge::badFrameAfterGoodOnesOnOnePort_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("streamGoesOn");
    QTest::newRow("not JSON") << BrowserPort::frame(R"({"action":"init","clientID":)") << QStringLiteral("Request is not JSON") << true;
    QTest::newRow("length 0") << BrowserPort::lengthOnly(0) << QStringLiteral("Invalid request length 0") << false;
    QTest::newRow("negative length") << BrowserPort::lengthOnly(quint32(-1)) << QStringLiteral("Invalid request length -1") << false;
    QTest::newRow("length past the limit") << BrowserPort::lengthOnly(BrowserChannel::MaxMessageSize + 1)
                                           << QStringLiteral("Request too large: 1048577 bytes, the largest is 1048576") << false;
}

void TestBrowserBridge::badFrameAfterGoodOnesOnOnePort()
{
    QFETCH(QByteArray, bad);
    QFETCH(QString, error);
    QFETCH(bool, streamGoesOn);
    BrowserServiceManager manager(std::shared_ptr<BrowserSettings>{});
    manager.start();
    QVERIFY(manager.service()->isListening());

    constexpr int good = 50;
    QByteArray bytes;
    QStringList expected;
    for (int i = 0; i < good; ++i) {
        const QString client = QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
        bytes += BrowserPort::frame(R"({"action":"init","clientID":")" + client.toLatin1() + "\"}");
        expected << client;
    }
    bytes += bad;
    bytes += BrowserPort::frame(R"({"action":"init","clientID":"later"})");
    expected << QString(); // the bad frame's error names no client
    if (streamGoesOn)
        expected << QStringLiteral("later");
    expected.sort();

    BrowserPort port;
    QVERIFY(port.started);
    port.process.write(bytes);
    if (streamGoesOn) {
        QVERIFY(port.waitForFrames(int(expected.size())));
        port.process.closeWriteChannel();
    }
    QVERIFY(port.waitForEnd());
    QVERIFY2(port.oversized.isEmpty(), "a frame above the browser's limit");
    QCOMPARE(port.clients(), expected);
    QCOMPARE(port.errors(), QStringList{error});
    QCOMPARE(port.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(port.process.exitCode(), streamGoesOn ? 0 : 1);
}

void TestBrowserBridge::bridgeListensWithoutARuntimeFolder_data()
{
    QTest::addColumn<bool>("neighbour"); // another user owns Qt's runtime folder in the temporary folder

    QTest::newRow("no runtime folder") << false;
    if (geteuid() == 0)
        QTest::newRow("another user's runtime folder in the temporary folder") << true;
}

// A session without a runtime folder (a console or su log-in): the channel
// listens in a folder only the user owns, which no other user can make
// first, and the proxy program the browser starts finds it there.
void TestBrowserBridge::bridgeListensWithoutARuntimeFolder()
{
    QFETCH(bool, neighbour);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmpdir = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        if (tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir);
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    if (neighbour) {
        // Where Qt's runtime location falls back to, made first by another user.
        const struct passwd *user = ::getpwuid(::geteuid());
        QVERIFY(user);
        const QByteArray theirs = QFile::encodeName(temp.path()) + "/runtime-" + user->pw_name;
        QCOMPARE(::mkdir(theirs.constData(), 0700), 0);
        QCOMPARE(::chown(theirs.constData(), 65534, 65534), 0);
    }

    BrowserService service;
    service.start();
    QVERIFY(service.isListening());
    struct stat folder {};
    QCOMPARE(::lstat(QFile::encodeName(QFileInfo(service.serverName()).absolutePath()).constData(), &folder), 0);
    QVERIFY(S_ISDIR(folder.st_mode));
    QCOMPARE(folder.st_uid, ::geteuid());
    QCOMPARE(folder.st_mode & 07777, mode_t(0700));

    QPointer<QLocalSocket> appSide;
    connect(&service, &BrowserService::messageReceived, &service, [&service, &appSide](QLocalSocket *connection, QJsonObject) {
        appSide = connection;
        service.sendMessage(connection, {{QStringLiteral("clientId"), QStringLiteral("reached")}});
    });
    QProcess proxy; // the environment of this process: no runtime folder
    proxy.start(QStringLiteral(VAXON_BROWSER_PROXY), {});
    QVERIFY(proxy.waitForStarted(30000));
    proxy.write(BrowserPort::frame(R"({"action":"init","clientID":"reached"})"));
    QByteArray replies;
    QVERIFY2(QTest::qWaitFor([&] {
        replies += proxy.readAllStandardOutput();
        return replies.contains("reached") || proxy.state() == QProcess::NotRunning;
    }, 60000), replies.constData());
    QVERIFY2(replies.contains("\"clientId\":\"reached\""), replies.constData());
    QVERIFY(!replies.contains("error"));

    QVERIFY(appSide);
    appSide->disconnectFromServer();
    QVERIFY(QTest::qWaitFor([&] { return proxy.state() == QProcess::NotRunning; }, 30000));
}

VAXON_BROWSER_TEST_MAIN(TestBrowserBridge, QApplication)
#include "tst_browserbridge.moc"
