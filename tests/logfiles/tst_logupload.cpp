/*
 * Tests the log-upload pipeline end to end against a local web service. The AppLogger writes log
 * files and hands finished ones to the PendingLogUploader, which posts each one through
 * DashboardLoggerWebService to LogService and deletes it once it is accepted. initTestCase points
 * the data home at a temporary folder, starts the logger and battery manager, and installs a
 * reachability source the tests drive by hand. init gives each test an empty log folder, a fresh
 * server and log service, and a network that is online and unmetered with low power off. Tests
 * steer conditions through server faults, the battery's low-power property and that reachability
 * source, then check what the server recorded, the uploader's queue and the files left on disk.
 */
#include "applogger.h"
#include "connectivitymanager.h"
#include "constants.h"
#include "logcapture.h"
#include "logfilereader.h"
#include "loggerinitializer.h"
#include "logging.h"
#include "pendingloguploader.h"
#include "persistentappstatestorage.h"
#include "host/manualreachability.h"
#include "services/localwebservices.h"
#include "services/logservice.h"
#include "task/immediatebgtask.h"
#include "testaccountstore.h"
#include "task/platformbatterymanager.h"
#include "webservice/dashboardloggerwebservice.h"
#include "webservice/dashboardpropertyprovider.h"
#include "webservice/dashboardpropertyproviderinterface.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtTest>

using vaxon::sim::LocalWebServices;
using vaxon::sim::LogService;
using vaxon::sim::ServiceFault;

namespace {

// Source id the tests give to TestAccountStore; the upload checks expect it back as the upload's
// source.
const QString deviceId = QStringLiteral("7d1e9c40-2b3a-4f5e-9d8c-1a2b3c4d5e6f");


// Linear search of captured log texts, used inside QTRY_VERIFY to wait for one exact message.
bool contains(const std::vector<std::string> &texts, const std::string &wanted)
{
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// Logs a marker and waits until a temporary callback sees it. Tests call this just before
// installing AppLogger's callback, so earlier queued messages, if the queue delivers in order,
// have already passed and do not reach the new logger.
void drainLogQueue()
{
    // The flag is shared and atomic because the callback may run on the logging thread and may
    // outlive this function.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    LoggerInitializer::setLogCallback([reached](const spdlog::details::log_msg &msg) {
        if (msg.payload == "queue drained")
            *reached = true;
    });
    SPDLOG_INFO("queue drained");
    // Polls while running the event loop, up to QTRY's default timeout, and fails the test if the
    // marker never arrives.
    QTRY_VERIFY(reached->load());
}

// Makes a finished log file holding `records` small records.
AppLoggerDetail::LoggerFilePtr makeLogFile(const QString &path, int records = 1)
{
    auto file = std::make_shared<AppLoggerDetail::LoggerFile>(path);
    // Returns a null pointer when the file cannot be opened; callers pass the result straight to
    // addFile.
    if (!file->openReadWrite())
        return {};
    // Each record is a multi-line JSON object, so the default of one record writes just "record
    // 0".
    for (int i = 0; i < records; ++i)
        file->file().write(QByteArray("{\n    \"message\": \"record ") + QByteArray::number(i) +
                           "\",\n    \"timestamp\": 1\n}\n");
    return file;
}

// Runs a call on the uploader's own thread (its timers live there).
void onUploaderThread(AppLoggerDetail::PendingLogUploader *uploader, std::function<void()> call)
{
    // Blocks the test thread until the call has run on the uploader's thread, which also makes it
    // a sync point. It must not be called from that thread itself, where a blocking queued call
    // would deadlock.
    QMetaObject::invokeMethod(uploader, std::move(call), Qt::BlockingQueuedConnection);
}

// Whether the uploader's background task is running, read on its thread.
bool backgroundTaskRunning(AppLoggerDetail::PendingLogUploader *uploader)
{
    bool running = false;
    onUploaderThread(uploader, [&] {
        // The task is found by its object name among the uploader's children and read only on the
        // uploader's thread.
        const auto *task = uploader->findChild<ImmediateBgTask *>(QStringLiteral("PendingLogUploader"));
        running = task && task->running();
    });
    return running;
}

} // namespace

// Qt Test fixture; each private slot is a test, and slots ending in _data supply rows to the test
// of the same name.
class TestLogUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void finishedFileIsPostedOnceAndDeleted();
    void failedUploadBacksOffThenResumes();
    void failedFileIsDroppedWhenManyWait_data();
    void failedFileIsDroppedWhenManyWait();
    void queueHoldsAtMostTwentyFour();
    void heldBackWhileLowPowerOrNoNetwork_data();
    void heldBackWhileLowPowerOrNoNetwork();
    void clientEndsEveryBlockWithOneSignal_data();
    void clientEndsEveryBlockWithOneSignal();
    void destroyingTheClientMidUploadSendsNothing();
    void logFolderMadeALinkBeforeTheDeletionLeavesTheLinksTarget();
    void accountStoreNamesTheSourceAndHost();
    void logServiceRefusesIncompleteUploads_data();
    void logServiceRefusesIncompleteUploads();

private:
    std::unique_ptr<AppLoggerDetail::PendingLogUploader> makeUploader();
    // Each index gives its own file name in the log folder, e.g. index 7 gives the folder plus
    // 1700000000007, so tests can order and check files by index.
    QString logPath(int index) const { return m_logDir + QString::number(1700000000000LL + index); }

    QTemporaryDir m_dataHome;
    std::shared_ptr<LoggerInitializer> m_loggerInit;
    std::unique_ptr<LocalWebServices> m_server;
    // Raw pointer kept only to switch online and metered state; ownership moves to the
    // connectivity manager in initTestCase.
    ManualReachability *m_network = nullptr; // owned by the connectivity manager
    std::unique_ptr<LogService> m_logService;
    QString m_logDir;
};

void TestLogUpload::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    // Set before the log directory and logger are first queried, so the paths they compute can
    // fall under the temporary folder.
    qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("LogUploadTest"));
    m_logDir = Constants::logDirectory();
    m_loggerInit = LoggerInitializer::create();
    PlatformBatteryManager::init();
    m_network = new ManualReachability;
    // From here on the connectivity manager owns m_network and deletes it; the fixture must never
    // delete it.
    ConnectivityManager::instance()->setReachabilitySource(std::unique_ptr<ReachabilitySource>(m_network));
}

void TestLogUpload::init()
{
    // Removing and recreating the folder leaves each test with no files from earlier tests.
    QDir(m_logDir).removeRecursively();
    QDir().mkpath(m_logDir);
    m_server = std::make_unique<LocalWebServices>();
    // A zero return from start counts as failure to start the server.
    QVERIFY(m_server->start() != 0);
    m_logService = std::make_unique<LogService>(*m_server);
    m_network->setOnline(true);
    m_network->setMetered(false);
    // Tests switch low power on, so each test starts with it off again.
    PlatformBatteryManager::instance()->bindableLowPowerMode().setValue(false);
}

void TestLogUpload::cleanup()
{
    // Clears the callback first, dropping any logger it refers to, so no later log line reaches a
    // logger bound to a server that is about to go.
    LoggerInitializer::setLogCallback({});
    m_logService.reset();
    m_server.reset();
}

void TestLogUpload::cleanupTestCase()
{
    // The battery manager goes before the logger initializer, the reverse of their creation in
    // initTestCase.
    PlatformBatteryManager::destroy();
    m_loggerInit.reset();
}

std::unique_ptr<AppLoggerDetail::PendingLogUploader> TestLogUpload::makeUploader()
{
    auto uploader = std::make_unique<AppLoggerDetail::PendingLogUploader>(
        std::make_shared<TestAccountStore>(m_server->baseUrl(), deviceId));
    // The client is made when the thread has started.
    onUploaderThread(uploader.get(), [] {});
    return uploader;
}

void TestLogUpload::finishedFileIsPostedOnceAndDeleted()
{
    auto logger = std::make_shared<AppLogger>(std::make_shared<TestAccountStore>(m_server->baseUrl(), deviceId));
    // Only the size limit finishes a file here.
    logger->findChild<QTimer *>(QStringLiteral("autoUploadTimer"))->stop();
    drainLogQueue();
    LoggerInitializer::setLogCallback(AppLogger::logCallback(logger));

    // 600 lines of over 400 characters give more than 240,000 bytes of message text; the test
    // expects this to cross the size limit exactly once.
    const QString filler(400, QLatin1Char('-'));
    for (int i = 0; i < 600; ++i)
        SPDLOG_INFO("upload line {:04} {}", i, filler);

    // The file that passed the size limit is posted and then deleted.
    QTRY_COMPARE_WITH_TIMEOUT(m_logService->uploads().size(), 1, 20000);
    QTRY_VERIFY(!logger->uploader()->isUploading());
    const auto requests = m_server->requestsTo(QString::fromLatin1(LogService::UploadPath));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("POST"));
    QCOMPARE(requests.first().header("content-type"), QByteArray("application/octet-stream"));
    const auto upload = m_logService->uploads().first();
    QCOMPARE(upload.stream, QStringLiteral("software"));
    QCOMPARE(upload.source, deviceId);
    // The body is larger than MaxFileSize because a file is finished only after it passes the
    // limit.
    QVERIFY(upload.body.size() > AppLogger::MaxFileSize);

    QList<QJsonObject> records;
    QString reason;
    // readLogRecords fills `reason` on failure, and QVERIFY2 prints it.
    QVERIFY2(readLogRecords(upload.body, &records, &reason), qPrintable(reason));
    QVERIFY(records.first().value(QStringLiteral("message")).toString().contains(QLatin1String("upload line 0000")));

    // Only the file still being written is left on disk.
    QTRY_COMPARE(logFilePaths(m_logDir), QStringList{logger->currentFileName()});
    // A short wait, then a second count, shows the file was not posted again.
    QTest::qWait(200);
    QCOMPARE(m_server->requestsTo(QString::fromLatin1(LogService::UploadPath)).size(), 1);
}

void TestLogUpload::failedUploadBacksOffThenResumes()
{
    auto logger = std::make_shared<AppLogger>(std::make_shared<TestAccountStore>(m_server->baseUrl(), deviceId));
    drainLogQueue();
    LoggerInitializer::setLogCallback(AppLogger::logCallback(logger));
    auto *uploader = logger->uploader();
    auto *autoUpload = logger->findChild<QTimer *>(QStringLiteral("autoUploadTimer"));
    QVERIFY(autoUpload);
    autoUpload->stop();

    // The first post to the upload path fails with 500; the three uploads expected later show that
    // later posts succeed.
    m_server->injectFault({ServiceFault::Error, QString::fromLatin1(LogService::UploadPath), 500, 0, 1});
    SPDLOG_INFO("first file");
    QTRY_VERIFY(!logger->currentFileName().isEmpty());
    const QString firstFile = logger->currentFileName();
    // Firing the timer now finishes the current file and hands it to the uploader.
    autoUpload->start(0);

    // The failed file is back at the front of the queue and uploading pauses.
    QTRY_VERIFY(uploader->isBackingOff());
    // A single request shows the failed file is not retried while backing off.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(uploader->pendingFileNames(), QStringList{firstFile});
    QVERIFY(QFile::exists(firstFile));
    QVERIFY(!uploader->isUploading());

    // While backing off, the auto-upload timer leaves the current file open and stops.
    SPDLOG_INFO("second file");
    QTRY_VERIFY(!logger->currentFileName().isEmpty());
    const QString secondFile = logger->currentFileName();
    autoUpload->start(0);
    QTRY_VERIFY(!autoUpload->isActive());
    QCOMPARE(logger->currentFileName(), secondFile);
    // A hand-over does not start an upload either.
    uploader->addFile(makeLogFile(logPath(1)), true);
    QTest::qWait(200);
    QCOMPARE(m_server->requests().size(), 1);

    // The pause is a 30-minute single-shot timer on the uploader's thread; its
    // end alone starts nothing.
    QTimer *backOff = nullptr;
    onUploaderThread(uploader, [&] { backOff = uploader->findChild<QTimer *>(QStringLiteral("LogUploadBackOffTimer")); });
    QVERIFY(backOff);
    onUploaderThread(uploader, [&] {
        QVERIFY(backOff->isActive());
        QVERIFY(backOff->isSingleShot());
        // 1800 * 1000 ms is 30 minutes. Restarting with 0 ends the pause at once; it runs on the
        // uploader's thread because a timer must be started from its own thread.
        QCOMPARE(backOff->interval(), 1800 * 1000);
        backOff->start(0);
    });
    QTRY_VERIFY(!uploader->isBackingOff());
    QTest::qWait(100);
    QCOMPARE(m_server->requests().size(), 1);

    // The next trigger uploads the oldest file first, then the rest in order.
    logger->triggerAutoUpload();
    QTRY_COMPARE(m_logService->uploads().size(), 3);
    QTRY_COMPARE(uploader->pendingCount(), 0);
    // The last file is deleted when its answer reaches the uploader's thread,
    // which can come after the server has counted it.
    QTRY_VERIFY(!uploader->isUploading());
    QVERIFY(!QFile::exists(firstFile));
    QTRY_VERIFY(!QFile::exists(secondFile));
    QVERIFY(m_logService->uploads().at(0).body.contains("first file"));
}

void TestLogUpload::failedFileIsDroppedWhenManyWait_data()
{
    // Number of files left in the queue while the oldest is being uploaded; 15 and 16 sit on
    // either side of the limit on keeping a failed file.
    QTest::addColumn<int>("waiting");
    QTest::addColumn<bool>("kept");
    QTest::newRow("15 waiting: re-queued") << 15 << true;
    QTest::newRow("16 waiting: deleted") << 16 << false;
}

void TestLogUpload::failedFileIsDroppedWhenManyWait()
{
    QFETCH(int, waiting);
    QFETCH(bool, kept);
    // Uploads fail with 503, so the first post ends in back-off.
    m_server->injectFault({ServiceFault::Error, {}, 503, 0, -1});
    auto uploader = makeUploader();
    const auto first = makeLogFile(logPath(0));
    // Files 0 through `waiting` are queued, waiting + 1 in all, and only the last hand-over asks
    // for an upload.
    uploader->addFile(first, false);
    for (int i = 1; i < waiting; ++i)
        uploader->addFile(makeLogFile(logPath(i)), false);
    // The last hand-over triggers the upload of the oldest file; `waiting`
    // files stay in the queue meanwhile.
    uploader->addFile(makeLogFile(logPath(waiting)), true);

    QTRY_VERIFY(uploader->isBackingOff());
    // Once backing off, the background task that keeps the application alive is no longer running.
    QVERIFY(!backgroundTaskRunning(uploader.get()));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(QFile::exists(logPath(0)), kept);
    // With 15 waiting, file 0 goes back to the front and the count is 16; with 16 waiting, file 0
    // is deleted and the count stays 16.
    QCOMPARE(uploader->pendingCount(), waiting + (kept ? 1 : 0));
    QCOMPARE(uploader->pendingFileNames().first() == logPath(0), kept);
}

void TestLogUpload::queueHoldsAtMostTwentyFour()
{
    // The first file's upload never gets an answer, so the rest wait.
    m_server->injectFault({ServiceFault::Silence, {}, 0, 0, -1});
    auto uploader = makeUploader();
    QVERIFY(!backgroundTaskRunning(uploader.get()));
    uploader->addFile(makeLogFile(logPath(0)), true);
    QTRY_VERIFY(uploader->isUploading());
    // The host keeps the application running while an upload is under way.
    QVERIFY(backgroundTaskRunning(uploader.get()));
    // 30 more files against a cap of MaxPending, which the expected list below sets at 24, so the
    // 6 oldest (1 to 6) are dropped and deleted from disk, leaving 7 to 30.
    for (int i = 1; i <= 30; ++i)
        uploader->addFile(makeLogFile(logPath(i)), false);

    QCOMPARE(uploader->pendingCount(), AppLoggerDetail::PendingLogUploader::MaxPending);
    QStringList expected;
    for (int i = 7; i <= 30; ++i)
        expected.append(logPath(i));
    QCOMPARE(uploader->pendingFileNames(), expected);
    for (int i = 1; i <= 6; ++i)
        QVERIFY2(!QFile::exists(logPath(i)), qPrintable(logPath(i)));
    // The file being uploaded is not part of the queue and stays.
    QVERIFY(QFile::exists(logPath(0)));

    // clearAll deletes the queued files but not the one in flight, so only logPath(0) stays on
    // disk.
    uploader->clearAll();
    QCOMPARE(uploader->pendingCount(), 0);
    QCOMPARE(logFilePaths(m_logDir), QStringList{logPath(0)});
}

void TestLogUpload::heldBackWhileLowPowerOrNoNetwork_data()
{
    // Each row names one condition that must hold uploads back.
    QTest::addColumn<QString>("condition");
    QTest::newRow("low power") << QStringLiteral("lowPower");
    QTest::newRow("metered") << QStringLiteral("metered");
    QTest::newRow("no network") << QStringLiteral("unavailable");
}

void TestLogUpload::heldBackWhileLowPowerOrNoNetwork()
{
    QFETCH(QString, condition);
    auto logger = std::make_shared<AppLogger>(std::make_shared<TestAccountStore>(m_server->baseUrl(), deviceId));
    auto capture = std::make_shared<LogCapture>();
    LoggerInitializer::addSink(capture);
    auto battery = PlatformBatteryManager::instance();
    if (condition == QLatin1String("lowPower")) {
        battery->bindableLowPowerMode().setValue(true);
        // The logger follows the host's power mode from 100 ms after its start.
        QTRY_VERIFY(contains(capture->texts(), "Logger power mode is true"));
    } else if (condition == QLatin1String("metered")) {
        m_network->setMetered(true);
    } else {
        m_network->setOnline(false);
    }

    // A hand-over with true would normally start an upload at once.
    logger->uploader()->addFile(makeLogFile(logPath(0)), true);
    // After 300 ms nothing has been sent and the file is still queued.
    QTest::qWait(300);
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(logger->uploader()->pendingCount(), 1);

    if (condition == QLatin1String("lowPower")) {
        // Leaving low-power mode starts the waiting upload by itself.
        battery->bindableLowPowerMode().setValue(false);
        QTRY_COMPARE(m_logService->uploads().size(), 1);
        QTRY_VERIFY(contains(capture->texts(), "Logger exited low power mode"));
    }
    LoggerInitializer::removeSink(capture);
}

void TestLogUpload::clientEndsEveryBlockWithOneSignal_data()
{
    // Negative values stand for rows with no fault: -1 is a normal answer, -2 an address where
    // nobody listens, -3 a host other than this machine.
    QTest::addColumn<int>("faultKind");   // -1: none
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("finished");
    // Only an accepted upload, on time or late, ends in uploadFinished; every other row ends in
    // uploadFailed.
    QTest::newRow("accepted") << -1 << 200 << true;
    QTest::newRow("accepted late") << int(ServiceFault::Delay) << 200 << true;
    QTest::newRow("server error") << int(ServiceFault::Error) << 500 << false;
    QTest::newRow("refused") << int(ServiceFault::Error) << 403 << false;
    QTest::newRow("no answer") << int(ServiceFault::Silence) << 0 << false;
    QTest::newRow("nobody listening") << -2 << 0 << false;
    // Logs go to a plain-http host only on this machine.
    QTest::newRow("http to another host") << -3 << 0 << false;
}

void TestLogUpload::clientEndsEveryBlockWithOneSignal()
{
    QFETCH(int, faultKind);
    QFETCH(int, status);
    QFETCH(bool, finished);
    QString url = m_server->baseUrl();
    if (faultKind == -2) {
        url = QStringLiteral("http://127.0.0.1:9");
    } else if (faultKind == -3) {
        url = QStringLiteral("http://logs.example.com");
    } else if (faultKind >= 0) {
        // The fault applies only on rows that name a fault kind.
        m_server->injectFault({ServiceFault::Kind(faultKind), {}, status, 200, 1});
    }

    DashboardLoggerWebService client(std::make_shared<TestAccountStore>(url, deviceId));
    // A 2-second transfer timeout lets the silent row fail within QTRY's default wait.
    client.setTransferTimeout(2000);
    // A block handed over whole waits for its answer until the deadline.
    client.setDeadline(2000);
    client.streamName = "software";
    client.sourceId = deviceId.toLatin1();
    QSignalSpy finishedSpy(&client, &CloudLoggerInterface::uploadFinished);
    QSignalSpy failedSpy(&client, &CloudLoggerInterface::uploadFailed);
    client.upload(QByteArray("{\"message\":\"m\",\"timestamp\":1}\n"));
    // For the other-host row the client refuses at once and never starts uploading, yet it must
    // still send one failure signal.
    QCOMPARE(client.isUploading(), faultKind != -3);

    // Exactly one end signal, and none more after a further 100 ms.
    QTRY_COMPARE(finishedSpy.size() + failedSpy.size(), 1);
    QTest::qWait(100);
    QCOMPARE(finishedSpy.size() + failedSpy.size(), 1);
    QCOMPARE(finishedSpy.size(), finished ? 1 : 0);
    QVERIFY(!client.isUploading());
    // Nothing reached the local server for a host other than this machine.
    if (faultKind == -3)
        QCOMPARE(m_server->requests().size(), 0);
}

void TestLogUpload::destroyingTheClientMidUploadSendsNothing()
{
    // The one upload gets no answer, so it is still pending when the client is destroyed.
    m_server->injectFault({ServiceFault::Silence, {}, 0, 0, 1});
    auto client = std::make_unique<DashboardLoggerWebService>(std::make_shared<TestAccountStore>(m_server->baseUrl(), deviceId));
    int signals_ = 0;
    connect(client.get(), &CloudLoggerInterface::uploadFinished, this, [&] { ++signals_; });
    connect(client.get(), &CloudLoggerInterface::uploadFailed, this, [&] { ++signals_; });
    client->upload("block");
    QTRY_COMPARE(m_server->requests().size(), 1);
    // Destroying the client mid-request must not emit either signal.
    client.reset();
    QTest::qWait(200);
    QCOMPARE(signals_, 0);
}

// While a finished file waits for its upload, the logs folder is moved away
// and a link to another folder takes its place, a file of the same name in
// it. The upload sends the file that was written; its deletion removes it
// from the folder it was written in, and the file behind the link stays.
void TestLogUpload::logFolderMadeALinkBeforeTheDeletionLeavesTheLinksTarget()
{
    auto logger = std::make_shared<AppLogger>(std::make_shared<TestAccountStore>(m_server->baseUrl(), deviceId));
    logger->findChild<QTimer *>(QStringLiteral("autoUploadTimer"))->stop();
    auto capture = std::make_shared<LogCapture>();
    LoggerInitializer::addSink(capture);
    // The guard removes the sink even when a failed check returns from the test early.
    const auto removeSink = qScopeGuard([&] { LoggerInitializer::removeSink(capture); });
    // Low power holds the upload back until the folder is swapped.
    PlatformBatteryManager::instance()->bindableLowPowerMode().setValue(true);
    QTRY_VERIFY(contains(capture->texts(), "Logger power mode is true"));
    drainLogQueue();
    LoggerInitializer::setLogCallback(AppLogger::logCallback(logger));
    SPDLOG_INFO("a line of the file that is sent");
    QTRY_VERIFY(!logger->currentFileName().isEmpty());
    const QString name = QFileInfo(logger->currentFileName()).fileName();
    logger->triggerAutoUpload();
    // The finished file is queued under its path in the original log folder.
    QTRY_COMPARE(logger->uploader()->pendingFileNames(), QStringList{m_logDir + name});
    QTest::qWait(100);
    QCOMPARE(m_server->requests().size(), 0);

    // The swap stays in place for the rest of the test; `moved` is where the log folder went and
    // `elsewhere` is where the link points.
    const LogFolderSwappedForLink swap(m_logDir);
    QVERIFY(swap.swapped);
    const QByteArray othersFile = "another program's file, named like the log";
    QFile other(swap.elsewhere + QLatin1Char('/') + name);
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write(othersFile) == othersFile.size());
    other.close();

    PlatformBatteryManager::instance()->bindableLowPowerMode().setValue(false);
    QTRY_COMPARE(m_logService->uploads().size(), 1);
    QVERIFY(m_logService->uploads().first().body.contains("a line of the file that is sent"));
    // One of the two same-named files goes: the one that was uploaded.
    QTRY_VERIFY(!QFile::exists(swap.moved + QLatin1Char('/') + name) || !QFile::exists(other.fileName()));
    QVERIFY2(other.open(QIODevice::ReadOnly), "the file behind the link was deleted");
    QCOMPARE(other.readAll(), othersFile);
    QVERIFY(!QFile::exists(swap.moved + QLatin1Char('/') + name));
}

void TestLogUpload::accountStoreNamesTheSourceAndHost()
{
    // The installation's id is made once and kept in the store.
    auto store = PersistentAppStateStorage::instance();
    // Removing the key forces the provider to create a new id.
    store->removeKey(QStringLiteral("device.uuid"));
    auto credentials = std::make_shared<MemoryCredentialStore>();
    auto provider = std::make_shared<DashboardPropertyProvider>(store, credentials);
    const QString id = provider->deviceUUID();
    // 36 characters is the length of a UUID in text form with hyphens.
    QCOMPARE(id.size(), 36);
    QVERIFY(!QUuid::fromString(id).isNull());
    QCOMPARE(store->querySettings(QStringLiteral("device.uuid")), id.toLatin1());
    // A second provider on the same store reads the stored id instead of creating another.
    QCOMPARE(DashboardPropertyProvider(store, credentials).deviceUUID(), id);

    // The host is a setting; the uploader sends under the stored id.
    qputenv(DashboardPropertyProvider::AccountServiceVariable, m_server->baseUrl().toLatin1());
    QCOMPARE(provider->serviceUrl(), m_server->baseUrl());
    {
        // Scoped so the uploader is destroyed before the variable is unset and before the final
        // checks.
        AppLoggerDetail::PendingLogUploader uploader(provider);
        // An empty call waits until the uploader's thread has started and made its client.
        onUploaderThread(&uploader, [] {});
        uploader.addFile(makeLogFile(logPath(0)), true);
        QTRY_COMPARE(m_logService->uploads().size(), 1);
        QTRY_VERIFY(!uploader.isUploading());
        QVERIFY(!backgroundTaskRunning(&uploader));
    }
    qunsetenv(DashboardPropertyProvider::AccountServiceVariable);
    QCOMPARE(m_logService->uploads().first().stream, QStringLiteral("software"));
    QCOMPARE(m_logService->uploads().first().source, id);
    // The uploaded file was deleted after the server accepted it.
    QVERIFY(!QFile::exists(logPath(0)));
}

void TestLogUpload::logServiceRefusesIncompleteUploads_data()
{
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // Missing stream, source or body gives 400; an unknown path gives 404.
    QTest::newRow("complete") << QStringLiteral("/api/logs/v1/upload?stream=software&source=abc") << QByteArray("x") << 200;
    QTest::newRow("no stream") << QStringLiteral("/api/logs/v1/upload?source=abc") << QByteArray("x") << 400;
    QTest::newRow("no source") << QStringLiteral("/api/logs/v1/upload?stream=software") << QByteArray("x") << 400;
    QTest::newRow("no body") << QStringLiteral("/api/logs/v1/upload?stream=software&source=abc") << QByteArray() << 400;
    QTest::newRow("unknown path") << QStringLiteral("/api/logs/v2/upload?stream=software&source=abc") << QByteArray("x") << 404;
}

void TestLogUpload::logServiceRefusesIncompleteUploads()
{
    QFETCH(QString, pathAndQuery);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_server->baseUrl() + pathAndQuery));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // The reply is declared after the manager, so it is destroyed first.
    std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(m_logService->uploads().size(), status == 200 ? 1 : 0);
    // Every request is recorded, accepted or not.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().body, body);
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestLogUpload)
#include "tst_logupload.moc"
