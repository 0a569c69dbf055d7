#include "bridgeworld.h"
#include "browser/browserchannel.h"
#include "browser/browserservice.h"
#include "browsertestsupport.h"
#include "../fido/testlog.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QtTest>

namespace {

QString playScript()
{
    return qEnvironmentVariable("VAXON_SOURCE_DIR") + QStringLiteral("/tests/browser/browser_play.py");
}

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

VAXON_BROWSER_TEST_MAIN(TestBrowserBridge, QApplication)
#include "tst_browserbridge.moc"
