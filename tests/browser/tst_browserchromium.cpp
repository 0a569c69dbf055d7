/*
 * Runs an end-to-end check in which a headless Chromium with a throwaway profile loads the test
 * extension, whose native-messaging host is registered by BrowserHelperInstaller and reaches the
 * in-process BridgeWorld service. runCtapClient builds the makeCredential request up front and
 * later verifies the returned answer against the same state file. ReportReceiver is a minimal
 * loopback HTTP server that collects the extension's JSON reports, which the test waits for and
 * compares. Order matters: the service must listen and the host manifest be installed before
 * Chromium starts, and a scope guard stops Chromium however the test exits.
 */
#include "../fido/pythonclient.h"
#include "bridgeworld.h"
#include "browser/browserhelperinstaller.h"
#include "browsertestsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Fixed path, not looked up on PATH; when nothing exists here the test is skipped rather than
// failed.
const QString chromiumProgram = QStringLiteral("/usr/bin/chromium");
// Fixed by the "key" in tests/browser/extension/manifest.json.
const QByteArray extensionId = "niifbjcfpioecpphnhibegiibikhhgnl";

// Takes the test extension's reports: one JSON body per HTTP POST.
class ReportReceiver : public QObject
{
public:
    // listen() with no port takes port 0, so the system picks a free loopback port and url()
    // reports it afterwards.
    ReportReceiver()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several queued sockets, so all of them are
            // drained. The socket is the context of both connections, so its handlers go away with
            // it after deleteLater.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/report").arg(server.serverPort()); }

    QTcpServer server;
    // Kept in arrival order; the test reads index 0 as the init reply and index 1 as the register
    // reply.
    QList<QJsonObject> reports;

private:
    // Called on every readyRead, so bytes pile up per socket until both the header block and the
    // whole body are in. For example, with headers ending at offset 100 and Content-Length 20,
    // nothing happens until the buffer holds 124 bytes. Only a POST body becomes a report; any
    // other request still gets the same 204 with the CORS header, but adds nothing. A body that is
    // not a JSON object is stored as an empty object.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        // The 15 characters of "content-length:" are skipped, and trimmed() drops the '\r' left by
        // splitting on '\n'. Without the header the length stays 0, so only the headers are
        // awaited.
        for (const QByteArray &line : buffer.left(headerEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        if (buffer.startsWith("POST"))
            reports << QJsonDocument::fromJson(buffer.mid(headerEnd + 4, length)).object();
        // The entry is dropped once a request is complete, so the per-socket buffer never holds
        // two requests.
        m_buffers.remove(socket);
        socket->write("HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// QFile::copy will not overwrite an existing target, hence the removal first.
bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

// A real browser: Debian's chromium, headless with a temporary profile, loads
// the test extension (fixed id) whose worker connects to our host, sends
// "init" and a "register", and reports the replies. The browser itself starts
// the proxy program that the installer registered in the profile's
// NativeMessagingHosts folder (as the custom browser).
class TestBrowserChromium : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useAppIdentity(); }
    void extensionRegistersThroughTheBrowser();
};

void TestBrowserChromium::extensionRegistersThroughTheBrowser()
{
    if (!QFile::exists(chromiumProgram))
        QSKIP("chromium is not installed (Debian package \"chromium\"; scripts/setup installs it)");

    QTemporaryDir dir;
    const QString stateFile = dir.filePath(QStringLiteral("state.json"));
    bool ok = false;
    // The helper prints the request as hex, so it is trimmed and decoded here; the state file
    // keeps what "verify-mc" needs at the end.
    const QByteArray request = QByteArray::fromHex(runCtapClient({QStringLiteral("build-mc"), stateFile}, ok).trimmed());
    QVERIFY(ok);

    BridgeWorld world;
    // Delivers events posted while BridgeWorld was built, so the listening state is settled before
    // it is checked.
    QCoreApplication::sendPostedEvents();
    QVERIFY(world.manager->service()->isListening());

    // The manifest names the program beside the app; here the app is this test.
    const QString proxyBesideUs = QCoreApplication::applicationDirPath() + QStringLiteral("/vaxon-app-browser-proxy");
    // Canonical paths are compared so an existing link to the same proxy is kept; anything else at
    // that path is replaced by a symlink to the built proxy.
    if (QFileInfo(proxyBesideUs).canonicalFilePath() != QFileInfo(QStringLiteral(VAXON_BROWSER_PROXY)).canonicalFilePath()) {
        QFile::remove(proxyBesideUs);
        QVERIFY(QFile::link(QStringLiteral(VAXON_BROWSER_PROXY), proxyBesideUs));
    }

    // Register the host for the test extension in the profile's own folder.
    const QString profile = dir.filePath(QStringLiteral("profile"));
    // Set before the installer runs, so the host registration it writes names the test extension's
    // id.
    qputenv(BrowserHelperInstaller::ChromiumExtensionsVariable, extensionId);
    world.settings->setCustomBrowserLocation(profile + QStringLiteral("/NativeMessagingHosts"));
    world.settings->setCustomBrowserType(BrowserSettings::CHROMIUM);
    BrowserHelperInstaller installer(world.settings);
    // Any failure the installer reports fails the test with that text instead of passing silently.
    installer.setFailureNotifier([](const QString &, const QString &text) { QFAIL(qPrintable(text)); });
    QVERIFY(installer.setBrowserEnabled(BrowserSettings::CUSTOM, true));

    ReportReceiver receiver;
    QVERIFY(receiver.server.isListening());
    const QString extension = dir.filePath(QStringLiteral("extension"));
    QVERIFY(QDir().mkpath(extension));
    const QString source = qEnvironmentVariable("VAXON_SOURCE_DIR") + QStringLiteral("/tests/browser/extension/");
    QVERIFY(copyFile(source + QStringLiteral("manifest.json"), extension + QStringLiteral("/manifest.json")));
    QVERIFY(copyFile(source + QStringLiteral("worker.js"), extension + QStringLiteral("/worker.js")));
    QFile config(extension + QStringLiteral("/test.json"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The worker reads this file for where to send its reports and for the request, carried as
    // Base64.
    config.write(compact({{QStringLiteral("reportUrl"), receiver.url()},
                          {QStringLiteral("request"), QString::fromLatin1(request.toBase64())}}));
    config.close();

    QProcess chromium;
    chromium.setProcessChannelMode(QProcess::MergedChannels);
    // --user-data-dir points at the profile whose NativeMessagingHosts folder the installer wrote
    // to, and --disable-extensions-except leaves only the test extension loaded.
    chromium.start(chromiumProgram,
                   {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                    QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                    QStringLiteral("--user-data-dir=") + profile, QStringLiteral("--load-extension=") + extension,
                    QStringLiteral("--disable-extensions-except=") + extension, QStringLiteral("about:blank")});
    QVERIFY(chromium.waitForStarted(30000));
    // Runs on every exit from the test, including an early return by a failed QVERIFY: a polite
    // terminate first, then kill after 15 seconds.
    const auto stop = qScopeGuard([&chromium] {
        chromium.terminate();
        if (!chromium.waitForFinished(15000))
            chromium.kill();
        chromium.waitForFinished(5000);
    });

    // Waits up to three minutes, and the event loop keeps running meanwhile, so the receiver's
    // sockets are served.
    const bool twoReplies = QTest::qWaitFor([&] { return receiver.reports.size() >= 2; }, 180000);
    QByteArray seen;
    for (const QJsonObject &report : receiver.reports)
        seen += compact(report) + '\n';
    // On timeout, shows every report received and the last 4000 bytes of Chromium's merged output.
    QVERIFY2(twoReplies, (QByteArray("reports:\n") + seen + "chromium:\n" + chromium.readAll().right(4000)).constData());
    const QJsonObject init = receiver.reports.at(0).value(QStringLiteral("reply")).toObject();
    QCOMPARE(init, (QJsonObject{{QStringLiteral("application_name"), QStringLiteral("Vaxon")},
                                {QStringLiteral("version"), QStringLiteral("6.5.1")},
                                {QStringLiteral("clientId"), QStringLiteral("init-1")}}));
    const QJsonObject registered = receiver.reports.at(1).value(QStringLiteral("reply")).toObject();
    QCOMPARE(registered.value(QStringLiteral("clientId")).toString(), QStringLiteral("reg-1"));
    const QByteArray answer =
        QByteArray::fromBase64(registered.value(QStringLiteral("response")).toString().toLatin1());
    const QByteArray verdict =
        runCtapClient({QStringLiteral("verify-mc"), stateFile, QString::fromLatin1(answer.toHex())}, ok);
    QVERIFY2(ok, verdict.constData());
    QVERIFY(verdict.contains("OK attestation verified"));
    qunsetenv(BrowserHelperInstaller::ChromiumExtensionsVariable);
}

VAXON_BROWSER_TEST_MAIN(TestBrowserChromium, QApplication)
#include "tst_browserchromium.moc"
