/*
 * Builds the end-to-end world for the report pages' Quick Tests and publishes it on the engine's
 * root context. It combines a passkey rig with a virtual ring, local web services, a test account
 * store, a Brain and a bug-report controller backed by a ring-log SQLite file in a temporary
 * folder. Invokable methods let a test act as the user, inject faults into the ring's protocol and
 * the services, and read back requests, attachments, netcat output and stored preferences through
 * python3, nc and sqlite3. The authenticator waits for a finger, except while makePasskeys and
 * passkeysOnTheRing run.
 */
#include "reportpagesworld.h"

#include "connectors/taskconnectors.h"
#include "devices/ringprotocollink.h"
#include "dialogmanager.h"
#include "qmltestsetup.h"
#include "testaccountstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

namespace vaxon::test {
QQmlPropertyMap *writableSettings(QObject *parent);
}

namespace {

// Returns an empty array if the program does not start within 10 s. Otherwise it writes the input
// and closes stdin so the tool sees end of input, waits up to 30 s, and returns whatever standard
// output holds, even after a timeout.
QByteArray runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

} // namespace

ReportPagesWorld::ReportPagesWorld(QQmlEngine *engine)
    : QObject(engine)
{
    // The services must be running before the account store is built, because the store is given
    // the server's base URL.
    m_services.start();
    m_services.exportAddresses();
    m_account = std::make_shared<TestAccountStore>(m_services.server().baseUrl(), QStringLiteral("e2e-device"));
    // The destructor installs nullptr again, so the provider never outlives this account.
    DashboardPropertyProvider::useInstance(m_account);
    vaxon::sim::setRingSerial(*m_rig.world.server, m_rig.world.responder, QStringLiteral("VX0001"));
    m_rig.world.ring->setOnCharger(true);
    m_rig.rights.administrator = true;
    // The user's finger is asked for, not assumed.
    m_rig.authenticator.setApproveAtOnce(false);
    m_brain = std::make_unique<Brain>(m_status, *m_rig.world.model, m_rig.world.app, m_watchdog);
    // The database lives in the temporary folder, so each world starts with an empty store that is
    // removed with the folder.
    m_store = std::make_shared<RingLogSqlDatabase>(m_storeDir.filePath(QStringLiteral("ringlogs.db")));
    m_bugReports = std::make_shared<BugReportController>(m_status, *m_rig.world.model, m_rig.world.app, *m_brain,
                                                         m_store);
    m_bugReports->construct();

    // The pages read ringPairController.selectedXj; a property map holding only that key, with
    // value 0, answers them.
    auto *pairController = new QQmlPropertyMap(this);
    pairController->insert(QStringLiteral("selectedXj"), 0);
    m_pairController = pairController;

    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("e2eWorld"), this);
    context->setContextProperty(QStringLiteral("app"), &m_rig.world.app);
    context->setContextProperty(QStringLiteral("brain"), m_brain.get());
    context->setContextProperty(QStringLiteral("ring"), m_rig.world.model.get());
    context->setContextProperty(QStringLiteral("settings"), vaxon::test::writableSettings(engine));
    context->setContextProperty(QStringLiteral("credentialManager"), m_rig.manager.get());
    context->setContextProperty(QStringLiteral("bugReportController"), m_bugReports.get());
    context->setContextProperty(QStringLiteral("ringPairController"), m_pairController);
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), false);
}

ReportPagesWorld::~ReportPagesWorld()
{
    // Teardown order: kill netcat, disconnect the logging connector while the controller still
    // exists, free the controller before the Brain it references, then flush deferred deletions
    // before clearing the dashboard provider.
    stopListener();
    m_bugReports->loggingConnector()->disconnectFromDevice();
    m_bugReports.reset();
    m_brain.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DashboardPropertyProvider::useInstance(nullptr);
}

bool ReportPagesWorld::makePasskeys(int rps, int each)
{
    // The assignment remembers a successful listen, so later calls skip it; a failed listen
    // returns false and is tried again on the next call.
    if (!m_rig.listening && !(m_rig.listening = m_rig.raw.listen()))
        return false;
    // Approval is switched on only for the client run and off again afterwards. Success needs both
    // the client's ok flag and "OK grid" in its output.
    m_rig.authenticator.setApproveAtOnce(true);
    bool ok = false;
    const QByteArray output = runCtapClient(
        {QString::number(m_rig.raw.port()), QStringLiteral("grid"), QString::number(rps), QString::number(each)}, ok);
    m_rig.authenticator.setApproveAtOnce(false);
    return ok && output.contains("OK grid");
}

QStringList ReportPagesWorld::passkeysOnTheRing()
{
    m_rig.authenticator.setApproveAtOnce(true);
    const QStringList lines = m_rig.python(QStringLiteral("list"));
    m_rig.authenticator.setApproveAtOnce(false);
    return lines;
}

bool ReportPagesWorld::ringAwaitsTheUser() const
{
    return m_rig.authenticator.activity() == vaxon::sim::VirtualAuthenticator::Activity::UpNeeded;
}

// The finger is set on both the authenticator and the virtual ring around the tap, then lifted
// from both, so neither is left touched.
void ReportPagesWorld::touchTheSensor()
{
    m_rig.authenticator.setFingerOnSensor(true);
    m_rig.world.ring->setFingerOnSensor(true);
    m_rig.authenticator.tap();
    m_rig.authenticator.setFingerOnSensor(false);
    m_rig.world.ring->setFingerOnSensor(false);
}

void ReportPagesWorld::setAdministrator(bool admin)
{
    m_rig.rights.administrator = admin;
}

void ReportPagesWorld::setOnCharger(bool on)
{
    m_rig.world.ring->setOnCharger(on);
}

void ReportPagesWorld::setAdvertising(bool on)
{
    m_rig.world.ring->setAdvertising(on);
}

void ReportPagesWorld::setSeAppletVersion(int bcd)
{
    m_rig.world.ring->setSeAppletVersion(quint8(bcd));
}

void ReportPagesWorld::fillLog(int blocks)
{
    m_rig.world.responder.state().fillLog(blocks);
}

void ReportPagesWorld::dropLinkDuringLogTransfer(int chunks)
{
    using Fault = vaxon::sim::RingProtocolResponder::Fault;
    // The log package (20): the count of remaining blocks is answered, then
    // `chunks` requests that carry log bytes (the transfer's start carries
    // the first 512).
    constexpr int LogPackage = 20;
    // With chunks = 2 the last argument is 3: the answer with the block count plus two answers
    // that carry log bytes.
    m_rig.world.responder.injectFault(Fault::DropLink, 1, LogPackage, 1 + chunks);
}

void ReportPagesWorld::dropLinkMidListing()
{
    constexpr quint8 EnumerateCredentialsBegin = 0x04;
    // The shared flag makes the drop happen once: std::exchange returns true the first time and
    // leaves false behind. Because the request check comes first in the &&, only a matching
    // request uses up the flag.
    auto armed = std::make_shared<bool>(true);
    m_rig.rewriting.dropInstead = [armed](const QByteArray &request) {
        return passkeytest::isCredentialManagement(request, EnumerateCredentialsBegin) && std::exchange(*armed, false);
    };
    // The drop is queued to the server's event loop. The QPointer makes a server that was deleted
    // in the meantime a no-op.
    QPointer<vaxon::sim::VirtualGattServer> server(m_rig.world.server);
    m_rig.rewriting.dropLink = [server] {
        QMetaObject::invokeMethod(server.data(), [server] {
            if (server)
                server->dropLink();
        }, Qt::QueuedConnection);
    };
}

void ReportPagesWorld::setPaired(bool paired)
{
    if (paired)
        m_rig.world.pairWithTheRing();
    else
        m_rig.world.app.setPairState(App::Unpaired);
}

bool ReportPagesWorld::ringLinked() const
{
    return m_rig.world.server->isConnected();
}

// False when there is no back end or its timer is not running. start(0) restarts the timer with a
// zero interval, so it fires on the next event loop pass rather than inside this call.
bool ReportPagesWorld::fireConnectionTimer()
{
    CredentialManagerWinRT *backEnd = m_rig.manager->backEnd();
    if (!backEnd || !backEnd->connectionTimer()->isActive())
        return false;
    backEnd->connectionTimer()->start(0);
    return true;
}

void ReportPagesWorld::failAttachment(int k, int status)
{
    m_services.support().failAttachmentNumber(k, status);
}

QStringList ReportPagesWorld::requestLog() const
{
    QStringList lines;
    for (const auto &request : m_services.server().requests())
        lines << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    return lines;
}

// fromRequest counts from the start of the server's full request list, the same numbering
// requestLog uses; an index past the end yields an empty list. Only paths ending in "/attachments"
// contribute, one entry per request, with several file names of one form joined by newlines.
QStringList ReportPagesWorld::attachmentNamesByPython(int fromRequest) const
{
    QStringList names;
    const auto requests = m_services.server().requests();
    for (const auto &request : requests.mid(fromRequest)) {
        if (!request.path.endsWith(QLatin1String("/attachments")))
            continue;
        // Python's email parser reads the form as a MIME message.
        const QByteArray message = "Content-Type: " + request.header("Content-Type") + "\r\n\r\n" + request.body;
        const QByteArray out = runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import email, email.policy, sys
message = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.HTTP)
for part in message.iter_parts():
    print(part.get_filename())
)")}, message);
        names << QString::fromUtf8(out).trimmed();
    }
    return names;
}

QString ReportPagesWorld::lastRequestKey() const
{
    // Returns an empty string when the support service has recorded no request.
    const auto requests = m_services.support().requests();
    return requests.isEmpty() ? QString() : requests.last().key;
}

QUrl ReportPagesWorld::makeUserFile(const QString &name, const QByteArray &contents)
{
    QFile file(m_storeDir.filePath(name));
    // Returns an empty URL if the file cannot be written. The file lives in the world's temporary
    // folder.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(contents);
    return QUrl::fromLocalFile(file.fileName());
}

int ReportPagesWorld::startListener()
{
    stopListener();
    // A free port: taken and given back at once, then netcat listens on it.
    QTcpServer probe;
    // Another process can take the port between close and netcat's start.
    probe.listen(QHostAddress::LocalHost);
    const int port = probe.serverPort();
    probe.close();
    m_listenerText.clear();
    m_listener.start(QStringLiteral("nc"), {QStringLiteral("-l"), QStringLiteral("127.0.0.1"), QString::number(port)});
    // Returns 0 if netcat does not start within 5 s. The readiness poll below tries up to 100
    // times 20 ms, about 2 s, and returns the port even if netcat never bound it.
    if (!m_listener.waitForStarted(5000))
        return 0;
    // netcat is listening once the port refuses a second listener.
    for (int i = 0; i < 100; ++i) {
        QTcpServer check;
        if (!check.listen(QHostAddress::LocalHost, quint16(port)))
            return port;
        check.close();
        QThread::msleep(20);
    }
    return port;
}

QString ReportPagesWorld::listenerText() const
{
    // Reading consumes the process output, so it is accumulated in a mutable buffer; the
    // const_cast lets this const method read from m_listener.
    m_listenerText += const_cast<QProcess &>(m_listener).readAllStandardOutput();
    return QString::fromUtf8(m_listenerText);
}

void ReportPagesWorld::stopListener()
{
    if (m_listener.state() != QProcess::NotRunning) {
        m_listener.kill();
        m_listener.waitForFinished(5000);
    }
}

QString ReportPagesWorld::storedPreferenceHex(const QString &key) const
{
    const QString file = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                         + QStringLiteral("/appstate_v2.db");
    // Single quotes are doubled for the SQL literal, so a key o'k becomes 'o''k'. The result is
    // empty if sqlite3 does not start.
    const QString sql = QStringLiteral("SELECT hex(contents) FROM settings WHERE id = '%1';")
                            .arg(QString(key).replace(QLatin1Char('\''), QStringLiteral("''")));
    return QString::fromUtf8(runTool(QStringLiteral("sqlite3"), {file, sql})).trimmed();
}

namespace {

void provideReportPagesWorld(QQmlEngine *engine)
{
    const QStringList arguments = QCoreApplication::arguments();
    // Runs only for engines of the reportpages-e2e area. The world is parented to the engine and
    // publishes itself in its constructor.
    if (!std::any_of(arguments.cbegin(), arguments.cend(),
                     [](const QString &argument) { return argument.contains(QLatin1String("/reportpages-e2e")); }))
        return;
    new ReportPagesWorld(engine);
}

} // namespace

VAXON_QML_TEST_SETUP(provideReportPagesWorld);
