// Failure reports end to end: the real controller, queue file and support
// client against the maker's local services.

#include "../ringlogs/cloudloggerfixture.h"
#include "app.h"
#include "controllers/failurereportcontroller.h"
#include "devicemanager.h"
#include "host/screensaver.h"
#include "idlelinks.h"
#include "isolatedtestmain.h"
#include "ordinarypermissions.h"
#include "reportstestsupport.h"
#include "ring.h"
#include "ringbluetooth.h"
#include "tracecontext.h"
#include "services/makerwebservices.h"
#include "testaccountstore.h"
#include "webservice/reportissuewebservice.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace reportstest;

namespace {

// A ScreenSaver whose lock and unlock hooks do nothing. init() hands one to each App it builds.
class QuietScreenSaver : public ScreenSaver
{
protected:
    void onLastUnlock() override {}
    void onFirstLock() override {}
};

// The title of each support request, with how often it came, in the order
// of the first arrival: "a ×1, b ×1".
QString titleTally(const QList<vaxon::sim::SupportService::SupportRequest> &requests)
{
    // QMap iterates in key order, so this separate list keeps the order of first arrival. Example:
    // titles b, a, b give "b ×2, a ×1".
    QStringList titles;
    QMap<QString, int> counts;
    for (const auto &request : requests) {
        // A request without tags or title yields an empty string, which is tallied like any other
        // title.
        const QString title = request.json.value("tags").toObject().value("title").toString();
        if (!counts.contains(title))
            titles << title;
        ++counts[title];
    }
    QStringList tally;
    for (const QString &title : titles)
        tally << QStringLiteral("%1 ×%2").arg(title).arg(counts.value(title));
    return tally.join(QStringLiteral(", "));
}

QStringList attachmentNames(const vaxon::sim::SupportService::SupportRequest &request)
{
    QStringList names;
    // Keeps the attachments' order. A part without a file name contributes an empty string, so
    // positions still line up with request.attachments.
    for (const auto &part : request.attachments)
        names << QString::fromUtf8(part.fileName.value_or(QByteArray()));
    return names;
}

} // namespace

// Each test function gets freshly started services, an App and a queue file named after the test.
// The controller is built on demand by controller(), and cleanup() tears everything down in
// reverse dependency order.
class TestFailureReports : public QObject
{
    Q_OBJECT

    std::shared_ptr<LogCapture> m_log;
    // Rebuilt in init, so requests, refusals and injected faults never carry over from one test to
    // the next.
    std::unique_ptr<vaxon::sim::MakerWebServices> m_services;
    std::shared_ptr<TestAccountStore> m_account;
    QTemporaryDir m_dir;
    // Set in init to a file inside m_dir. m_dir lives for the whole run, so a file left by one
    // test is not removed before the next test.
    QString m_queuePath;
    // An application whose active device is a paired ring.
    std::unique_ptr<QuietScreenSaver> m_saver;
    std::unique_ptr<App> m_app;
    // The scanner and channel are only handed to DeviceManager in reportGoesOutAsASupportRequest.
    IdleScanner m_scanner;
    IdleChannel m_channel;
    std::unique_ptr<DeviceManager> m_devices;
    std::unique_ptr<FailureReportController> m_controller;

    // Builds a new controller on the given path, or on the test's queue path when path is empty,
    // and destroys the previous one. The returned reference is valid until the next call or
    // cleanup().
    FailureReportController &controller(const QString &path = {})
    {
        m_controller = std::make_unique<FailureReportController>(path.isEmpty() ? m_queuePath : path, nullptr);
        return *m_controller;
    }

    // Runs the upload timer now.
    static void fire(FailureReportController &reports) { reports.retryTimer().start(0); }
    // Waits until the controller has armed its timer again.
    static bool rearmed(FailureReportController &reports)
    {
        // fire() leaves the timer running with interval 0. Waiting for a positive interval
        // therefore tells the controller's own rearm apart from the forced start. The wait gives
        // up after 20 seconds.
        return QTest::qWaitFor(
            [&] { return reports.retryTimer().isActive() && reports.retryTimer().interval() > 0; }, 20000);
    }

    int requestPosts() const
    {
        // Counts every request the server received at the support path, refused ones included. In
        // repeatedRefusals the three refused posts are counted here, while requests() later lists
        // one request.
        return int(m_services->server().requestsTo(QString::fromLatin1(vaxon::sim::SupportService::RequestsPath)).size());
    }

    // Unlike requestPosts(), this list holds only the requests the support service recorded.
    // Refused posts are not in it.
    QList<vaxon::sim::SupportService::SupportRequest> requests() { return m_services->support().requests(); }

    // A report with a known title and a fixed log detail, queued.
    static void queueReport(const QString &title)
    {
        FailureReportController::beginIssue(title);
        FailureReportController::currentIssue()->logDetail = title.toUtf8() + " log";
        FailureReportController::reportCurrentIssue();
    }

private slots:
    void initTestCase()
    {
        // The log capture lasts for the whole run, so logged() counts depend on init clearing it
        // before each test.
        m_log = captureLogs();
        // Installed once as the property provider for every test.
        m_account = std::make_shared<TestAccountStore>(QStringLiteral("http://127.0.0.1:9"), ringlogtest::DeviceId);
        DashboardPropertyProvider::useInstance(m_account);
        QCoreApplication::setApplicationVersion(QStringLiteral("6.5.1"));
    }

    void init()
    {
        m_log->clear();
        m_services = std::make_unique<vaxon::sim::MakerWebServices>();
        QVERIFY(m_services->start());
        // The addresses are exported before App is built in the next steps, so App is created only
        // after the services are running.
        m_services->exportAddresses();
        // Example: the test reportGoesOutAsASupportRequest uses reportGoesOutAsASupportRequest.db
        // in m_dir.
        m_queuePath = m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()));
        m_saver = std::make_unique<QuietScreenSaver>();
        m_app = std::make_unique<App>(*m_saver);
    }

    void cleanup()
    {
        // The controller goes first, and the device manager is detached from App before it is
        // destroyed. App was built with *m_saver, so the saver is released after App. The services
        // go last.
        m_controller.reset();
        m_app->setDeviceManager(nullptr);
        m_devices.reset();
        m_app.reset();
        m_saver.reset();
        m_services.reset();
    }

    void reportWithoutDeviceHoldsTitleAndMetadata()
    {
        FailureReportController &reports = controller();
        FailureReportController::beginIssue(QStringLiteral("X"));
        auto issue = FailureReportController::currentIssue();
        issue->appendLogDetail(QStringLiteral("A"));
        issue->appendLogDetail(QStringLiteral("B"));
        issue->setErrorCategory(QStringLiteral("Protocol"));
        issue->setErrorCategory(QStringLiteral("Bluetooth"));
        // The description starts with the default "Missing issue description", and each
        // appendLogDetail call adds its text followed by "\r\n".
        QCOMPARE(issue->description, QStringLiteral("Missing issue descriptionA\r\nB\r\n"));
        // Only the first category is kept. The later "Bluetooth" does not replace "Protocol".
        QCOMPARE(issue->keyValues.value("ErrorCategory"), QStringLiteral("Protocol"));

        // A second begin drops the first report unsent.
        FailureReportController::beginIssue(QStringLiteral("X"));
        // The dropped issue is never queued: only one enqueue is logged below, and the store holds
        // one row.
        QVERIFY(FailureReportController::currentIssue() != issue);
        FailureReportController::reportCurrentIssue();
        QVERIFY(!FailureReportController::currentIssue());
        QCOMPARE(logged(*m_log, "Enqueued upload (failed=false)"), 1);
        // A fresh enqueue arms the upload one second ahead.
        QCOMPARE(reports.retryTimer().interval(), 1000);

        // The stored description is the second issue's default text. The first issue's appended
        // lines were dropped with it.
        QCOMPARE(sqlite(m_queuePath, QStringLiteral("SELECT COUNT(*), description FROM failure_db")),
                 QStringLiteral("1|Missing issue description"));
        const QJsonArray pairs = decodeKvMap(sqlite(m_queuePath, QStringLiteral("SELECT hex(kv_map) FROM failure_db")));
        QStringList keys;
        for (const QJsonValue &pair : pairs)
            keys << pair.toArray().at(0).toString();
        // No device manager is set, so only app and platform keys plus the title are stored, in
        // exactly this order.
        QCOMPARE(keys, QStringList({"app_gitHash", "app_version", "os", "platform", "title"}));
        // The first pair is app_gitHash, and its value must be 40 lowercase hex digits.
        const QString hash = pairs.at(0).toArray().at(1).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(hash).hasMatch(), qPrintable(hash));
        QCOMPARE(pairs.at(1).toArray().at(1).toString(), QStringLiteral("6.5.1"));

        // With no current issue, reporting only logs the notice and queues nothing.
        FailureReportController::reportCurrentIssue();
        QCOMPARE(logged(*m_log, "No pending report created ?"), 1);
    }

    void logDetailAndStackTrace()
    {
        controller();
        // Inside a traced scope the error carries the trace; the log detail
        // the flow set is kept instead of the snapshot.
        [] {
            VAXON_TRACE_SCOPE();
            FailureReportController::beginIssue(QStringLiteral("traced"));
            auto issue = FailureReportController::currentIssue();
            issue->logDetail = "flow's own log";
            issue->setError(Error(VaxonError::ProtocolError, QStringLiteral("bad answer"), QString()));
            QVERIFY(!issue->error.trace().isEmpty());
            // setError stores the error's text form under ErrorObject as well.
            QCOMPARE(issue->keyValues.value("ErrorObject"), issue->error.toString());
            FailureReportController::reportCurrentIssue();
        }();
        FailureReportController::beginIssue(QStringLiteral("untraced"));
        FailureReportController::currentIssue()->logDetail = "plain";
        FailureReportController::reportCurrentIssue();

        // hex() keeps each log detail on one output line even when it contains newlines. Splitting
        // on '\n' then gives one entry per report, in issue_id order.
        const QStringList details =
            sqlite(m_queuePath, QStringLiteral("SELECT hex(log_detail) FROM failure_db ORDER BY issue_id")).split('\n');
        QCOMPARE(details.size(), 2);
        const QByteArray traced = QByteArray::fromHex(details.at(0).toLatin1());
        // With a trace, the kept log detail is followed by a blank line and a "Stacktrace:"
        // header. The size check at 202 proves trace text follows the header.
        QVERIFY2(traced.startsWith("flow's own log\n\nStacktrace:\n"), traced.constData());
        QVERIFY(traced.size() > int(qstrlen("flow's own log\n\nStacktrace:\n")));
        QCOMPARE(QByteArray::fromHex(details.at(1).toLatin1()), QByteArray("plain"));
    }

    void reportGoesOutAsASupportRequest()
    {
        m_devices = std::make_unique<DeviceManager>(*m_app, m_scanner, m_channel);
        m_app->setDeviceManager(m_devices.get());
        // An active ring with a known MAC, marked as paired from storage, so the issue picks up
        // device fields when it begins.
        vaxon::Ring *device = m_devices->addDevice();
        QVERIFY(device);
        m_devices->setActiveDeviceIndex(0);
        QCOMPARE(m_devices->activeDevice(), device);
        device->bluetooth()->setMacAddress(QStringLiteral("C0FE00000001"));
        device->setPairedFromStorage();

        FailureReportController &reports = controller();
        QSignalSpy starts(&reports, &FailureReportController::reportBeingUploadedForInternalApp);
        QSignalSpy sent(&reports, &FailureReportController::reportSentForInternalApp);
        FailureReportController::beginIssue(QStringLiteral("Setup"));
        auto issue = FailureReportController::currentIssue();
        // The MAC "C0FE00000001" is recorded in lowercase.
        QCOMPARE(issue->keyValues.value("SerialMacString"), QStringLiteral("c0fe00000001"));
        QCOMPARE(issue->keyValues.value("SerialNumberString"), QStringLiteral("UNPAIRED"));
        issue->appendLogDetail(QStringLiteral("Ring did not answer"));
        issue->setFirmwareRevision(QStringLiteral("1.2.3"));
        issue->ringLog = ringlogtest::rawLog(2);
        SPDLOG_INFO("a line the snapshot must hold");
        FailureReportController::reportCurrentIssue();
        fire(reports);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 20000);
        QCOMPARE(starts.size(), 1);

        QCOMPARE(requests().size(), 1);
        const auto request = requests().constFirst();
        // The sent signal carries the key the support service gave the request.
        QCOMPARE(sent.constFirst().constFirst().toString(), request.key);
        QCOMPARE(request.json.value("description").toString(), QStringLiteral("Missing issue descriptionRing did not answer\r\n"));
        // The request title is built as "<issue title>: Problem in software <installation id>",
        // using the account store's id.
        QCOMPARE(request.json.value("title").toString(),
                 QStringLiteral("Setup: Problem in software %1 :'(").arg(ringlogtest::DeviceId));
        const QJsonObject tags = request.json.value("tags").toObject();
        for (const char *key : {"title", "app_version", "app_gitHash", "platform", "os", "SerialMacString",
                                "FirmwareRevisionString"})
            QVERIFY2(tags.contains(QLatin1String(key)), key);
        // SerialNumberString is in the issue's key values but is not sent as a tag. The MAC and
        // firmware also go out under the short tags mac and firmwareVersion.
        QVERIFY(!tags.contains("SerialNumberString"));
        QCOMPARE(tags.value("mac").toString(), QStringLiteral("c0fe00000001"));
        QCOMPARE(tags.value("firmwareVersion").toString(), QStringLiteral("1.2.3"));

        // Attachment order is the log snapshot, then the raw and translated ring logs. The ring
        // log names carry the serial string "UNPAIRED" and firmware "1.2.3".
        QCOMPARE(attachmentNames(request), QStringList({"logs_1.txt", "raw_logs_UNPAIRED_1.2.3_1.dat",
                                                       "translated_logs_UNPAIRED_1.2.3_1.txt"}));
        QVERIFY(request.attachments.at(0).body.contains("a line the snapshot must hold"));
        QCOMPARE(request.attachments.at(1).body, ringlogtest::rawLog(2));
        QVERIFY(!request.attachments.at(2).body.isEmpty());

        // Done: the queue is empty, the next pass finds nothing and stops.
        QCOMPARE(sqlite(m_queuePath, QStringLiteral("SELECT COUNT(*) FROM failure_db")), QStringLiteral("0"));
        // After a success the timer is armed one second ahead. The pass it forces finds an empty
        // queue and stops the timer.
        QCOMPARE(reports.retryTimer().interval(), 1000);
        fire(reports);
        QTRY_COMPARE(logged(*m_log, "No more issues to upload"), 1);
        QVERIFY(!reports.retryTimer().isActive());
    }

    void failedAttachmentResumesTheSameRequest()
    {
        FailureReportController &reports = controller();
        // The support service answers 503 to the logs_1.txt attachment, so the request is created
        // but its upload fails.
        m_services->support().failAttachment(QStringLiteral("logs_1.txt"), 503);
        queueReport(QStringLiteral("first"));
        fire(reports);
        QVERIFY(rearmed(reports));
        QCOMPARE(m_services->support().refusals(), 1);
        // After the failure the next try waits five minutes.
        QCOMPARE(reports.retryTimer().interval(), 300000);

        // A report made meanwhile waits; the retry comes early for it.
        queueReport(QStringLiteral("second"));
        // A report queued while an upload has failed is logged with failed=true, and it pulls the
        // retry in to one second.
        QCOMPARE(logged(*m_log, "Enqueued upload (failed=true)"), 1);
        QCOMPARE(reports.retryTimer().interval(), 1000);
        QCOMPARE(requestPosts(), 1);

        fire(reports);
        QTRY_COMPARE_WITH_TIMEOUT(logged(*m_log, "Upload finished"), 1, 20000);
        // Still one post: the retry resumes the existing request and sends only the missing
        // attachment. It does not create a second request.
        QCOMPARE(requestPosts(), 1);
        QCOMPARE(requests().size(), 1);
        QCOMPARE(attachmentNames(requests().constFirst()), QStringList({"logs_1.txt"}));
        QCOMPARE(requests().constFirst().attachments.constFirst().body, QByteArray("first log"));

        // The second report follows one second later as a request of its own.
        QCOMPARE(reports.retryTimer().interval(), 1000);
        fire(reports);
        QTRY_COMPARE_WITH_TIMEOUT(logged(*m_log, "Upload finished"), 2, 20000);
        QCOMPARE(requests().size(), 2);
        QCOMPARE(requests().at(1).json.value("tags").toObject().value("title").toString(), QStringLiteral("second"));
        // The second report gets a request of its own with its own logs_1.txt.
        QCOMPARE(attachmentNames(requests().at(1)), QStringList({"logs_1.txt"}));
    }

    void repeatedRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dropped");
        // A 400 refusal drops the report after three tries, while a 503 keeps it queued.
        QTest::newRow("refused (400)") << 400 << true;
        QTest::newRow("service error (503)") << 503 << false;
    }

    void repeatedRefusals()
    {
        QFETCH(int, status);
        QFETCH(bool, dropped);
        FailureReportController &reports = controller();
        queueReport(QStringLiteral("refused"));
        queueReport(QStringLiteral("next"));
        m_services->support().refuseRequests(status, 3);
        // Each forced pass posts the first queued report once, is refused and rearms, so refusals
        // climb 1, 2, 3.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            fire(reports);
            QVERIFY(rearmed(reports));
            QCOMPARE(m_services->support().refusals(), attempt);
        }
        QCOMPARE(requestPosts(), 3);
        // A 503 keeps both reports with a five-minute retry, and nothing has been sent.
        if (!dropped) {
            // Kept for the next retry, five minutes on.
            QCOMPARE(reports.retryTimer().interval(), 300000);
            QCOMPARE(sqlite(m_queuePath, QStringLiteral("SELECT COUNT(*) FROM failure_db")), QStringLiteral("2"));
            return;
        }
        QCOMPARE(reports.retryTimer().interval(), 1000);
        // No newline in sqlite's output means at most one row is left: the refused report is gone
        // and "next" remains.
        QCOMPARE(sqlite(m_queuePath, QStringLiteral("SELECT description FROM failure_db")).count('\n'), 0);
        fire(reports);
        QTRY_COMPARE_WITH_TIMEOUT(logged(*m_log, "Upload finished"), 1, 20000);
        QCOMPARE(requests().size(), 1);
        // The only request the service recorded is "next", sent on the first pass after the drop.
        QCOMPARE(requests().constFirst().json.value("tags").toObject().value("title").toString(), QStringLiteral("next"));
    }

    // A refusal that quotes the report (here the account's address and the
    // report's title) is dropped in the end, and its reason reaches the log
    // only as its length.
    void refusalQuotingTheReportIsDroppedWithoutItsReasonInTheLog()
    {
        FailureReportController &reports = controller();
        queueReport(QStringLiteral("Sensor stuck"));
        // The refusal quotes the account's address and the report's title. The loop at 350
        // requires that neither reaches the app's log.
        const QByteArray refusal = R"({"Message":"Reporter dana@example.org may not file 'Sensor stuck'"})";
        m_services->server().injectFault({vaxon::sim::ServiceFault::Error,
                                          QString::fromLatin1(vaxon::sim::SupportService::RequestsPath), 400, 0, 3,
                                          refusal});
        for (int attempt = 1; attempt <= 3; ++attempt) {
            fire(reports);
            QVERIFY(rearmed(reports));
        }
        // A drop rearms at one second, unlike the five-minute wait of a kept report.
        QCOMPARE(reports.retryTimer().interval(), 1000); // dropped: the next report follows soon
        // "Server replied: " and the service's message.
        const QString reason = QStringLiteral("Server replied: Reporter dana@example.org may not file 'Sensor stuck'");
        const QString dropped =
            QStringLiteral(" refused 3 times by the support service (%1 chars), dropped").arg(reason.size());
        QString dropLine;
        for (const LogCapture::Line &line : m_log->lines()) {
            const QString text = QString::fromStdString(line.text);
            // Lines from files under /sim/ are skipped. Every other line is checked for the
            // address sign and the quoted phrase.
            if (line.file.find("/sim/") != std::string::npos)
                continue; // the local service logs what it receives, as a server does
            QVERIFY2(!text.contains(QLatin1Char('@')) && !text.contains(QLatin1String("may not file")), qPrintable(text));
            if (text.contains(QLatin1String(" refused 3 times")))
                dropLine = text;
        }
        QVERIFY2(dropLine.endsWith(dropped), qPrintable(dropLine));
    }

    void reportsOfAnEarlierRunGoOutAfterStart()
    {
        {
            FailureReportController &earlier = controller();
            queueReport(QStringLiteral("from the last run"));
            // The timer is stopped and the controller destroyed, so the report stays in the file
            // for the next controller, as after an app exit.
            earlier.retryTimer().stop();
            m_controller.reset();
        }
        // Cleared so "Upload finished" counts only the new controller's upload.
        m_log->clear();
        FailureReportController &reports = controller();
        // A controller that opens a file with queued reports arms its named timer ten seconds
        // ahead without being told to.
        QVERIFY(reports.retryTimer().isActive());
        QCOMPARE(reports.retryTimer().interval(), 10000);
        QCOMPARE(reports.retryTimer().objectName(), QStringLiteral("failure_Upload_retry"));
        fire(reports);
        QTRY_COMPARE_WITH_TIMEOUT(logged(*m_log, "Upload finished"), 1, 20000);
        QCOMPARE(requests().size(), 1);
        QCOMPARE(requests().constFirst().json.value("tags").toObject().value("title").toString(),
                 QStringLiteral("from the last run"));
    }

    // ringlogs.db reads but refuses writes (here a read-only file, as an
    // ordinary user meets it): a report that was sent is not sent again in
    // this run, though the file keeps it; the queue goes on to the next one.
    // A later start on a writable file sends each once more and empties it.
    void readOnlyQueueSendsEachReportOnceARun()
    {
        // The eight reports are written straight to the store, one second apart, before any
        // controller exists.
        const int queued = 8;
        const QString path = m_dir.filePath(QStringLiteral("readonly/ringlogs.db"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QString expected;
        {
            FailureDatabase queue(path, nullptr);
            for (int i = 1; i <= queued; ++i) {
                FailureObject report;
                report.when = QDateTime::fromSecsSinceEpoch(1'760'000'000 + i, Qt::UTC);
                report.description = QStringLiteral("what went wrong %1").arg(i);
                report.logDetail = "log of report " + QByteArray::number(i);
                report.keyValues.insert(QStringLiteral("title"), QStringLiteral("queued report %1").arg(i));
                queue.appendIssue(report);
                // Builds the tally expected from one send each. Example: for two reports it is
                // "queued report 1 ×1, queued report 2 ×1".
                expected += QStringLiteral("%1queued report %2 ×1").arg(i > 1 ? ", " : "").arg(i);
            }
        }
        // Read-only for owner, group and others, so the file can be read but not written.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        {
            const OrdinaryPermissions ordinary;
            // The controller must still report a persistent queue even though its file cannot be
            // written.
            FailureReportController &reports = controller(path);
            QVERIFY(reports.hasPersistentQueue());
            // A minute of the app's run in real time: the queue's first
            // upload after its start delay, then one report a second.
            QTest::qWait(60'000);
            // Each report was sent once, in queue order, although none of the removals succeeded.
            QCOMPARE(titleTally(requests()), expected);
            QCOMPARE(requests().size(), queued);
            QVERIFY(logged(*m_log, "No more issues to upload") >= 1);
            // Closing tries the removals once more; the file still refuses.
            m_controller.reset();
        }
        QCOMPARE(sqlite(path, QStringLiteral("SELECT COUNT(*) FROM failure_db")), QString::number(queued));
        QCOMPARE(loggedContaining(*m_log, "which refused its removal (attempt to write a readonly database"), queued);
        QCOMPARE(loggedContaining(*m_log, "8 sent report(s) stay in the failure queue file"), 1);

        // A later start on the file made writable again.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        // A new controller on the writable file sends every report again. Each title is then
        // tallied twice, and the queue ends empty.
        FailureReportController &reports = controller(path);
        fire(reports);
        // Waits for the total to reach sixteen requests: eight from the read-only run and eight
        // now.
        QTRY_COMPARE_WITH_TIMEOUT(requests().size(), 2 * queued, 60'000);
        QTRY_COMPARE_WITH_TIMEOUT(logged(*m_log, "No more issues to upload"), 2, 20'000);
        QCOMPARE(titleTally(requests()), QString(expected).replace(QStringLiteral("×1"), QStringLiteral("×2")));
        QCOMPARE(sqlite(path, QStringLiteral("SELECT COUNT(*) FROM failure_db")), QStringLiteral("0"));
    }

    void withoutQueueFileReportsStayInMemory()
    {
        // A plain file where the queue's folder would be: no queue file can be made there.
        QFile blocker(m_dir.filePath(QStringLiteral("notafolder")));
        // A plain file at this path blocks creating the folder the queue file needs.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FailureReportController &reports = controller(m_dir.filePath(QStringLiteral("notafolder/ringlogs.db")));
        // The queue's store runs in memory for this run; one error names the file.
        const auto lines = m_log->lines();
        // At least one error-level line must name ringlogs.db.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const LogCapture::Line &line) {
            return line.level >= spdlog::level::err && line.text.find("ringlogs.db") != std::string::npos;
        }));
        queueReport(QStringLiteral("kept in memory"));
        fire(reports);
        QTRY_COMPARE_WITH_TIMEOUT(logged(*m_log, "Upload finished"), 1, 20000);
        QCOMPARE(requests().size(), 1);
        // The in-memory store dropped the sent report, so the second pass finds nothing and makes
        // no new request.
        fire(reports);
        QTRY_COMPARE(logged(*m_log, "No more issues to upload"), 1);
        QCOMPARE(requests().size(), 1);
    }

};

VAXON_ISOLATED_TEST_MAIN(TestFailureReports, QCoreApplication, "VaxonReportTests")
#include "tst_failurereports.moc"
