// The developer's ring-log controller: the live stream to a netcat listener,
// and a download and upload end to end on the virtual ring and the local
// services.
#include "cloudloggerfixture.h"
#include "connectorring.h"
#include "controllers/liveringlogstream.h"
#include "controllers/uploadringlogscontroller.h"
#include "downloadworld.h"
#include "logcapture.h"
#include "loggerinitializer.h"
#include "logging.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using connectortest::World;
using ringlogtest::CloudLoggerWorld;
using Fault = vaxon::sim::RingProtocolResponder::Fault;

namespace {

// "nc -l" on a free loopback port: prints what it receives.
class Listener
{
public:
    Listener()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        process.start(QStringLiteral("nc"), {QStringLiteral("-l"), QStringLiteral("127.0.0.1"), QString::number(port)});
        process.waitForStarted(5000);
    }
    ~Listener()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    // Connects the controller's stream, retrying until nc listens.
    bool connect(UploadRingLogsController &controller)
    {
        controller.setLoggerAddress(address());
        return QTest::qWaitFor([&] {
            controller.connectLogger();
            return controller.loggerConnected();
        }, 10000);
    }
    QStringList lines()
    {
        received += process.readAllStandardOutput();
        return QString::fromUtf8(received).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool hasLine(const QString &message)
    {
        for (const QString &line : lines()) {
            if (line.endsWith(message + QLatin1Char('\r')))
                return true;
        }
        return false;
    }
    void pause() { ::kill(pid_t(process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(process.processId()), SIGCONT); }

    quint16 port = 0;
    QProcess process;
    QByteArray received;
};

struct ControllerWorld
{
    World ring;
    CloudLoggerWorld services;
    UploadRingLogsController controller{std::make_shared<RingModelConnectorRing>(*ring.model, ring.app),
                                        services.uploadService, services.store, services.translator};

    ControllerWorld()
    {
        ringlogtest::useLogTestSerial(ring);
        ring.ring->setOnCharger(true);
        ring.responder.state().fillLog(2);
    }
    ~ControllerWorld() { controller.connector()->disconnectFromDevice(); }

    void pairRing() { ring.pairWithTheRing(); }
    bool uploadEnded()
    {
        return QTest::qWaitFor([&] {
            return controller.controllerState() == UploadRingLogsController::Nothing
                   && controller.statusString().startsWith(QStringLiteral("Log upload"));
        }, 30000);
    }
};

} // namespace

class TestUploadRingLogsController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void addressesThatCannotConnect_data();
    void addressesThatCannotConnect();
    void streamCarriesProgressAndTranslatedLines();
    void unpairedRingIsPickedFromTheList();
    void downloadWithoutBytesFails();
    void stalledListenerNeverHoldsTheApplicationUp();
    void startAfterACancelDuringTheUpload();

private:
    QTemporaryDir m_home;
    std::shared_ptr<LoggerInitializer> m_logging;
};

void TestUploadRingLogsController::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("UploadRingLogsControllerTest"));
    m_logging = LoggerInitializer::create();
}

void TestUploadRingLogsController::cleanupTestCase()
{
    m_logging.reset();
}

void TestUploadRingLogsController::addressesThatCannotConnect_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    QTest::newRow("no port") << "host" << "Invalid address";
    QTest::newRow("bare IPv6") << "::1" << "Invalid address";
    QTest::newRow("two colons") << "a:b:c" << "Invalid address";
    QTest::newRow("empty") << "" << "Invalid address";
    // Port 0 is tried and refused by the system.
    QTest::newRow("port not a number") << "127.0.0.1:abc" << "::connect failed";
}

void TestUploadRingLogsController::addressesThatCannotConnect()
{
    QFETCH(QString, address);
    QFETCH(QString, error);
    ControllerWorld w;
    QSignalSpy errors(&w.controller, &UploadRingLogsController::loggerError);
    w.controller.setLoggerAddress(address);
    w.controller.connectLogger();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().first().toString().startsWith(error), qPrintable(errors.first().first().toString()));
    QVERIFY(!w.controller.loggerConnected());
    QVERIFY(!w.controller.liveStream());
}

void TestUploadRingLogsController::streamCarriesProgressAndTranslatedLines()
{
    ControllerWorld w;
    w.pairRing();
    const QByteArray raw = w.ring.responder.state().logData;
    Listener nc;
    QCOMPARE(w.controller.statusString(), QStringLiteral("Disconnected"));
    QVERIFY(nc.connect(w.controller));
    QSignalSpy errorChanges(&w.controller, &UploadRingLogsController::lastErrorChanged);
    QList<UploadRingLogsController::State> states;
    const QPropertyNotifier stateWatch = w.controller.bindableControllerState().addNotifier(
        [&] { states << w.controller.controllerState(); });

    w.controller.downloadLogs();
    // At most a fresh "no error": whether it counts as a change depends on the
    // clock (an empty error carries its creation time).
    QVERIFY(errorChanges.size() <= 1);
    const qsizetype errorsAtStart = errorChanges.size();
    QVERIFY(w.uploadEnded());
    QCOMPARE(w.controller.statusString(), QStringLiteral("Log upload finished"));
    QCOMPARE(states, QList<UploadRingLogsController::State>({UploadRingLogsController::Connecting,
                                                            UploadRingLogsController::DownloadingLogs,
                                                            UploadRingLogsController::UploadingLogs,
                                                            UploadRingLogsController::Nothing}));
    QCOMPARE(w.controller.serialNumber(), QByteArray("VX0001"));
    QCOMPARE(w.controller.lastError().errorCode(), VaxonError::NoError);
    QCOMPARE(errorChanges.size(), errorsAtStart); // a good pass sets no error
    QCOMPARE(w.services.uploads().size(), 1);
    QCOMPARE(w.services.store->countRecords(), 0);

    QVERIFY(QTest::qWaitFor([&] { return nc.hasLine(QStringLiteral("Upload finished")); }, 10000));
    w.controller.disconnectLogger();
    QVERIFY(!w.controller.loggerConnected());
    QVERIFY(nc.process.waitForFinished(10000)); // the socket was closed
    const QStringList lines = nc.lines();
    // The logging library's line: time with milliseconds, logger name, level, message, CR LF.
    const QRegularExpression form(
        QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[RING\] \[(info|error)\] .*\r$)"));
    for (const QString &line : lines)
        QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
    QStringList messages;
    for (const QString &line : lines)
        messages << line.section(QStringLiteral("] "), 3).chopped(1);
    QCOMPARE(messages.first(), QStringLiteral("Logger connected"));
    for (const char *expected : {"Searching for ring...", "Downloading logs...", "Firmware revision: 1.2.3",
                                 "Serial number: VX0001", "Uploading logs...", "Upload finished"})
        QVERIFY2(messages.contains(QString::fromLatin1(expected)), expected);
    // Every line of the translation, in order, the empty last piece included.
    const QStringList translated = QString::fromUtf8(vaxon::sim::LogTranslationService::translate(raw)).split('\n');
    const qsizetype first = messages.indexOf(translated.first());
    QVERIFY(first > 0);
    QCOMPARE(messages.mid(first, translated.size()), translated);
}

void TestUploadRingLogsController::unpairedRingIsPickedFromTheList()
{
    ControllerWorld w;
    QSignalSpy devicePage(&w.controller, &UploadRingLogsController::switchToDevicePage);
    QSignalSpy mainPage(&w.controller, &UploadRingLogsController::switchToMainPage);
    w.controller.downloadLogs();
    QCOMPARE(devicePage.size(), 1);
    QCOMPARE(w.controller.statusString(), QStringLiteral("Searching for ring"));
    RingDiscoveryModel *list = w.controller.connector()->discoveryModel();
    const QString name = w.ring.ringAddress().address();
    QTRY_VERIFY_WITH_TIMEOUT(list->findBySelectableName(name).has_value(), 10000);
    w.controller.ringLogDeviceChosen(name);
    QCOMPARE(mainPage.size(), 1);
    QVERIFY(w.uploadEnded());
    QCOMPARE(w.controller.statusString(), QStringLiteral("Log upload finished"));
    QCOMPARE(w.services.uploads().size(), 1);
}

void TestUploadRingLogsController::downloadWithoutBytesFails()
{
    ControllerWorld w;
    w.pairRing();
    w.ring.responder.injectFault(Fault::OutOfTurn, 1, commonDataTypes_PackageId_LOGGING);
    w.controller.downloadLogs();
    // Watched from here: whether clearing the error at the start counts as a
    // change depends on the clock (an empty error carries its creation time).
    QSignalSpy errorChanges(&w.controller, &UploadRingLogsController::lastErrorChanged);
    QTRY_COMPARE_WITH_TIMEOUT(w.controller.statusString(), QStringLiteral("Failed"), 20000);
    QCOMPARE(w.controller.controllerState(), UploadRingLogsController::Nothing);
    QCOMPARE(w.controller.lastError().text(), QStringLiteral("Start log transfer received out of sequence"));
    QCOMPARE(errorChanges.size(), 1);
    QCOMPARE(w.services.uploadRequests(), 0);
    QCOMPARE(w.controller.progress(), 0.0f);
}

void TestUploadRingLogsController::stalledListenerNeverHoldsTheApplicationUp()
{
    ControllerWorld w;
    Listener nc;
    w.controller.setIncludeAppLogs(true);
    QVERIFY(nc.connect(w.controller));
    QVERIFY(w.controller.liveStream()->copiesAppLogs());
    QVERIFY(QTest::qWaitFor([&] { return nc.hasLine(QStringLiteral("Logger connected")); }, 10000));

    // The stream's notice of what it dropped may come while the records
    // still flood in or any time after: watched from before the flood, at
    // warning level so that the flood itself is not kept.
    auto capture = std::make_shared<LogCapture>();
    capture->set_level(spdlog::level::warn);
    LoggerInitializer::addSink(capture);
    const auto removeCapture = qScopeGuard([capture] { LoggerInitializer::removeSink(capture); });

    nc.pause();
    const std::string filler(200, 'x');
    for (int i = 0; i < 100000; ++i)
        SPDLOG_INFO("application record {} {}", i, filler);
    // Reached: the application logger never waited for the listener.
    QVERIFY(w.controller.liveStream()->droppedAppRecords() > 0);

    nc.resume();
    const QRegularExpression dropped(
        QStringLiteral("^Live log stream dropped (\\d+) application log records while the listener stalled$"));
    const auto droppedLogged = [&] {
        for (const std::string &text : capture->texts()) {
            if (dropped.match(QString::fromStdString(text)).hasMatch())
                return true;
        }
        return false;
    };
    QVERIFY(QTest::qWaitFor(droppedLogged, 30000));
    // The copy reaches the listener again, the notice with it.
    QVERIFY(QTest::qWaitFor([&] {
        return nc.lines().filter(QStringLiteral("application log records while the listener stalled")).size() > 0;
    }, 30000));
    w.controller.disconnectLogger();
}

// Cancel while the log is being uploaded, Start again, and once more after
// the cancelled upload ended: the cancelled upload stops and keeps its log
// stored, its end does not end the new pass, and the third press is no
// second download on top of the running one.
void TestUploadRingLogsController::startAfterACancelDuringTheUpload()
{
    ControllerWorld w;
    w.pairRing();
    w.services.delayNextUpload(1500);
    w.controller.downloadLogs();
    QTRY_COMPARE_WITH_TIMEOUT(w.controller.controllerState(), UploadRingLogsController::UploadingLogs, 20000);
    w.controller.cancelWithReason(QString());
    QCOMPARE(w.controller.controllerState(), UploadRingLogsController::Nothing);

    // The second pass's download stays open: the ring never answers the
    // block count.
    w.ring.responder.injectFault(Fault::Silence, 1, commonDataTypes_PackageId_LOGGING);
    w.controller.downloadLogs();
    QVERIFY(w.controller.controllerState() != UploadRingLogsController::Nothing);
    QTRY_VERIFY_WITH_TIMEOUT(!w.controller.cloudLogger()->uploadPending(), 20000);
    QCoreApplication::processEvents(); // the queued end of the cancelled pass
    QVERIFY(w.controller.controllerState() != UploadRingLogsController::Nothing);

    w.controller.downloadLogs();
    QVERIFY(w.controller.controllerState() != UploadRingLogsController::Nothing);
    // The cancelled pass's log was never removed: it waits for the next upload.
    QCOMPARE(w.services.store->countRecords(), 1);
    w.controller.cancelWithReason(QString());
    QCOMPARE(w.controller.controllerState(), UploadRingLogsController::Nothing);
}

QTEST_MAIN(TestUploadRingLogsController)
#include "tst_uploadringlogscontroller.moc"
