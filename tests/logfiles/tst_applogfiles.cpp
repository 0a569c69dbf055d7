#include "app.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "applogger.h"
#include "brain.h"
#include "idlelinks.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"
#include "connectivitymanager.h"
#include "host/manualreachability.h"
#include "testaccountstore.h"
#include "constants.h"
#include "crashdumpsink.h"
#include "logcapture.h"
#include "logfilereader.h"
#include "loggerinitializer.h"
#include "logging.h"
#include "pendingloguploader.h"
#include "webservice/dashboardpropertyproviderinterface.h"

#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <semaphore>
#include <thread>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

void writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// Waits until the logging worker has handed on everything logged so far, so
// that lines logged before a callback is installed do not reach it. Messages
// meanwhile go to `callback`, which stays installed afterwards.
void drainLogQueue(LoggerInitializer::LogCallback callback = {})
{
    auto reached = std::make_shared<std::atomic<bool>>(false);
    LoggerInitializer::setLogCallback([reached, callback](const spdlog::details::log_msg &msg) {
        if (msg.payload == "queue drained")
            *reached = true;
        else if (callback)
            callback(msg);
    });
    SPDLOG_INFO("queue drained");
    QTRY_VERIFY(reached->load());
    LoggerInitializer::setLogCallback(callback);
}

// A logger whose write of a message waits until the test lets it go on.
class HeldAppLogger : public AppLogger
{
public:
    using AppLogger::AppLogger;
    std::atomic<bool> entered{false};
    std::binary_semaphore release{0};

protected:
    void sink_it_(const spdlog::details::log_msg &) override
    {
        entered = true;
        release.acquire();
    }
};

bool contains(const std::vector<std::string> &texts, const std::string &wanted)
{
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

bool anyStartsWith(const std::vector<std::string> &texts, const QString &start)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string &t) { return QString::fromStdString(t).startsWith(start); });
}

} // namespace

class TestAppLogFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void linesFromBeforeTheLogOpensReachItsFile();
    void rotatesPastSizeIntoJsonSequences();
    void startUpWithOldFiles_data();
    void startUpWithOldFiles();
    void oldFileThatCannotBeOpenedIsSetAside_data();
    void oldFileThatCannotBeOpenedIsSetAside();
    void logFolderThatIsNotTheUsersIsSetAside_data();
    void logFolderThatIsNotTheUsersIsSetAside();
    void logFolderMadeALinkWhileRunningIsNotWrittenThrough();
    void autoUploadTimerFinishesTheCurrentFile();
    void failedFileCreationDropsRecordsUntilItWorks();
    void failedWriteIsReportedOnce();
    void applicationStateSteersUploadAndWatchdog();
    void callbackDropsMessagesWhenTheLoggerIsGoneOrStopped();

private:
    std::shared_ptr<AppLogger> makeLogger(bool keepAutoUpload = false);
    int recordCount();

    QTemporaryDir m_dataHome;
    std::shared_ptr<LoggerInitializer> m_loggerInit;
    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
    std::shared_ptr<AppLogger> m_appLogger;
    QString m_logDir;
};

void TestAppLogFiles::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("LogFilesTest"));
    m_logDir = Constants::logDirectory();
    QVERIFY(m_logDir.startsWith(m_dataHome.path()));
    QVERIFY(m_logDir.endsWith(QLatin1String("/logs/")));

    m_loggerInit = LoggerInitializer::create();
    LoggerInitializer::addSink(m_capture);
    // Uploads are held back: these tests look at the files themselves.
    ConnectivityManager::instance()->setReachabilitySource(
        std::make_unique<ManualReachability>(QNetworkInformation::Reachability::Disconnected));
}

void TestAppLogFiles::init()
{
    QDir(m_logDir).removeRecursively();
    m_capture->clear();
}

void TestAppLogFiles::cleanup()
{
    LoggerInitializer::setLogCallback({});
    m_appLogger.reset();
}

void TestAppLogFiles::cleanupTestCase()
{
    LoggerInitializer::removeSink(m_capture);
    m_loggerInit.reset();
}

std::shared_ptr<AppLogger> TestAppLogFiles::makeLogger(bool keepAutoUpload)
{
    m_appLogger = std::make_shared<AppLogger>(std::make_shared<TestAccountStore>(QStringLiteral("http://127.0.0.1:9")));
    // On a slow machine the first 10 s could pass mid-test and finish a file.
    if (!keepAutoUpload)
        m_appLogger->findChild<QTimer *>(QStringLiteral("autoUploadTimer"))->stop();
    drainLogQueue();
    LoggerInitializer::setLogCallback(AppLogger::logCallback(m_appLogger));
    return m_appLogger;
}

int TestAppLogFiles::recordCount()
{
    int count = 0;
    for (const QString &path : logFilePaths(m_logDir)) {
        QString reason;
        count += int(readLogFile(path, &reason).size());
    }
    return count;
}

// Start-up logs before the log file opens (a damaged settings store is found
// while the language is read, before the core makes the logger): those lines
// reach the file, ahead of everything after them, as far as they fit.
void TestAppLogFiles::linesFromBeforeTheLogOpensReachItsFile()
{
    // A logging graph of a process that has not set a log callback yet.
    LoggerInitializer::removeSink(m_capture);
    m_loggerInit.reset();
    m_loggerInit = LoggerInitializer::create();
    LoggerInitializer::addSink(m_capture);

    SPDLOG_ERROR("Settings store appstate_v2.db is damaged: set aside");
    const std::string filler(1000, '.');
    const int floodLines = int(LoggerInitializer::StartupBacklogBytes / filler.size()) + 20;
    for (int i = 0; i < floodLines; ++i)
        SPDLOG_INFO("start-up line {:04} {}", i, filler);

    // As the core starts the log.
    m_appLogger = std::make_shared<AppLogger>(std::make_shared<TestAccountStore>(QStringLiteral("http://127.0.0.1:9")));
    m_appLogger->findChild<QTimer *>(QStringLiteral("autoUploadTimer"))->stop();
    LoggerInitializer::setLogCallback(AppLogger::logCallback(m_appLogger));
    SPDLOG_INFO("after the log opened");

    const auto messages = [this] {
        QStringList found;
        for (const QString &path : logFilePaths(m_logDir)) {
            QString reason;
            for (const QJsonObject &record : readLogFile(path, &reason))
                found << record.value(QStringLiteral("message")).toString();
        }
        return found;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!messages().filter(QStringLiteral("after the log opened")).isEmpty(), 20000);
    const QStringList lines = messages();
    const auto indexOf = [&lines](const QString &text) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).contains(text))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype error = indexOf(QStringLiteral("appstate_v2.db is damaged"));
    QVERIFY2(error >= 0, qPrintable(lines.mid(0, 5).join('\n')));
    QVERIFY(lines.at(error).contains(QLatin1String("[error:")));
    QVERIFY(error < indexOf(QStringLiteral("start-up line 0000")));
    QVERIFY(indexOf(QStringLiteral("start-up line 0000")) < indexOf(QStringLiteral("start-up line 0100")));
    QVERIFY(indexOf(QStringLiteral("start-up line 0100")) < indexOf(QStringLiteral("after the log opened")));
    // Bounded: the last of the flood did not fit, and the log says so.
    QCOMPARE(indexOf(QStringLiteral("start-up line %1").arg(floodLines - 1, 4, 10, QLatin1Char('0'))), -1);
    const qsizetype note = indexOf(QStringLiteral("logged before the log opened"));
    QVERIFY(note > indexOf(QStringLiteral("start-up line 0100")));
    const QRegularExpression dropped(QStringLiteral("\\((\\d+) more did not fit\\)"));
    QVERIFY(dropped.match(lines.at(note)).captured(1).toInt() > 0);
}

void TestAppLogFiles::rotatesPastSizeIntoJsonSequences()
{
    auto logger = makeLogger();
    logger->setSerialNumber(QStringLiteral("VX-0042"));
    // Quotes, a backslash and non-ASCII text must come out as valid JSON.
    const QString filler = QString(300, QLatin1Char('.')) + QStringLiteral(" \"q\" \\ \u00fc");
    constexpr int lines = 800;   // about 800 * 500 bytes: past one file, short of two
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < lines; ++i)
        SPDLOG_INFO("line {:05} {}", i, filler);
    // Every line reaches the files through the logging worker thread.
    QTRY_COMPARE_WITH_TIMEOUT(recordCount(), lines, 20000);

    const QStringList files = logFilePaths(m_logDir);
    QCOMPARE(files.size(), 2);
    QCOMPARE(logger->uploader()->pendingFileNames(), QStringList{files.at(0)});
    QCOMPARE(logger->currentFileName(), files.at(1));
    for (const QString &path : files) {
        bool isNumber = false;
        QFileInfo(path).fileName().toLongLong(&isNumber);
        QVERIFY2(isNumber, qPrintable(path));
    }

    // The first file passed the limit with its last record and not before.
    QString reason;
    const QList<QJsonObject> first = readLogFile(files.at(0), &reason);
    QVERIFY2(!first.isEmpty(), qPrintable(reason));
    const qint64 firstSize = QFileInfo(files.at(0)).size();
    QVERIFY(firstSize > AppLogger::MaxFileSize);
    const qint64 lastRecordSize = QJsonDocument(first.last()).toJson(QJsonDocument::Indented).size();
    QVERIFY(firstSize - lastRecordSize <= AppLogger::MaxFileSize);

    // An independent parser sees the same: every document has both members,
    // and the numbered lines run on from the first file into the second.
    QStringList numbered;
    for (const QString &path : files) {
        int exitCode = 0;
        const QByteArray valid = runJq({QStringLiteral("-s"),
                                        QStringLiteral("map(has(\"message\") and (.message|type==\"string\") "
                                                       "and (.timestamp|type==\"number\")) | all")},
                                       path, &exitCode);
        QCOMPARE(exitCode, 0);
        QCOMPARE(valid.trimmed(), QByteArray("true"));
        const QByteArray messages = runJq({QStringLiteral("-s"), QStringLiteral("-r"),
                                           QStringLiteral(".[].message | capture(\"line (?<n>[0-9]{5})\") | .n")},
                                          path, &exitCode);
        QCOMPARE(exitCode, 0);
        numbered += QString::fromLatin1(messages).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QCOMPARE(numbered.size(), lines);
    for (int i = 0; i < lines; ++i)
        QCOMPARE(numbered.at(i).toInt(), i);

    // Our own parser agrees: every record of both files holds exactly a text
    // "message" and a numeric "timestamp", and the second file's first record
    // is the line after the first file's last.
    static const QRegularExpression number(QStringLiteral("line (\\d{5})"));
    QList<int> firstAndLast;
    int parsed = 0;
    for (const QString &path : files) {
        QString reason;
        const QList<QJsonObject> records = readLogFile(path, &reason);
        QVERIFY2(!records.isEmpty(), qPrintable(reason));
        for (const QJsonObject &record : records) {
            QCOMPARE(record.keys(), (QStringList{QStringLiteral("message"), QStringLiteral("timestamp")}));
            QVERIFY(record.value(QStringLiteral("message")).isString());
            QVERIFY(record.value(QStringLiteral("timestamp")).isDouble());
        }
        parsed += int(records.size());
        for (const QJsonObject &record : {records.first(), records.last()})
            firstAndLast.append(number.match(record.value(QStringLiteral("message")).toString()).captured(1).toInt());
    }
    QCOMPARE(parsed, lines);
    QCOMPARE(firstAndLast.size(), 4);
    QCOMPARE(firstAndLast.at(0), 0);
    QCOMPARE(firstAndLast.at(2), firstAndLast.at(1) + 1);
    QCOMPARE(firstAndLast.at(3), lines - 1);

    // The record form: the pattern with its CR LF, then the serial number.
    const QString message = first.first().value(QStringLiteral("message")).toString();
    static const QRegularExpression form(QStringLiteral(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d\] \[tst_applogfiles\.cpp:\d+\] )"
        R"(\[info:\d+:[^\]]*rotatesPastSizeIntoJsonSequences[^\]]*\] line 00000 \.+ "q" \\ )" "\u00fc" R"(\r\n \[VX-0042\]$)"));
    QVERIFY2(form.match(message).hasMatch(), qPrintable(message));
    const double timestamp = first.first().value(QStringLiteral("timestamp")).toDouble();
    // Taken when the record was written: between the first line's logging
    // and now, however long this slow test took.
    QVERIFY(timestamp >= double(before));
    QVERIFY(timestamp <= double(QDateTime::currentMSecsSinceEpoch()));
}

void TestAppLogFiles::startUpWithOldFiles_data()
{
    QTest::addColumn<QList<qint64>>("sizes");       // old files, oldest first
    QTest::addColumn<int>("deleted");               // oldest files removed at start
    QTest::addColumn<int>("queued");                // files handed to the uploader
    QTest::addColumn<bool>("newestReused");
    QTest::addColumn<QString>("line");

    QTest::newRow("none") << QList<qint64>{} << 0 << 0 << false << QStringLiteral("No log file created yet");
    QTest::newRow("newest one byte short") << QList<qint64>{262143} << 0 << 0 << true
                                           << QStringLiteral("Re-use the latest log file ");
    QTest::newRow("newest exactly full") << QList<qint64>{262144} << 0 << 1 << false
                                         << QStringLiteral("Upload the latest log file ");
    QTest::newRow("two, newest small") << QList<qint64>{10, 20} << 0 << 1 << true
                                       << QStringLiteral("Re-use the latest log file ");
    QList<qint64> thirty(30, 100);
    QTest::newRow("thirty") << thirty << 13 << 16 << true << QStringLiteral("Re-use the latest log file ");
    thirty.last() = 300000;
    QTest::newRow("thirty, newest full") << thirty << 13 << 17 << false
                                         << QStringLiteral("Upload the latest log file ");
}

void TestAppLogFiles::startUpWithOldFiles()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, deleted);
    QFETCH(int, queued);
    QFETCH(bool, newestReused);
    QFETCH(QString, line);

    QDir().mkpath(m_logDir);
    QStringList paths;
    for (int i = 0; i < sizes.size(); ++i) {
        paths.append(m_logDir + QString::number(1700000000000LL + i));
        writeFile(paths.last(), sizes.at(i));
    }

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    auto logger = makeLogger();
    // Nothing else is written yet: the start-up lines stay out of the files
    // until the callback is in place.
    QCOMPARE(logFilePaths(m_logDir), paths.mid(deleted));
    QCOMPARE(logger->uploader()->pendingCount(), queued);
    QCOMPARE(logger->currentFileName(), newestReused ? paths.last() : QString());
    QTRY_VERIFY(anyStartsWith(m_capture->texts(), line));

    if (newestReused) {
        SPDLOG_INFO("appended");
        QTRY_VERIFY(QFileInfo(paths.last()).size() > sizes.last());
        QFile file(paths.last());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith(QByteArray(sizes.last(), 'x')));
    } else {
        SPDLOG_INFO("first record");
        QTRY_VERIFY(!logger->currentFileName().isEmpty());
        const qint64 name = QFileInfo(logger->currentFileName()).fileName().toLongLong();
        QVERIFY(name >= before && name <= QDateTime::currentMSecsSinceEpoch());
    }
}

void TestAppLogFiles::oldFileThatCannotBeOpenedIsSetAside_data()
{
    QTest::addColumn<QString>("kind");

    // A link is never followed: opening it fails even for root.
    QTest::newRow("a link to a file elsewhere") << QStringLiteral("link");
    // Root opens any file.
    if (geteuid() != 0) {
        QTest::newRow("no permissions") << QStringLiteral("mode 000");
        QTest::newRow("read-only") << QStringLiteral("mode 444");
    }
}

// The newest of two old files cannot be opened: it is moved aside, under a
// name that says so, instead of being deleted or written through; the file
// before it is used, and the next start leaves the set-aside file alone.
void TestAppLogFiles::oldFileThatCannotBeOpenedIsSetAside()
{
    QFETCH(QString, kind);

    QDir().mkpath(m_logDir);
    const QString usable = m_logDir + QStringLiteral("1700000000000");
    const QString bad = m_logDir + QStringLiteral("1700000000001");
    writeFile(usable, 10);
    const QString outside = m_dataHome.filePath(QStringLiteral("system-file"));
    QFile::remove(outside);
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a log\n");
    }
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(outside, bad));
    } else {
        writeFile(bad, 20);
        QVERIFY(QFile::setPermissions(bad, kind == QLatin1String("mode 444") ? QFileDevice::ReadOwner
                                                                            : QFileDevice::Permissions()));
    }
    const auto setAside = [this] {
        return QDir(m_logDir).entryList({QStringLiteral("1700000000001.*.damaged")},
                                        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };

    auto logger = makeLogger();
    QCOMPARE(logger->currentFileName(), usable);
    QTRY_VERIFY(anyStartsWith(m_capture->texts(), QStringLiteral("Failed to open log file ") + bad));
    QVERIFY(!QDir(m_logDir).entryList(QDir::AllEntries | QDir::System).contains(QFileInfo(bad).fileName()));
    const QStringList kept = setAside();
    QCOMPARE(kept.size(), 1);
    const QFileInfo keptInfo(m_logDir + kept.first());
    if (kind == QLatin1String("link"))
        QCOMPARE(keptInfo.symLinkTarget(), outside);
    else
        QCOMPARE(keptInfo.size(), 20);

    SPDLOG_INFO("appended");
    QTRY_VERIFY(QFileInfo(usable).size() > 10);
    QFile file(outside);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("not a log\n"));

    // The next start neither opens nor moves the set-aside file again.
    LoggerInitializer::setLogCallback({});
    m_appLogger.reset();
    m_capture->clear();
    logger = makeLogger();
    QCOMPARE(setAside(), kept);
    QCOMPARE(logger->currentFileName(), usable);
    for (const std::string &text : m_capture->texts())
        QVERIFY2(!QString::fromStdString(text).contains(kept.first()), text.c_str());

    QFile::setPermissions(m_logDir + kept.first(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestAppLogFiles::logFolderThatIsNotTheUsersIsSetAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged"); // what the error line says it was

    QTest::newRow("a link to another folder") << QStringLiteral("link") << QStringLiteral("a link");
    QTest::newRow("a link to nothing") << QStringLiteral("dangling") << QStringLiteral("a link");
    QTest::newRow("a file in its place") << QStringLiteral("file") << QStringLiteral("not a folder");
    // Only root can give a folder to another user.
    if (geteuid() == 0)
        QTest::newRow("another user's folder") << QStringLiteral("foreign") << QStringLiteral("another user's folder");
}

// Twenty files that look like old log files in a folder that is not the
// user's own log folder: none of them is read, queued for upload or deleted.
// What stood at logs/ is set aside as it was (a link as the link itself), and
// the log goes on in a new folder.
void TestAppLogFiles::logFolderThatIsNotTheUsersIsSetAside()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);

    const QString folder = QDir::cleanPath(m_logDir);
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    const QString elsewhere = m_dataHome.filePath(QStringLiteral("elsewhere"));
    QDir(elsewhere).removeRecursively();
    QVERIFY(QDir().mkpath(elsewhere));
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << QString::number(1700000000000LL + i);
        writeFile(elsewhere + QLatin1Char('/') + names.last(), 100 + i);
    }
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, folder));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(m_dataHome.filePath(QStringLiteral("nothing")), folder));
    } else if (kind == QLatin1String("file")) {
        writeFile(folder, 300);
    } else {
        QVERIFY(QDir().rename(elsewhere, folder));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }
    const QDir dataFolder = QFileInfo(folder).dir();
    const auto setAside = [&dataFolder] {
        return dataFolder.entryList({QStringLiteral("logs.*.damaged")},
                                    QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };
    // Nothing of this row is left for the next: no set-aside copy, and no
    // link at logs/ that the next row's clean-up would follow.
    const auto removeEntry = [](const QString &path) {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    };
    const auto cleanUp = qScopeGuard([&] {
        for (const QString &name : setAside())
            removeEntry(dataFolder.filePath(name));
        if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
            QFile::remove(folder);
    });

    auto logger = makeLogger();
    QTRY_VERIFY(anyStartsWith(m_capture->texts(), QStringLiteral("Log folder %1 was %2: kept as ").arg(folder, logged)));
    QCOMPARE(logger->uploader()->pendingCount(), 0);
    QVERIFY(logger->currentFileName().isEmpty());
    const QFileInfo made(folder);
    QVERIFY(made.isDir() && !made.isSymLink());

    // Set aside as it was: the link still points where it did, the foreign
    // folder still holds its files.
    const QStringList kept = setAside();
    QCOMPARE(kept.size(), 1);
    const QFileInfo keptInfo(made.dir().filePath(kept.first()));
    if (kind == QLatin1String("link"))
        QCOMPARE(keptInfo.symLinkTarget(), elsewhere);
    else if (kind == QLatin1String("file"))
        QCOMPARE(keptInfo.size(), 300);
    const QString holding = kind == QLatin1String("foreign") ? keptInfo.filePath() : elsewhere;
    if (kind != QLatin1String("file") && kind != QLatin1String("dangling")) {
        QCOMPARE(QDir(holding).entryList(QDir::Files, QDir::Name), names);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(QFileInfo(holding + QLatin1Char('/') + names.at(i)).size(), 100 + i);
    }

    // The log goes on in the new folder.
    SPDLOG_INFO("kept");
    QTRY_COMPARE(recordCount(), 1);
    QVERIFY(logger->currentFileName().startsWith(m_logDir));
    if (kind != QLatin1String("file") && kind != QLatin1String("dangling"))
        QCOMPARE(QDir(holding).entryList(QDir::Files, QDir::Name), names);
}

// The folder checked at start-up is replaced by a link while the app runs:
// the next log file is not made through it.
void TestAppLogFiles::logFolderMadeALinkWhileRunningIsNotWrittenThrough()
{
    auto logger = makeLogger();
    SPDLOG_INFO("before");
    QTRY_VERIFY(!logger->currentFileName().isEmpty());
    logger->triggerAutoUpload();
    QTRY_VERIFY(logger->currentFileName().isEmpty());

    const LogFolderSwappedForLink swap(m_logDir);
    QVERIFY(swap.swapped);

    SPDLOG_INFO("not written through the link");
    QTRY_VERIFY(anyStartsWith(m_capture->texts(),
                              QStringLiteral("Could not create log file in %1: it is a link").arg(m_logDir)));
    QVERIFY(logger->currentFileName().isEmpty());
    QCOMPARE(QDir(swap.elsewhere).entryList(QDir::Files), QStringList());
}

void TestAppLogFiles::autoUploadTimerFinishesTheCurrentFile()
{
    auto logger = makeLogger(true);
    auto *timer = logger->findChild<QTimer *>(QStringLiteral("autoUploadTimer"));
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), AppLogger::FirstAutoUploadMs);

    SPDLOG_INFO("before the timer");
    QTRY_VERIFY(!logger->currentFileName().isEmpty());
    const QString written = logger->currentFileName();

    timer->start(0);   // the 10 s have passed
    QTRY_COMPARE(logger->uploader()->pendingFileNames(), QStringList{written});
    QVERIFY(logger->currentFileName().isEmpty());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), AppLogger::AutoUploadIntervalMs);

    // With no current file the timer only restarts.
    timer->start(0);
    QTRY_COMPARE(timer->interval(), AppLogger::AutoUploadIntervalMs);
    QCOMPARE(logger->uploader()->pendingCount(), 1);

    // Suspending finishes the current file at once; becoming active arms 60 s.
    SPDLOG_INFO("after the timer");
    QTRY_VERIFY(!logger->currentFileName().isEmpty());
    logger->triggerAutoUpload();
    QTRY_COMPARE(logger->uploader()->pendingCount(), 2);
    timer->stop();
    logger->armAutoUpload();
    QCOMPARE(timer->interval(), AppLogger::AutoUploadIntervalMs);
    QVERIFY(timer->isActive());
}

void TestAppLogFiles::failedFileCreationDropsRecordsUntilItWorks()
{
    auto logger = makeLogger();
    // A directory where the log directory should be makes every file fail.
    QDir(m_logDir).removeRecursively();
    QFile blocker(m_logDir.chopped(1));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    SPDLOG_INFO("dropped");
    // The line names the folder that failed.
    const std::string failure = "Could not create log file in " + m_logDir.toStdString() + ": ";
    const auto isFailure = [&](const std::string &text) { return text.rfind(failure, 0) == 0; };
    QTRY_VERIFY(anyStartsWith(m_capture->texts(), QString::fromStdString(failure)));
    QVERIFY(logger->currentFileName().isEmpty());
    // The error line itself never came back to the files to fail again.
    QTest::qWait(200);
    const auto texts = m_capture->texts();
    const auto failures = std::count_if(texts.begin(), texts.end(), isFailure);
    QCOMPARE(failures, 1);

    QVERIFY(QFile::remove(m_logDir.chopped(1)));
    QVERIFY(QDir().mkpath(m_logDir));
    SPDLOG_INFO("kept");
    QTRY_COMPARE(recordCount(), 1);
    QString reason;
    const auto records = readLogFile(logFilePaths(m_logDir).value(0), &reason);
    QVERIFY(records.value(0).value(QStringLiteral("message")).toString().contains(QLatin1String("kept")));
}

// A full disk, played by a file-size limit that the current file has
// reached: every write fails. The failure is reported once, where it can
// still be read, and writing resumes when there is room again.
void TestAppLogFiles::failedWriteIsReportedOnce()
{
    crashdumpInit();
    auto logger = makeLogger();
    SPDLOG_INFO("written");
    QTRY_VERIFY(!logger->currentFileName().isEmpty());
    drainLogQueue(AppLogger::logCallback(m_appLogger));
    const QString current = logger->currentFileName();
    const qint64 size = QFileInfo(current).size();
    QVERIFY(size > 0);

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit full = previous;
    full.rlim_cur = rlim_t(size);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
    SPDLOG_INFO("first lost record");
    SPDLOG_INFO("second lost record");
    drainLogQueue(AppLogger::logCallback(m_appLogger));
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &previous), 0);

    const QByteArray ring = crashdumpSnapshot();
    const QByteArray line = "Failed to write log file " + current.toUtf8() + ": ";
    QCOMPARE(ring.count(line), 1);
    QVERIFY(ring.contains("[error]"));
    QCOMPARE(QFileInfo(current).size(), size);

    SPDLOG_INFO("room again");
    QTRY_VERIFY(QFileInfo(current).size() > size);
}

void TestAppLogFiles::applicationStateSteersUploadAndWatchdog()
{
    auto logger = makeLogger();
    auto *timer = logger->findChild<QTimer *>(QStringLiteral("autoUploadTimer"));
    QVERIFY(timer);
    Status status;
    AppScreenSaver screenSaver(std::make_unique<RecordingKeepAwake>());
    App app(screenSaver);
    IdleScanner scanner;
    IdleChannel channel;
    vaxon::Ring ring(app, scanner, channel);
    vaxon::Watchdog watchdog;
    Brain brain(status, ring, app, watchdog);
    QCOMPARE(Brain::instance(), &brain);

    // Active arms the 60 s upload and drops the watchdog's callback, once.
    timer->stop();
    watchdog.arm(std::chrono::milliseconds(60000), [] {});
    brain.onApplicationStateChanged(Qt::ApplicationActive);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), AppLogger::AutoUploadIntervalMs);
    QVERIFY(!watchdog.isArmed());
    timer->stop();
    watchdog.arm(std::chrono::milliseconds(60000), [] {});
    brain.onApplicationStateChanged(Qt::ApplicationActive);
    QVERIFY(!timer->isActive());
    QVERIFY(watchdog.isArmed());

    // Suspended finishes the current file at once.
    SPDLOG_INFO("before suspending");
    QTRY_VERIFY(!logger->currentFileName().isEmpty());
    brain.onApplicationStateChanged(Qt::ApplicationSuspended);
    QCOMPARE(timer->interval(), 0);
    QTRY_COMPARE(logger->uploader()->pendingCount(), 1);

    // After another state, Active acts again.
    brain.onApplicationStateChanged(Qt::ApplicationInactive);
    timer->stop();
    brain.onApplicationStateChanged(Qt::ApplicationActive);
    QVERIFY(timer->isActive());
    QVERIFY(!watchdog.isArmed());
}

// Runs last: once stopped, the callbacks drop messages for the rest of the process.
void TestAppLogFiles::callbackDropsMessagesWhenTheLoggerIsGoneOrStopped()
{
    auto logger = makeLogger();
    SPDLOG_INFO("written");
    QTRY_COMPARE(recordCount(), 1);

    // A callback whose logger is gone drops messages without harm.
    auto callback = AppLogger::logCallback(logger);
    LoggerInitializer::setLogCallback({});
    m_appLogger.reset();
    logger.reset();
    SPDLOG_INFO("no logger");
    drainLogQueue(callback);
    QCOMPARE(recordCount(), 1);

    // After the event loop has ended nothing more is written.
    logger = makeLogger();
    SPDLOG_INFO("written again");
    QTRY_COMPARE(recordCount(), 2);

    // Stopping waits for a message that is being written at that moment, so
    // that the logging thread does not end up destroying the logger.
    std::shared_ptr<HeldAppLogger> inFlight;
    {
        // Its start-up lines stay out of the files counted here.
        LogRecursionGuard quiet;
        inFlight = std::make_shared<HeldAppLogger>(std::make_shared<TestAccountStore>(QStringLiteral("http://127.0.0.1:9")));
    }
    inFlight->findChild<QTimer *>(QStringLiteral("autoUploadTimer"))->stop();
    const auto deliver = AppLogger::logCallback(inFlight);
    std::thread writer([&deliver] {
        deliver(spdlog::details::log_msg(spdlog::source_loc{}, "test", spdlog::level::info, "in flight"));
    });
    QTRY_VERIFY(inFlight->entered.load());
    std::atomic<bool> stopped{false};
    std::thread stopper([&stopped] {
        AppLogger::stopAcceptingMessages();
        stopped = true;
    });
    QTest::qWait(100);
    const bool stoppedWhileWriting = stopped.load();
    inFlight->release.release();
    writer.join();
    stopper.join();
    QVERIFY(!stoppedWhileWriting);
    QVERIFY(stopped.load());
    QCOMPARE(inFlight.use_count(), 1);
    SPDLOG_INFO("after the event loop");
    drainLogQueue(AppLogger::logCallback(logger));
    QCOMPARE(recordCount(), 2);
}

QTEST_GUILESS_MAIN(TestAppLogFiles)
#include "tst_applogfiles.moc"
