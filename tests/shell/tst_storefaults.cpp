// Every file the program keeps, damaged in each way a user's disk can damage
// it: the real process (processMain with the try-it world, as scripts/run
// starts it) reaches its first page, names the file in one error, pairs the
// virtual ring, and keeps the damaged bytes beside a fresh store instead of
// deleting them. Each case is a process of its own, since the stores are
// process-wide singletons.

#include "appcore.h"
#include "webservice/asyncreply.h"
#include "applogger.h"
#include "logging.h"
#include "pendingloguploader.h"
#include "services/localwebservices.h"
#include "services/logservice.h"
#include "appmain.h"
#include "bluetooth/pairing.h"
#include "controllers/ringdiscoverymodel.h"
#include "controllers/ringpaircontroller.h"
#include "ring.h"
#include "app.h"
#include "childprogram.h"
#include "constants.h"
#include "controllers/bundleupdatecontroller.h"
#include "crashdumpsink.h"
#include "devices/virtualdevice.h"
#include "models/tutorialindex.h"
#include "persistentappstatestorage.h"
#include "processmain.h"
#include "ringconnector.h"
#include "settings.h"
#include "status.h"
#include "supportchatcontroller.h"
#include "tryit/tryitworld.h"
#include "virtualringpairing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>
#include <linux/capability.h>

namespace {

constexpr const char *ChildVariable = "VAXON_STOREFAULT_CHILD";
constexpr const char *ReportVariable = "VAXON_STOREFAULT_REPORT";
// Set: the child also updates the paired ring from the local release service.
constexpr const char *UpdateVariable = "VAXON_STOREFAULT_UPDATE";
// Set: the child makes changes that wait for the settings file, and runs
// until a signal ends it.
constexpr const char *AwaitSignalVariable = "VAXON_STOREFAULT_AWAIT_SIGNAL";
// Set (with AwaitSignalVariable): a log upload is in flight when the signal
// comes, to a log service that never answers, and the uploader's thread ends
// late, as on a busy machine.
constexpr const char *UploadAtQuitVariable = "VAXON_STOREFAULT_UPLOAD_AT_QUIT";
// What the waiting child stores: the size of a firmware image, under a key
// of its own.
constexpr const char *WaitingKey = "storefaults.firmwareImage";
constexpr int WaitingSize = 131 * 1024;
// "first": a run that a second one follows (the user goes through the
// language and licence pages, as onboarding has them); "1": the second run,
// on what the first left, the ring paired.
constexpr const char *AgainVariable = "VAXON_STOREFAULT_AGAIN";
// The rows to run: a pattern on their tags (all when unset).
constexpr const char *RowsVariable = "VAXON_STOREFAULT_ROWS";
// A file of junk that the child renames over the settings file once the
// pairing is stored.
constexpr const char *JunkVariable = "VAXON_STOREFAULT_JUNK";
// Set: the child makes a change the settings file refuses at start, then
// follows the test's commands (see followCommands).
constexpr const char *CommandsVariable = "VAXON_STOREFAULT_COMMANDS";
// How long a run of the program that pairs the ring (and updates it) may
// take: its own bounded waits one after the other (the first page, the ring
// in the list, the pairing, the update's check, the update) and a minute to
// start and end. A busy machine makes a run slower, never wrong: the run is
// waited for that long.
constexpr int ProgramRunLimitMs = 30000 + 30000 + 60000 + 90000 + 300000 + 60000;

// ---- The child: the program itself, driven once its window is up. ----

void report(const QString &line)
{
    QFile file(qEnvironmentVariable(ReportVariable));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

QString topPageName(QQmlApplicationEngine &engine)
{
    auto *stack = engine.rootObjects().constFirst()->property("stackView").value<QQuickItem *>();
    auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    return page ? page->objectName() : QString();
}

// The update page's controller, as the page drives it: the check offers the
// try-it service's newer firmware, and the update runs to its end.
void updateTheRing(QQmlApplicationEngine &engine)
{
    using Flow = BundleUpdateController::FlowState;
    auto *controller =
        engine.rootContext()->contextProperty(QStringLiteral("bundleUpdateController")).value<BundleUpdateController *>();
    if (!controller)
        return;
    const auto reaches = [controller](Flow state, int ms) {
        return QTest::qWaitFor([&] { return controller->flowState() == state; }, ms);
    };
    controller->enterFirmwareUpdateCheck();
    if (!reaches(Flow::TimeToUpdate, 90000)) {
        report(QStringLiteral("update-check-ended %1").arg(int(controller->flowState())));
        return;
    }
    report(QStringLiteral("update-offered"));
    controller->startUpdateClick();
    if (reaches(Flow::UpdateSuccess, 300000))
        report(QStringLiteral("updated"));
    else
        report(QStringLiteral("update-ended %1").arg(int(controller->flowState())));
    controller->finishFirmwareUpdateCheck();
}

// On a nearly full disk, a firmware image the settings file has no room
// for, and the user's opt-out of marketing mail, which fits. The program
// runs on until it is ended; room comes back as its event loop ends, so
// that only the exit's clean-up can store the image.
void makeChangesThatWait()
{
    const auto store = PersistentAppStateStorage::instance();
    QSqlQuery pragma(store->database);
    if (!pragma.exec(QStringLiteral("PRAGMA page_count")) || !pragma.next())
        return;
    const int pages = pragma.value(0).toInt();
    pragma.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    pragma.finish();
    store->saveSettings(QString::fromLatin1(WaitingKey), QByteArray(WaitingSize, 'i'));
    Settings::instance()->setMarketingCommunicationAllowed(false);
    report(QStringLiteral("waiting %1").arg(store->unsavedCount()));
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [store] {
        report(QStringLiteral("waiting-at-quit %1").arg(store->unsavedCount()));
        // What the program logged up to its quit (which signal it received).
        QFile log(qEnvironmentVariable(ReportVariable) + QStringLiteral(".log"));
        if (log.open(QIODevice::WriteOnly))
            log.write(crashdumpSnapshot());
        QSqlQuery room(store->database);
        room.exec(QStringLiteral("PRAGMA max_page_count = 1000000"));
    });
}

// The uploader thread's last steps (the destructors of its thread-local
// data) wait for this gate, which opens once the program's clean-up has
// ended: so late, as on a busy machine, that the program's exit could run
// first.
QSemaphore lateThreadEndGate;
struct LateThreadEnd
{
    ~LateThreadEnd() { lateThreadEndGate.acquire(); }
};
// Set when the uploader thread's network manager is destroyed.
std::atomic<bool> uploaderManagerGone{false};

// The log service stops answering, a log file is handed over, and the child
// reports "uploading" once the upload of it has reached the service: the
// quit comes with the upload in flight. The uploader's thread ends late.
void uploadAtQuit(AppCore &core, vaxon::sim::TryItWorld &world)
{
    world.services().injectFault(
        {vaxon::sim::ServiceFault::Silence, QString::fromLatin1(vaxon::sim::LogService::UploadPath), 0, 0, -1, {}});
    const auto logger = core.logger();
    QMetaObject::invokeMethod(
        logger->uploader(),
        [] {
            // Made after the thread's manager, so destroyed before it.
            thread_local LateThreadEnd lateEnd;
            QObject::connect(createNetworkAccessManager().get(), &QObject::destroyed, [] { uploaderManagerGone = true; });
        },
        Qt::BlockingQueuedConnection);
    SPDLOG_INFO("a line for the log file that is handed over");
    logger->triggerAutoUpload();
    const auto uploading = [&world] {
        return !world.services().requestsTo(QString::fromLatin1(vaxon::sim::LogService::UploadPath)).isEmpty();
    };
    if (QTest::qWaitFor(uploading, 60000))
        report(QStringLiteral("uploading"));
}

// Every setting is in the file (the pairing stored them); then a file of
// junk is renamed over it, as a sync tool or a restore might, and the user
// changes a setting.
void replaceTheSettingsFile(const QString &junk)
{
    const auto store = PersistentAppStateStorage::instance();
    QStringList held;
    QSqlQuery keys(store->database);
    if (keys.exec(QStringLiteral("SELECT id FROM settings ORDER BY id"))) {
        while (keys.next())
            held << keys.value(0).toString();
    }
    keys.finish();
    report(QStringLiteral("held ") + held.join(QLatin1Char(' ')));
    if (::rename(QFile::encodeName(junk).constData(), QFile::encodeName(store->filePath()).constData()) == 0)
        report(QStringLiteral("replaced"));
    Settings::instance()->setMarketingCommunicationAllowed(false);
}

// What the program logged so far, added to "<report>.log": its log files
// may be where the test cannot read them.
void saveLog()
{
    QFile log(qEnvironmentVariable(ReportVariable) + QStringLiteral(".log"));
    if (log.open(QIODevice::Append))
        log.write(crashdumpSnapshot());
}

// A user's change (the opt-out of marketing mail) that the settings file
// refuses at start, then the test's commands, one a line in
// "<report>.commands": "change" makes another change, "quit" quits as the
// Quit action does.
void followCommands()
{
    const auto store = PersistentAppStateStorage::instance();
    Settings::instance()->setMarketingCommunicationAllowed(false);
    report(QStringLiteral("waiting %1").arg(store->unsavedCount()));
    saveLog();
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [store, done = qsizetype(0)]() mutable {
        QFile file(qEnvironmentVariable(ReportVariable) + QStringLiteral(".commands"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Whole lines only: the last one may still be on its way.
        QList<QByteArray> commands = file.readAll().split('\n');
        commands.removeLast();
        for (; done < commands.size(); ++done) {
            if (commands.at(done) == "change") {
                Settings::instance()->setLanguageOnboardingCompleted(true);
                report(QStringLiteral("changed %1").arg(store->unsavedCount()));
                saveLog();
            } else if (commands.at(done) == "quit") {
                QCoreApplication::quit();
            }
        }
    });
    poll->start(100);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, saveLog);
}

int runChild(int argc, char *argv[])
{
    // The world lives as long as the program keeps it, exactly as main() has
    // it: this function only looks at it.
    vaxon::sim::TryItWorld *world = nullptr;
    ProcessOptions options;
    options.beforeAppMain = [&world]() -> std::shared_ptr<void> {
        auto made = std::make_shared<vaxon::sim::TryItWorld>(false);
        made->ring()->setSetUp(true);
        world = made.get();
        return made;
    };
    options.appMain.showCriticalMessage = [](const QString &, const QString &text) { report("critical " + text); };
    if (qEnvironmentVariableIntValue(AwaitSignalVariable) == 1) {
        options.appMain.beforeEventLoop = [&world](QQmlApplicationEngine &engine, AppCore &core) {
            if (QTest::qWaitFor([&] { return !topPageName(engine).isEmpty(); }, 30000))
                report("first-page " + topPageName(engine));
            if (qEnvironmentVariableIntValue(UploadAtQuitVariable) == 1)
                uploadAtQuit(core, *world);
            makeChangesThatWait();
        };
        const int result = processMain(argc, argv, options);
        if (qEnvironmentVariableIntValue(UploadAtQuitVariable) == 1) {
            // What the program had torn down of the uploader's network work
            // by the end of its own clean-up.
            report(uploaderManagerGone ? QStringLiteral("uploads-ended") : QStringLiteral("uploads-still-alive"));
            lateThreadEndGate.release();
        }
        return result;
    }
    if (qEnvironmentVariableIntValue(CommandsVariable) == 1) {
        options.appMain.beforeEventLoop = [](QQmlApplicationEngine &engine, AppCore &) {
            if (QTest::qWaitFor([&] { return !topPageName(engine).isEmpty(); }, 30000))
                report("first-page " + topPageName(engine));
            followCommands();
        };
        return processMain(argc, argv, options);
    }
    options.appMain.beforeEventLoop = [&world](QQmlApplicationEngine &engine, AppCore &core) {
        const auto exit = qScopeGuard([] {
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        });
        // Every notice the window is asked to show, before anything runs the
        // event loop that delivers one.
        auto *status = engine.rootContext()->contextProperty(QStringLiteral("status")).value<Status *>();
        if (status) {
            QObject::connect(status, &Status::displayNotification, status, [](const QString &title, const QString &text) {
                report(QStringLiteral("notice %1 | %2").arg(title, text));
            });
        }
        if (QTest::qWaitFor([&] { return !topPageName(engine).isEmpty(); }, 30000))
            report("first-page " + topPageName(engine));
        // What start-up logged, before the pairing's lines can crowd it out.
        QFile log(qEnvironmentVariable(ReportVariable) + QStringLiteral(".log"));
        if (log.open(QIODevice::WriteOnly))
            log.write(crashdumpSnapshot());
        log.close();

        if (qgetenv(AgainVariable) == "first") {
            if (auto *settings = engine.rootContext()->contextProperty(QStringLiteral("settings")).value<Settings *>())
                settings->setLanguageOnboardingCompleted(true);
            core.app().setEulaAccepted(true);
        }
        if (qgetenv(AgainVariable) == "1") {
            // The ring the earlier run paired is there from the start, and
            // the start page gives way to the home page, not to a first
            // start's welcome.
            if (core.app().isPaired())
                report(QStringLiteral("paired"));
            if (QTest::qWaitFor([&] { return topPageName(engine) == QLatin1String("homePage"); }, 60000))
                report(QStringLiteral("home-page"));
            else
                report(QStringLiteral("no-home-page ") + topPageName(engine));
        } else {
            winrt_ble::setPinPrompt([&world] { return std::optional<QString>(world->ring()->pin()); });
            if (pairTheVirtualRing(core, *world))
                report(QStringLiteral("paired"));
            winrt_ble::setPinPrompt({});
        }
        if (const QString junk = qEnvironmentVariable(JunkVariable); !junk.isEmpty())
            replaceTheSettingsFile(junk);

        if (qEnvironmentVariableIntValue(UpdateVariable) == 1)
            updateTheRing(engine);

        // The support pages' stores, made as the pages make them.
        SupportChatController chat;
        if (chat.sendMessage(QStringLiteral("hello")))
            report(QStringLiteral("chat-sent"));
        else
            report(QStringLiteral("chat-refused"));
        TutorialIndex index;
        if (!index.matchingTutorials(QRegularExpression(QStringLiteral("Bluetooth"))).isEmpty())
            report(QStringLiteral("tutorials-found"));
        // The notice dialog, as the window shows it, once what the stores
        // reported so far has reached it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (auto *notice = engine.rootObjects().constFirst()->property("notificationDialog").value<QObject *>())
            report(QStringLiteral("notice-dialog %1").arg(notice->property("text").toString()));
        if (log.open(QIODevice::Append))
            log.write(crashdumpSnapshot());
    };
    return processMain(argc, argv, options);
}

// ---- The table. ----

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// The child's run with the permission checks of an ordinary user: without
// these capabilities even root cannot read a mode-000 file or write into a
// read-only folder. (Tests run as root here.)
void dropFileCapabilities()
{
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

QString sqlite(const QString &path, const QString &statement)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, statement});
    shell.waitForFinished(30000);
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// A store file as the program leaves it after some use: its tables, with
// rows enough to span several pages. Returns the table whose root page the
// "rootpage" damage hits: the last table, one start-up does not read.
QString makePopulatedStore(const QString &name, const QString &path)
{
    const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8) ");
    if (name == QLatin1String("appstate_v2.db")) {
        sqlite(path, QStringLiteral("CREATE TABLE settings (id TEXT, contents BLOB, PRIMARY KEY(id));"
                                    "CREATE TABLE recent_searches (search_id INTEGER, search_text TEXT,"
                                    " PRIMARY KEY(search_id AUTOINCREMENT));")
                         + rows + QStringLiteral("INSERT INTO settings SELECT 'filler.' || i, randomblob(1500) FROM n;")
                         + rows + QStringLiteral("INSERT INTO recent_searches (search_text) SELECT 'pairing ' || i FROM n;"));
        return QStringLiteral("recent_searches");
    }
    if (name == QLatin1String("ringlogs.db")) {
        // Eight failure reports waiting in the queue.
        sqlite(path, QStringLiteral("CREATE TABLE serialized_ring_logs (id INTEGER, created_at INTEGER, metadata BLOB,"
                                    " PRIMARY KEY(id AUTOINCREMENT));"
                                    "CREATE TABLE failure_db (issue_id INTEGER, when_ts INTEGER, description TEXT,"
                                    " log_detail BLOB, ring_log BLOB, kv_map BLOB, PRIMARY KEY(issue_id AUTOINCREMENT));")
                         + rows
                         + QStringLiteral("INSERT INTO failure_db (when_ts, description, log_detail, ring_log, kv_map)"
                                          " SELECT 1700000000 + i, 'report', randomblob(1500), x'', x'00000000' FROM n;"));
        return QStringLiteral("failure_db");
    }
    if (name == QLatin1String("firmware_cache.db")) {
        sqlite(path, Constants::FirmwareImagesTableStatement + Constants::FirmwareMetadataTableStatement
                         + QStringLiteral(";") + rows
                         + QStringLiteral("INSERT INTO firmware_images (image_id, image_type, downloaded_at, contents)"
                                          " SELECT i, 1, 1700000000, randomblob(1500) FROM n;")
                         + rows
                         + QStringLiteral("INSERT INTO firmware_metadata SELECT '9:0.0.' || i, 1700000000,"
                                          " randomblob(600) FROM n;"));
        return QStringLiteral("firmware_metadata");
    }
    sqlite(path, QStringLiteral("CREATE TABLE support_chats (id INTEGER, sent_at INTEGER, contents TEXT,"
                                " message_type INTEGER, PRIMARY KEY(id AUTOINCREMENT));")
                     + rows
                     + QStringLiteral("INSERT INTO support_chats (sent_at, contents, message_type)"
                                      " SELECT 1700000000 + i, hex(randomblob(700)), 0 FROM n;"));
    return QStringLiteral("support_chats");
}

// Damages a page of a good store file in place: "firstpage" changes the
// first byte of the first table page (the page's kind), "rootpage" the same
// byte of the table's root page, "pages" overwrites pages 2 and 3.
bool damagePages(const QString &path, const QString &form, const QString &table)
{
    const qint64 pageSize = sqlite(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    const qint64 root = sqlite(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='%1'").arg(table))
                            .toLongLong();
    if (pageSize <= 0 || root < 2 || QFileInfo(path).size() < 4 * pageSize)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    if (form == QLatin1String("pages"))
        return file.seek(pageSize) && file.write(randomBytes(int(2 * pageSize))) == 2 * pageSize;
    const qint64 offset = form == QLatin1String("firstpage") ? pageSize : (root - 1) * pageSize;
    char kind = 0;
    if (!file.seek(offset) || !file.getChar(&kind) || !file.seek(offset))
        return false;
    return file.putChar(char(~kind));
}

// The child's environment, with this test's report.
QProcessEnvironment childEnvironment(const QTemporaryDir &home, const QString &reportPath)
{
    QProcessEnvironment env = childProgramEnvironment(home);
    env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    env.insert(QString::fromLatin1(ReportVariable), reportPath);
    return env;
}

QStringList reportedLines(const QString &reportPath)
{
    QFile file(reportPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The signals the process ignores, as the kernel shows them.
QList<int> ignoredSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("SigIgn:"))
            continue;
        const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
        QList<int> ignored;
        for (int signal = 1; signal <= 64; ++signal) {
            if (mask & (quint64(1) << (signal - 1)))
                ignored << signal;
        }
        return ignored;
    }
    return {};
}

// Every file below a folder whose contents equal the bytes.
QStringList filesHolding(const QString &folder, const QByteArray &bytes)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            found << file.fileName();
    }
    return found;
}

} // namespace

class TestStoreFaults : public QObject
{
    Q_OBJECT

private slots:
    void damagedFileStillStartsAndPairs_data();
    void damagedFileStillStartsAndPairs();
    void endedBySignalStoresWhatWaits_data();
    void endedBySignalStoresWhatWaits();
    void refusedAtStartStoredOnceTaken_data();
    void refusedAtStartStoredOnceTaken();
};

void TestStoreFaults::damagedFileStillStartsAndPairs_data()
{
    // file: its folder ("data", "cache", or "record" for a row of the
    // settings store), then its name;
    // form: random (4 KiB of random bytes), empty, unreadable (mode 000),
    // folder (a folder in its place), readonly (its folder read-only, no
    // file yet), badrecord (a good cache whose release records no reader
    // understands), or for a stored record junk/empty/wrongtype in a good
    // store;
    // named: what the error lines must name, one line each; none when the
    // form is no fault (SQLite takes an empty file as an empty database);
    // chat: whether the support chat can keep messages (a chat store that
    // cannot be used refuses them rather than losing them at the next start);
    // update: whether the run also updates the paired ring;
    // notice: the title of the one notice the user gets, if any: that the
    // data folder cannot keep what the program saves (a store of the user's
    // data that cannot be used), or that a paired device's stored record
    // does not read.
    //
    // A good store with a damaged page (firstpage, rootpage, pages: see
    // damagePages) is set aside like any other damaged file.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<bool>("chat");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("notice");

    struct Row
    {
        QString tag;
        QString file;
        QString form;
        QStringList named;
        bool chat = true;
        bool update = false;
        QString notice;
    };
    const QString cannotSave = QStringLiteral("Your changes cannot be saved");
    const QString lost = QStringLiteral("Some saved data was lost");
    QList<Row> rows;
    const struct
    {
        const char *file;
        const char *name;
        bool emptyIsFault;
    } files[] = {
        {"data/appstate_v2.db", "appstate_v2.db", false},
        {"data/ringlogs.db", "ringlogs.db", false},
        {"cache/Vaxon/firmware_cache.db", "firmware_cache.db", false},
        {"data/supportchat.db", "supportchat.db", false},
        {"data/tutorial_index.json", "tutorial_index.json", true},
        {"data/logs", "logs", true},
    };
    for (const auto &entry : files) {
        const QString name = QString::fromLatin1(entry.name);
        // A store of the user's data: the user is told what it cannot keep.
        const bool userStore = name.endsWith(QLatin1String(".db")) && name != QLatin1String("firmware_cache.db");
        for (const QString &form : {QStringLiteral("random"), QStringLiteral("empty"), QStringLiteral("unreadable")}) {
            const bool noFault = form == QLatin1String("empty") && !entry.emptyIsFault;
            const bool chatUnusable = name == QLatin1String("supportchat.db") && form == QLatin1String("unreadable");
            const bool update = name == QLatin1String("firmware_cache.db") && form == QLatin1String("random");
            const QString told = !userStore                          ? QString()
                                 : form == QLatin1String("unreadable") ? cannotSave
                                 : form == QLatin1String("random")     ? lost
                                                                       : QString();
            rows.append({name + QLatin1Char(' ') + form, QString::fromLatin1(entry.file), form,
                         noFault ? QStringList() : QStringList{name}, !chatUnusable, update, told});
        }
        if (name.endsWith(QLatin1String(".db"))) {
            // Every form damages a table's page, and the user is told of a
            // loss where a row could not be carried into the fresh file.
            // The first table page of the ring-log file is the ring logs'
            // root, and that table never held a row: nothing is lost.
            for (const QString &form : {QStringLiteral("firstpage"), QStringLiteral("rootpage"), QStringLiteral("pages")}) {
                const bool loses = userStore && !(name == QLatin1String("ringlogs.db") && form == QLatin1String("firstpage"));
                rows.append({name + QLatin1Char(' ') + form, QString::fromLatin1(entry.file), form, {name}, true, false,
                             loses ? lost : QString()});
            }
        }
    }
    rows.append({"appstate_v2.db folder", "data/appstate_v2.db", "folder", {"appstate_v2.db"}, true, false, cannotSave});
    rows.append({"firmware_cache.db folder", "cache/Vaxon/firmware_cache.db", "folder", {"firmware_cache.db"}});
    rows.append({"firmware_cache.db unreadable release records", "cache/Vaxon/firmware_cache.db", "badrecord", {},
                 true, true});
    // Every file of the data folder at once, and the firmware cache's folder.
    rows.append({"data folder read-only", "data/appstate_v2.db", "readonly",
                 {"appstate_v2.db", "ringlogs.db", "supportchat.db", "tutorial_index.json", "logs"}, false, false,
                 cannotSave});
    rows.append({"logs folder read-only", "data/logs/x", "readonly", {"logs"}});
    // After a run that paired the ring: the recent searches' root page
    // damaged (a table start-up never reads, and in which no search was
    // ever made: nothing is lost), or the data folder made read-only. The
    // next start opens on the home page with the ring.
    rows.append({"appstate_v2.db searches page after a run", "data/appstate_v2.db", "searchesafter",
                 {"appstate_v2.db"}});
    // After a run that paired the ring, chose the language and accepted the
    // licence: the settings file cut to half its pages, the settings' own
    // page among those left.
    rows.append({"settings file cut short", "data/appstate_v2.db", "cutafter", {"appstate_v2.db"}, true, false, lost});
    rows.append({"data folder read-only after a run", "data/appstate_v2.db", "readonlyafter",
                 {"appstate_v2.db", "ringlogs.db", "supportchat.db"}, false, false, cannotSave});
    // Replaced by junk while the program runs, once every setting is in it:
    // the junk is set aside and every setting written to a fresh file.
    // Nothing was lost, and every change is saved.
    rows.append({"appstate_v2.db replaced by junk while running", "data/appstate_v2.db", "junkwhilerunning",
                 {"appstate_v2.db"}});
    rows.append({"cache folder read-only", "cache/Vaxon/firmware_cache.db", "readonly", {"firmware_cache.db"}});
    rows.append({"cookie record junk", "record/user.cookiejar", "junk", {"user.cookiejar"}});
    rows.append({"cookie record empty", "record/user.cookiejar", "empty", {}});
    rows.append({"cookie record wrong type", "record/user.cookiejar", "wrongtype", {"user.cookiejar"}});
    rows.append({"account record junk", "record/user.vaxon_expiry_1", "junk", {"user.vaxon_expiry_1"}});
    rows.append({"account record empty", "record/user.vaxon_expiry_1", "empty", {}});
    rows.append({"account record wrong type", "record/user.vaxon_expiry_1", "wrongtype", {"user.vaxon_expiry_1"}});
    // The paired ring's record: one that does not read hides the ring.
    const QString unreadableDevice = QStringLiteral("Your paired device could not be loaded");
    rows.append({"ring record junk", "record/ring.state.cbor", "junk", {"ring.state.cbor"}, true, false, unreadableDevice});
    rows.append({"ring record wrong type", "record/ring.state.cbor", "wrongtype", {"ring.state.cbor"}, true, false,
                 unreadableDevice});
    rows.append({"ring record empty", "record/ring.state.cbor", "empty", {}});

    // CTest runs the table in pieces side by side: each piece names its rows
    // by a pattern on their tags.
    const QRegularExpression wanted(qEnvironmentVariable(RowsVariable, QStringLiteral(".")));
    QVERIFY2(wanted.isValid(), qPrintable(wanted.errorString()));
    int added = 0;
    for (const Row &row : std::as_const(rows)) {
        if (!wanted.match(row.tag).hasMatch())
            continue;
        QTest::newRow(qPrintable(row.tag)) << row.file << row.form << row.named << row.chat << row.update << row.notice;
        ++added;
    }
    // A pattern that names no row loses none: the entry for the rows no
    // piece names runs them.
    if (added == 0)
        QSKIP(qPrintable(QStringLiteral("no row matches ") + wanted.pattern()));
}

void TestStoreFaults::damagedFileStillStartsAndPairs()
{
    QFETCH(QString, file);
    QFETCH(QString, form);
    QFETCH(QStringList, named);
    QFETCH(bool, chat);
    QFETCH(bool, update);
    QFETCH(QString, notice);
    const bool pageDamage =
        form == QLatin1String("firstpage") || form == QLatin1String("rootpage") || form == QLatin1String("pages");
    const bool whileRunning = form == QLatin1String("junkwhilerunning");

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = home.filePath(QStringLiteral("data/Vaxon/Vaxon"));
    const QString cache = home.filePath(QStringLiteral("cache/Vaxon/Vaxon"));
    const QString folderKind = file.section(QLatin1Char('/'), 0, 0);
    const QString relative = file.section(QLatin1Char('/'), 1);
    const QString path = (folderKind == QLatin1String("cache") ? cache : data) + QLatin1Char('/') + relative;
    const QString parent = QFileInfo(path).absolutePath();
    QVERIFY(QDir().mkpath(parent));
    QVERIFY(QDir().mkpath(data));

    // The program on the home folder, as a child process with an ordinary
    // user's file permissions; again: AgainVariable's value, if any.
    const QString reportPath = home.filePath(QStringLiteral("report"));
    const auto startProgram = [&](QProcess &child, const char *again) {
        QProcessEnvironment env = childEnvironment(home, reportPath);
        if (update)
            env.insert(QString::fromLatin1(UpdateVariable), QStringLiteral("1"));
        if (again)
            env.insert(QString::fromLatin1(AgainVariable), QString::fromLatin1(again));
        if (whileRunning)
            env.insert(QString::fromLatin1(JunkVariable), home.filePath(QStringLiteral("junk")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setChildProcessModifier(dropFileCapabilities);
        child.start(QCoreApplication::applicationFilePath(), {});
    };
    const bool afterARun = form.endsWith(QLatin1String("after"));

    // The damage.
    QByteArray bytes;
    QStringList keysBefore;
    if (afterARun) {
        // A first run pairs the ring.
        QProcess first;
        startProgram(first, "first");
        QVERIFY2(first.waitForFinished(ProgramRunLimitMs), "the first run did not end");
        QFile firstReport(reportPath);
        QVERIFY(firstReport.open(QIODevice::ReadOnly));
        QVERIFY2(firstReport.readAll().contains("\npaired\n"), first.readAll().right(3000).constData());
        firstReport.remove();
        QFile::remove(reportPath + QStringLiteral(".log"));
        keysBefore = sqlite(path, QStringLiteral("SELECT id FROM settings ORDER BY id")).split(QLatin1Char('\n'));
        QVERIFY2(keysBefore.size() > 2, qPrintable(keysBefore.join(QLatin1Char(' '))));
        if (form == QLatin1String("searchesafter")) {
            QVERIFY(damagePages(path, QStringLiteral("rootpage"), QStringLiteral("recent_searches")));
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::ReadOnly));
            bytes = damaged.readAll();
        } else if (form == QLatin1String("cutafter")) {
            const qint64 pageSize = sqlite(path, QStringLiteral("PRAGMA page_size")).toLongLong();
            const qint64 pages = sqlite(path, QStringLiteral("PRAGMA page_count")).toLongLong();
            const qint64 lastSettingsPage =
                sqlite(path, QStringLiteral("SELECT MAX(pageno) FROM dbstat WHERE name='settings'")).toLongLong();
            QVERIFY2(pageSize > 0 && pages >= 4 && lastSettingsPage >= 2 && 2 * lastSettingsPage < pages,
                     qPrintable(QStringLiteral("%1 pages, the settings' last at %2").arg(pages).arg(lastSettingsPage)));
            QFile cut(path);
            QVERIFY(cut.resize(pages * pageSize / 2));
            QVERIFY(cut.open(QIODevice::ReadOnly));
            bytes = cut.readAll();
        } else {
            QVERIFY(QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        }
    } else if (folderKind == QLatin1String("record")) {
        const QString store = data + QStringLiteral("/appstate_v2.db");
        const QString value = form == QLatin1String("junk")    ? QStringLiteral("randomblob(300)")
                              : form == QLatin1String("empty") ? QStringLiteral("x''")
                                                               : QStringLiteral("12345");
        sqlite(store, QStringLiteral("CREATE TABLE settings (id TEXT, contents BLOB, PRIMARY KEY(id));"
                                     "INSERT INTO settings VALUES ('%1', %2);")
                          .arg(relative, value));
        QCOMPARE(sqlite(store, QStringLiteral("SELECT COUNT(*) FROM settings")), QStringLiteral("1"));
    } else if (form == QLatin1String("badrecord")) {
        // Release records of the ring's firmware under both ring models, as
        // another version of the program might have left them.
        sqlite(path, Constants::FirmwareMetadataTableStatement
                         + QStringLiteral("; INSERT INTO firmware_metadata VALUES ('1:6.4.0', 0, x'a1646d5f696405'),"
                                          " ('2:6.4.0', 0, x'a1646d5f696405');"));
        QCOMPARE(sqlite(path, QStringLiteral("SELECT COUNT(*) FROM firmware_metadata")), QStringLiteral("2"));
    } else if (pageDamage) {
        const QString table = makePopulatedStore(QFileInfo(path).fileName(), path);
        QVERIFY(damagePages(path, form, table));
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        bytes = damaged.readAll();
    } else if (form == QLatin1String("random") || form == QLatin1String("unreadable")) {
        bytes = randomBytes(4096);
    } else if (whileRunning) {
        bytes = randomBytes(4096);
        QFile junk(home.filePath(QStringLiteral("junk")));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write(bytes) == bytes.size());
    }
    if (folderKind != QLatin1String("record") && form != QLatin1String("readonly") && form != QLatin1String("badrecord")
        && !pageDamage && !afterARun && !whileRunning) {
        const bool logsFolder = relative == QLatin1String("logs");
        if (form == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else if (logsFolder && form == QLatin1String("unreadable")) {
            // An earlier run's log file in a folder the program may not
            // open: the file must still be there afterwards.
            QVERIFY(QDir().mkpath(path));
            QFile earlier(path + QStringLiteral("/1700000000000"));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write(bytes);
            earlier.close();
            QVERIFY(QFile::setPermissions(path, {}));
        } else {
            // For the logs, a file in the folder's place.
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(bytes);
            damaged.close();
            if (form == QLatin1String("unreadable"))
                QVERIFY(damaged.setPermissions({}));
        }
    }
    if (form == QLatin1String("readonly")) {
        QVERIFY(QDir().mkpath(parent));
        QVERIFY(QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    }
    const auto restorePermissions = [&] {
        for (const QString &changed : {path, parent})
            QFile::setPermissions(changed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const auto restoreAtEnd = qScopeGuard(restorePermissions);

    // The program on it.
    QProcess child;
    startProgram(child, afterARun ? "1" : nullptr);
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForFinished(ProgramRunLimitMs), "the program did not end");
    const QByteArray output = child.readAll();
    restorePermissions();

    QFile reportFile(reportPath);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QStringList reported = QString::fromUtf8(reportFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // What the program logged: its in-memory log as the child saw it, then
    // its log files (the only place for what start-up logs before the
    // in-memory log begins).
    QFile logFile(reportPath + QStringLiteral(".log"));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    QString log = QString::fromUtf8(logFile.readAll());
    QDirIterator logFiles(data + QStringLiteral("/logs"), QDir::Files);
    while (logFiles.hasNext()) {
        QFile written(logFiles.next());
        if (written.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(written.readAll());
    }
    const QString tail = QString::fromUtf8(output.right(3000));

    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(tail));
    QVERIFY2(!reported.filter(QRegularExpression(QStringLiteral("^first-page \\w+"))).isEmpty(),
             qPrintable(reported.join('|') + tail));
    QVERIFY2(reported.contains(QStringLiteral("paired")), qPrintable(reported.join('|')));
    QVERIFY2(reported.contains(chat ? QStringLiteral("chat-sent") : QStringLiteral("chat-refused")),
             qPrintable(reported.join('|')));
    if (update) {
        QVERIFY2(reported.contains(QStringLiteral("updated")), qPrintable(reported.join('|')));
        if (form == QLatin1String("badrecord"))
            QVERIFY2(log.contains(QStringLiteral("Dropping cached release record")), qPrintable(log.right(4000)));
    }
    QVERIFY2(reported.contains(QStringLiteral("tutorials-found")), qPrintable(reported.join('|')));
    // The user is told once, in the window's notice dialog, and only when
    // the row expects it; the notice names the data folder.
    const QStringList notices = reported.filter(QRegularExpression(QStringLiteral("^notice ")));
    QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
    if (!notice.isEmpty()) {
        QVERIFY2(notices.first().startsWith(QStringLiteral("notice ") + notice + QStringLiteral(" | ")),
                 qPrintable(notices.first()));
        QVERIFY2(notices.first().contains(QDir::toNativeSeparators(data)), qPrintable(notices.first()));
        QVERIFY2(reported.contains(QStringLiteral("notice-dialog ") + notices.first().section(QStringLiteral(" | "), 1)),
                 qPrintable(reported.join('|')));
    }
    // A store may throw inside its own opener or record reader, which catch
    // it; no exception may be caught anywhere else. The record reader's
    // catch is named by its file in memory and by its function in the files.
    const QRegularExpression readerCatch(QStringLiteral("persistentappstateinterface[.]cpp|::loadCBor\\]"));
    for (const QString &line : log.split(QLatin1Char('\n')).filter(QStringLiteral("Caught exception")))
        QVERIFY2(line.contains(readerCatch), qPrintable(line));

    // One clear error that names the file (error or critical level).
    for (const QString &name : std::as_const(named)) {
        // "[error] " in memory, "[error:<thread>:<function>] " in the files.
        const QRegularExpression errorLine(QStringLiteral(R"(\[(error|critical)[\]:][^\n]*%1)")
                                               .arg(QRegularExpression::escape(name)));
        QVERIFY2(log.count(errorLine) >= 1, qPrintable(name + QStringLiteral(" not named in:\n") + log.right(4000)));
    }

    // Nothing of the user's is silently gone: damaged bytes are still there,
    // in place or set aside.
    if (!bytes.isEmpty())
        QVERIFY2(!filesHolding(QFileInfo(parent).absolutePath(), bytes).isEmpty(), "the damaged file is gone");
    if (afterARun) {
        // The paired ring is there from the first page on, and every setting
        // the earlier run stored is still in the file, which the sqlite3
        // shell finds whole.
        QVERIFY2(reported.contains(QStringLiteral("home-page")), qPrintable(reported.join('|')));
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const QStringList keysAfter =
            sqlite(path, QStringLiteral("SELECT id FROM settings ORDER BY id")).split(QLatin1Char('\n'));
        for (const QString &key : std::as_const(keysBefore))
            QVERIFY2(keysAfter.contains(key), qPrintable(key));
    }
    if (whileRunning) {
        // Every setting held when the junk came, and the change made after
        // it, are in the fresh file.
        QVERIFY2(reported.contains(QStringLiteral("replaced")), qPrintable(reported.join('|')));
        const QStringList held = reported.filter(QRegularExpression(QStringLiteral("^held ")))
                                     .value(0)
                                     .section(QLatin1Char(' '), 1)
                                     .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(held.size() > 2, qPrintable(reported.join('|')));
        QCOMPARE(sqlite(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const QStringList keysAfter =
            sqlite(path, QStringLiteral("SELECT id FROM settings ORDER BY id")).split(QLatin1Char('\n'));
        for (const QString &key : held)
            QVERIFY2(keysAfter.contains(key), qPrintable(key));
        QVERIFY(keysAfter.contains(Constants::StoreKeys::MarketingCommunication));
    }
    if (folderKind == QLatin1String("record") && form != QLatin1String("empty")) {
        const QString stored = sqlite(data + QStringLiteral("/appstate_v2.db"),
                                      QStringLiteral("SELECT COUNT(*) FROM settings WHERE id='%1'").arg(relative));
        QCOMPARE(stored, QStringLiteral("1"));
    }
}

void TestStoreFaults::endedBySignalStoresWhatWaits_data()
{
    // signal: what the session sends (a logout, a closed terminal, Ctrl+C).
    QTest::addColumn<int>("signal");
    // ignoredAtStart: a signal the program was started with ignored (0 for
    // none), as nohup starts it (SIGHUP) or a shell without job control
    // starts a background job (SIGINT); it is sent first and must not end
    // the program.
    QTest::addColumn<int>("ignoredAtStart");
    // uploadAtQuit: a log upload is in flight when the signal comes, and the
    // uploader's thread ends late (see uploadAtQuit).
    QTest::addColumn<bool>("uploadAtQuit");
    const QRegularExpression wanted(qEnvironmentVariable(RowsVariable, QStringLiteral(".")));
    const struct
    {
        const char *tag;
        int signal;
        int ignoredAtStart;
        bool uploadAtQuit;
    } rows[] = {{"ended by SIGTERM", SIGTERM, 0, false},
                {"ended by SIGHUP", SIGHUP, 0, false},
                {"ended by SIGINT", SIGINT, 0, false},
                {"ended by SIGTERM, started by nohup: SIGHUP ignored", SIGTERM, SIGHUP, false},
                {"ended by SIGTERM, a background job: SIGINT ignored", SIGTERM, SIGINT, false},
                {"ended by SIGTERM, a log upload in flight", SIGTERM, 0, true}};
    int added = 0;
    for (const auto &row : rows) {
        if (!wanted.match(QString::fromLatin1(row.tag)).hasMatch())
            continue;
        QTest::newRow(row.tag) << row.signal << row.ignoredAtStart << row.uploadAtQuit;
        ++added;
    }
    if (added == 0)
        QSKIP(qPrintable(QStringLiteral("no row matches ") + wanted.pattern()));
}

// The program ended by a signal runs its clean-up as its Quit action does:
// what the settings file refused earlier is stored on the way out.
void TestStoreFaults::endedBySignalStoresWhatWaits()
{
    QFETCH(int, signal);
    QFETCH(int, ignoredAtStart);
    QFETCH(bool, uploadAtQuit);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = home.filePath(QStringLiteral("data/Vaxon/Vaxon"));
    QVERIFY(QDir().mkpath(data));
    const QString reportPath = home.filePath(QStringLiteral("report"));
    QProcessEnvironment env = childEnvironment(home, reportPath);
    env.insert(QString::fromLatin1(AwaitSignalVariable), QStringLiteral("1"));
    if (uploadAtQuit)
        env.insert(QString::fromLatin1(UploadAtQuitVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (ignoredAtStart != 0)
        child.setChildProcessModifier([ignoredAtStart] { ::signal(ignoredAtStart, SIG_IGN); });
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const auto waiting = [&] { return !reportedLines(reportPath).filter(QStringLiteral("waiting ")).isEmpty(); };
    QVERIFY2(QTest::qWaitFor(waiting, 120000), qPrintable(QString::fromUtf8(child.readAll().right(3000))));
    // The image waits; the opt-out, which fit, is already in the file.
    QVERIFY2(reportedLines(reportPath).contains(QStringLiteral("waiting 1")), qPrintable(reportedLines(reportPath).join('|')));
    if (uploadAtQuit)
        QVERIFY2(reportedLines(reportPath).contains(QStringLiteral("uploading")), qPrintable(reportedLines(reportPath).join('|')));

    if (ignoredAtStart != 0) {
        // Still ignored once the program runs, and sent first: the program
        // goes on until the signal it handles ends it.
        QVERIFY2(ignoredSignals(child.processId()).contains(ignoredAtStart),
                 qPrintable(QStringLiteral("signal %1 is no longer ignored").arg(ignoredAtStart)));
        QVERIFY(::kill(pid_t(child.processId()), ignoredAtStart) == 0);
    }
    QVERIFY(::kill(pid_t(child.processId()), signal) == 0);
    QVERIFY2(child.waitForFinished(120000), "the program did not end");
    const QString tail = QString::fromUtf8(child.readAll().right(3000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(tail));
    const QStringList reported = reportedLines(reportPath);
    QVERIFY2(reported.contains(QStringLiteral("waiting-at-quit 1")), qPrintable(reported.join('|')));
    // The upload in flight is torn down by the quit, not left to the exit.
    if (uploadAtQuit)
        QVERIFY2(reported.contains(QStringLiteral("uploads-ended")), qPrintable(reported.join('|')));
    // The signal that ended it is the one it handles, the only one received.
    QFile logFile(reportPath + QStringLiteral(".log"));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QStringList received = QString::fromUtf8(logFile.readAll())
                                     .split(QLatin1Char('\n'))
                                     .filter(QRegularExpression(QStringLiteral("Signal \\d+ received")));
    QCOMPARE(received.size(), 1);
    QVERIFY2(received.constFirst().contains(QStringLiteral("Signal %1 received: quitting").arg(signal)),
             qPrintable(received.constFirst()));

    const QString store = data + QStringLiteral("/appstate_v2.db");
    QCOMPARE(sqlite(store, QStringLiteral("SELECT length(contents) FROM settings WHERE id='%1'")
                               .arg(QString::fromLatin1(WaitingKey))),
             QString::number(WaitingSize));
    QByteArray optOut;
    QDataStream stream(&optOut, QIODevice::WriteOnly);
    stream.setVersion(PersistentAppStateInterface::StreamVersion);
    stream << QVariant(false);
    QCOMPARE(sqlite(store, QStringLiteral("SELECT hex(contents) FROM settings WHERE id='%1'")
                               .arg(Constants::StoreKeys::MarketingCommunication)),
             QString::fromLatin1(optOut.toHex().toUpper()));
}

void TestStoreFaults::refusedAtStartStoredOnceTaken_data()
{
    // fault: what refuses the settings file's writes when the program
    // starts: its folder read-only, or a full disk (a small tmpfs, filled,
    // in a mount namespace of the program's own);
    // end: what follows once the folder is writable or there is room again:
    // another change, then the Quit action; the Quit action; SIGTERM.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("end");
    const QRegularExpression wanted(qEnvironmentVariable(RowsVariable, QStringLiteral(".")));
    int added = 0;
    for (const char *fault : {"read-only data folder", "full disk"}) {
        for (const char *end : {"change", "quit", "SIGTERM"}) {
            const QString tag = QStringLiteral("%1 at start, writable later: %2").arg(QLatin1String(fault), QLatin1String(end));
            if (!wanted.match(tag).hasMatch())
                continue;
            QTest::newRow(qPrintable(tag)) << QString::fromLatin1(fault) << QString::fromLatin1(end);
            ++added;
        }
    }
    if (added == 0)
        QSKIP(qPrintable(QStringLiteral("no row matches ") + wanted.pattern()));
}

// A settings file that refused writes when the program started takes them
// once it can: what waits is stored at the next change, at the Quit action
// and at SIGTERM, and the log names the cause.
void TestStoreFaults::refusedAtStartStoredOnceTaken()
{
    QFETCH(QString, fault);
    QFETCH(QString, end);
    const bool fullDisk = fault == QLatin1String("full disk");
    QStringList isolation{QStringLiteral("--mount")};
    if (geteuid() != 0)
        isolation.prepend(QStringLiteral("--map-root-user"));
    if (fullDisk) {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), isolation + QStringList{QStringLiteral("true")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("no mount namespace can be made here for a full disk");
    }

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = home.filePath(QStringLiteral("data/Vaxon/Vaxon"));
    QVERIFY(QDir().mkpath(data));
    // The settings file of an earlier run; on the full disk, copied into it.
    const QString seed = fullDisk ? home.filePath(QStringLiteral("seed")) : data;
    QVERIFY(QDir().mkpath(seed));
    makePopulatedStore(PersistentAppStateStorage::FileName, seed + QLatin1Char('/') + PersistentAppStateStorage::FileName);
    const QString reportPath = home.filePath(QStringLiteral("report"));
    const QString keeperPath = home.filePath(QStringLiteral("keeper"));

    QProcess child;
    QProcessEnvironment env = childEnvironment(home, reportPath);
    env.insert(QString::fromLatin1(CommandsVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QFile::Permissions writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    qint64 keeper = 0;
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(data, writable);
        if (keeper > 0)
            ::kill(pid_t(keeper), SIGKILL);
    });
    if (fullDisk) {
        // The tmpfs over the data folder, the settings file in it, then a
        // filler that takes every byte left. A process of the namespace
        // keeps it (and the file) for the test after the program ends.
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=1m vaxon-full \"$1\" && cp -a \"$2\"/. \"$1\"/ && "
            "{ cat /dev/zero > \"$1\"/filler 2>/dev/null; sleep 600 </dev/null >/dev/null 2>&1 & echo $! > \"$3\"; } && "
            "exec \"$0\"");
        child.start(QStringLiteral("unshare"), isolation + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                                       QCoreApplication::applicationFilePath(), data,
                                                                       seed, keeperPath});
    } else {
        QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
        child.setChildProcessModifier(dropFileCapabilities);
        child.start(QCoreApplication::applicationFilePath(), {});
    }
    QVERIFY(child.waitForStarted());
    const auto reported = [&](const QString &start) {
        return QTest::qWaitFor([&] { return !reportedLines(reportPath).filter(QRegularExpression(QLatin1Char('^') + start)).isEmpty(); },
                               120000);
    };
    QVERIFY2(reported(QStringLiteral("waiting ")), qPrintable(QString::fromUtf8(child.readAll().right(3000))));
    // The opt-out waits, with whatever the start wrote.
    QVERIFY2(reportedLines(reportPath).filter(QStringLiteral("waiting ")).constFirst().section(QLatin1Char(' '), 1).toInt() >= 1,
             qPrintable(reportedLines(reportPath).join('|')));

    // The data folder as the test sees it: on the full disk, through the
    // keeper's view of its mount namespace.
    QString folder = data;
    if (fullDisk) {
        QFile keeperFile(keeperPath);
        QVERIFY(keeperFile.open(QIODevice::ReadOnly));
        keeper = keeperFile.readAll().trimmed().toLongLong();
        QVERIFY(keeper > 0);
        folder = QStringLiteral("/proc/%1/root%2").arg(keeper).arg(data);
        QVERIFY2(QFile::remove(folder + QStringLiteral("/filler")), qPrintable(folder));
    } else {
        QVERIFY(QFile::setPermissions(data, writable));
    }
    // The settings file as it is now, for the sqlite3 tool. SQLite follows
    // the links in a path, and so would leave the namespace: the tool reads
    // a copy of the file in the full disk's case.
    const QString inFolder = folder + QLatin1Char('/') + PersistentAppStateStorage::FileName;
    const QString copy = home.filePath(QStringLiteral("judged.db"));
    const auto storeNow = [&] {
        if (!fullDisk)
            return inFolder;
        QFile::remove(copy);
        QFile::copy(inFolder, copy);
        return copy;
    };
    QCOMPARE(sqlite(storeNow(), QStringLiteral("SELECT COUNT(*) FROM settings WHERE id='%1'")
                               .arg(Constants::StoreKeys::MarketingCommunication)),
             QStringLiteral("0"));

    QFile commands(reportPath + QStringLiteral(".commands"));
    QVERIFY(commands.open(QIODevice::Append));
    if (end == QLatin1String("change")) {
        commands.write("change\n");
        commands.flush();
        QVERIFY(reported(QStringLiteral("changed ")));
        QVERIFY2(reportedLines(reportPath).contains(QStringLiteral("changed 0")), qPrintable(reportedLines(reportPath).join('|')));
        // In the file while the program runs.
        QCOMPARE(sqlite(storeNow(), QStringLiteral("SELECT COUNT(*) FROM settings WHERE id IN ('%1', '%2')")
                                   .arg(Constants::StoreKeys::MarketingCommunication,
                                        Constants::StoreKeys::LanguageOnboardingCompleted)),
                 QStringLiteral("2"));
    }
    if (end == QLatin1String("SIGTERM")) {
        QVERIFY(::kill(pid_t(child.processId()), SIGTERM) == 0);
    } else {
        commands.write("quit\n");
        commands.flush();
    }
    QVERIFY2(child.waitForFinished(120000), "the program did not end");
    const QString tail = QString::fromUtf8(child.readAll().right(3000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(tail));

    QByteArray optOut;
    QDataStream stream(&optOut, QIODevice::WriteOnly);
    stream.setVersion(PersistentAppStateInterface::StreamVersion);
    stream << QVariant(false);
    const QString store = storeNow();
    QCOMPARE(sqlite(store, QStringLiteral("SELECT hex(contents) FROM settings WHERE id='%1'")
                               .arg(Constants::StoreKeys::MarketingCommunication)),
             QString::fromLatin1(optOut.toHex().toUpper()));
    QCOMPARE(sqlite(store, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    // The log names the cause of the refusal, and only that one.
    QFile logFile(reportPath + QStringLiteral(".log"));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QStringList storeLines = QString::fromUtf8(logFile.readAll())
                                       .split(QLatin1Char('\n'))
                                       .filter(PersistentAppStateStorage::FileName)
                                       .filter(QStringLiteral("refuses writes"));
    QVERIFY2(!storeLines.isEmpty(), "no refusal logged");
    const QString cause = fullDisk ? QStringLiteral("the disk is full") : QStringLiteral("read-only");
    const QString other = fullDisk ? QStringLiteral("read-only") : QStringLiteral("full");
    for (const QString &line : storeLines) {
        QVERIFY2(line.contains(cause) && !line.contains(other), qPrintable(line));
    }
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIntValue(ChildVariable) == 1)
        return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    TestStoreFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storefaults.moc"
