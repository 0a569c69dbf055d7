#include "crashdumpsink.h"
#include "pairedringseed.h"
#include "processmain.h"
#include "staticqmlplugins.h"
#include "userruntimefolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set to a report file: the program runs as the child of the test, as
// main() runs it, with what it would show the user written to the file.
constexpr const char *ChildReportVariable = "VAXON_SINGLEINSTANCE_REPORT";
// Set: the program runs as the child of the test once, as a paired user's
// earlier run, and ends.
constexpr const char *ChildEarlierRunVariable = "VAXON_SINGLEINSTANCE_EARLIER_RUN";

// The ordinary user some rows start the program as when the test runs as root.
constexpr uid_t OrdinaryUser = 65534;

// The release client's folder in the cache folder, where its downloads lie.
constexpr const char *DownloadsFolder = "cache/Vaxon/Vaxon/Vaxon";

int runChild(int argc, char *argv[])
{
    ProcessOptions options;
    // What the user is shown, then what the program logged until then (a
    // start that ends this early has no log files yet).
    options.appMain.showCriticalMessage = [](const QString &, const QString &text) {
        QFile file(qEnvironmentVariable(ChildReportVariable));
        if (file.open(QIODevice::Append))
            file.write("critical " + text.toUtf8() + '\n' + crashdumpSnapshot());
    };
    return processMain(argc, argv, options);
}

// Leaves the stores of a user whose ring is paired and whose firmware
// revision is known: each later start's update check, due right after the
// start, makes the release client, which clears the partial downloads of
// earlier runs from the cache folder.
int runEarlierRun(int argc, char *argv[])
{
    ProcessOptions options;
    options.appMain.beforeEventLoop = [](QQmlApplicationEngine &, AppCore &core) {
        seedPairedRing(core, QStringLiteral("XJ3-0001"), QStringLiteral("XJ3-TEST-0001"),
                       QBluetoothAddress(quint64(0xC0FFEE000001)));
        core.primaryRing().setFirmwareRevision(QByteArrayLiteral("6.4.0"));
        core.primaryRing().savePairedState();
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
    return processMain(argc, argv, options);
}

} // namespace

// Starts of the real program on one data folder: a second start hands over
// to the running first one and ends, or, when it cannot reach it (another
// session's runtime folder), tells the user it runs and ends; a lock file
// that no running instance holds, or one that cannot be made, never keeps
// the program from starting, nor lets a later start of the session run
// beside it.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartHandsOverAndEnds_data();
    void secondStartHandsOverAndEnds();
    void startsOverALockNoInstanceHolds_data();
    void startsOverALockNoInstanceHolds();
    void oneInstanceWhenTheDataLockCannotBeMade_data();
    void oneInstanceWhenTheDataLockCannotBeMade();
    void oneInstancePerDataFolder_data();
    void oneInstancePerDataFolder();

private:
    QProcessEnvironment environment(const QString &tempFolder) const;
    QString folder(const QString &name) const;
    QString lockFilePath() const;
    QString dataFolder() const { return m_home->path() + "/data/Vaxon/Vaxon"; }
    QString logText() const;
    int startsLogged() const { return int(logText().count("Starting app in main")); }
    QStringList asTheUser(const QStringList &command) const;
    void leaveAnEarlierRun(const QProcessEnvironment &env);
    QString plantDownload(const QString &name);
    void startFirst(QProcess &process, const QProcessEnvironment &env, const QString &program = QString(),
                    const QStringList &arguments = {});
    void startFirstOverAnEarlierDownload(QProcess &process, const QProcessEnvironment &env,
                                         const QString &program = QString(),
                                         const QStringList &arguments = {});
    void waitForTheSecondStart(const QString &download);
    static bool holdsFile(qint64 pid, const QString &fileName);

    std::unique_ptr<QTemporaryDir> m_home;
    // Whom the program runs as: the test's user, or an ordinary one.
    uid_t m_user = geteuid();
    std::unique_ptr<QProcess> m_first;
    std::unique_ptr<QProcess> m_second;
};

void TestSingleInstance::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_user = geteuid();
    m_first = std::make_unique<QProcess>();
    m_second = std::make_unique<QProcess>();
}

void TestSingleInstance::cleanup()
{
    for (QProcess *process : {m_second.get(), m_first.get()}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(60000))
                process->kill();
        }
    }
    m_second.reset();
    m_first.reset();
    // A read-only data folder is removed with the rest.
    QFile::setPermissions(dataFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_home.reset();
}

// A folder of its own under the home folder, closed to other users as a
// runtime folder must be, and the user's.
QString TestSingleInstance::folder(const QString &name) const
{
    const QString path = m_home->filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (m_user != geteuid() && ::chown(QFile::encodeName(path).constData(), m_user, m_user) != 0)
        qWarning("%s cannot be given to the ordinary user", qPrintable(name));
    return path;
}

// A command run as the row's user: the test's own, or, when the test runs
// as root, an ordinary user.
QStringList TestSingleInstance::asTheUser(const QStringList &command) const
{
    if (m_user == geteuid())
        return command;
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(m_user),
                       QStringLiteral("--regid=%1").arg(m_user), QStringLiteral("--clear-groups")}
        + command;
}

// What an earlier run of a user whose ring is paired leaves: the stores,
// the log, and the release client's folder in the cache folder. The later
// starts count from here.
void TestSingleInstance::leaveAnEarlierRun(const QProcessEnvironment &env)
{
    QVERIFY(QDir().mkpath(m_home->filePath(DownloadsFolder)));
    if (m_user != geteuid()) {
        const QStringList arguments{QStringLiteral("-R"), QStringLiteral("%1:%1").arg(m_user), m_home->path()};
        QCOMPARE(QProcess::execute(QStringLiteral("chown"), arguments), 0);
    }
    QProcessEnvironment earlierEnv = env;
    earlierEnv.insert(ChildEarlierRunVariable, QStringLiteral("1"));
    QProcess earlier;
    earlier.setProcessEnvironment(earlierEnv);
    earlier.setProcessChannelMode(QProcess::ForwardedChannels);
    const QStringList command = asTheUser({QCoreApplication::applicationFilePath()});
    earlier.start(command.first(), command.mid(1));
    QVERIFY(earlier.waitForStarted());
    QVERIFY(earlier.waitForFinished(120000));
    QCOMPARE(earlier.exitStatus(), QProcess::NormalExit);
    QCOMPARE(earlier.exitCode(), 0);
    QVERIFY(QFileInfo::exists(dataFolder() + "/appstate_v2.db"));
}

// A partial download in the release client's folder.
QString TestSingleInstance::plantDownload(const QString &name)
{
    const QString path = m_home->filePath(DownloadsFolder) + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(64 * 1024, 'i')) != 64 * 1024)
        QTest::qFail("the download cannot be planted", __FILE__, __LINE__);
    return path;
}

QProcessEnvironment TestSingleInstance::environment(const QString &tempFolder) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home->path());
    env.insert("XDG_DATA_HOME", m_home->path() + "/data");
    env.insert("XDG_CONFIG_HOME", m_home->path() + "/config");
    env.insert("XDG_CACHE_HOME", m_home->path() + "/cache");
    env.insert("XDG_RUNTIME_DIR", folder("run"));
    env.insert("TMPDIR", tempFolder);
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.remove("VAXON_SIMULATION");
    return env;
}

// The lock file a start makes in its private folder of the data folder, so
// that the test can lay something in its place before the first start.
QString TestSingleInstance::lockFilePath() const
{
    QDir().mkpath(m_home->path() + "/data/Vaxon/Vaxon");
    return folder("data/Vaxon/Vaxon/lock") + "/vaxon-desktop-app-lockfile";
}

// Everything the instances wrote to their log files, also in a log folder
// a later start set aside (another user's, made by a start as root).
QString TestSingleInstance::logText() const
{
    static const QRegularExpression logFolder(QStringLiteral("/logs(\\.[^/]+\\.damaged)?/"));
    QString text;
    QDirIterator files(m_home->path() + "/data", QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.fileName().contains(logFolder) && file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

bool TestSingleInstance::holdsFile(qint64 pid, const QString &fileName)
{
    QDirIterator descriptors(QStringLiteral("/proc/%1/fd").arg(pid), QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (descriptors.hasNext()) {
        descriptors.next();
        if (descriptors.fileInfo().symLinkTarget().endsWith(fileName))
            return true;
    }
    return false;
}

// Starts the program (or a program that runs it) and waits until it runs
// on its stores.
void TestSingleInstance::startFirst(QProcess &process, const QProcessEnvironment &env, const QString &program,
                                    const QStringList &arguments)
{
    const int startsBefore = startsLogged();
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program.isEmpty() ? QStringLiteral(VAXON_APP_PATH) : program, arguments);
    QVERIFY(process.waitForStarted());
    QVERIFY2(QTest::qWaitFor([&] { return startsLogged() > startsBefore
                                          || process.state() == QProcess::NotRunning; }, 120000),
             "the instance did not start");
    QVERIFY2(process.state() == QProcess::Running, "the instance ended instead of starting");
    QVERIFY(QTest::qWaitFor([&] { return holdsFile(process.processId(), "appstate_v2.db"); }, 30000));
}

// Starts the program over an earlier run's partial download and waits until
// its start-up clean-up has cleared it: from then on the only clean-up that
// can touch a download in that folder is a later start's.
void TestSingleInstance::startFirstOverAnEarlierDownload(QProcess &process, const QProcessEnvironment &env,
                                                         const QString &program, const QStringList &arguments)
{
    const QString earlier = plantDownload("image-1-6-0e1d2c3b-4a59-4687-9a0b-1c2d3e4f5a6b.part");
    if (QTest::currentTestFailed())
        return;
    startFirst(process, env, program, arguments);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(QTest::qWaitFor([&] { return !QFileInfo::exists(earlier)
                                          || process.state() != QProcess::Running; }, 120000),
             "the instance did not clear an earlier run's partial download at its start");
    QCOMPARE(process.state(), QProcess::Running);
}

// Waits until the second start has ended, or, run as a second instance, has
// cleared the running instance's download in progress as an earlier run's.
void TestSingleInstance::waitForTheSecondStart(const QString &download)
{
    QVERIFY2(QTest::qWaitFor([&] { return m_second->state() == QProcess::NotRunning
                                          || !QFileInfo::exists(download); }, 120000),
             "the second start neither ended nor touched the download");
    QFile file(download);
    QVERIFY2(file.open(QIODevice::ReadOnly), "the running instance's download was removed");
    QCOMPARE(file.readAll(), QByteArray(64 * 1024, 'i'));
}

void TestSingleInstance::secondStartHandsOverAndEnds_data()
{
    QTest::addColumn<bool>("runtimeFolder");

    QTest::newRow("a runtime folder") << true;
    // Without one (a console log-in, a service) Qt's runtime location would
    // follow TMPDIR: the lock does not.
    QTest::newRow("no runtime folder") << false;
}

void TestSingleInstance::secondStartHandsOverAndEnds()
{
    QFETCH(bool, runtimeFolder);

    QProcessEnvironment firstEnv = environment(folder("tmp-first"));
    QProcessEnvironment secondEnv = environment(folder("tmp-second"));
    if (!runtimeFolder) {
        firstEnv.remove("XDG_RUNTIME_DIR");
        secondEnv.remove("XDG_RUNTIME_DIR");
    }
    startFirst(*m_first, firstEnv);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(holdsFile(m_first->processId(), "-lockfile"));

    // Another temporary folder (another terminal, another session script)
    // still finds the running instance.
    QProcess second;
    second.setProcessEnvironment(secondEnv);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(VAXON_APP_PATH), {});
    QVERIFY(second.waitForStarted());
    QVERIFY(second.waitForFinished(120000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QVERIFY2(QTest::qWaitFor([&] { return logText().contains("Another start asked for the main window"); }, 30000),
             "the running instance did not hear the second start");
    QCOMPARE(logText().count("Starting app in main"), 1);
    QVERIFY(holdsFile(m_first->processId(), "appstate_v2.db"));
}

void TestSingleInstance::startsOverALockNoInstanceHolds_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("movedAside");

    QTest::newRow("junk") << QStringLiteral("junk") << false;
    QTest::newRow("empty") << QStringLiteral("empty") << false;
    QTest::newRow("a folder") << QStringLiteral("folder") << true;
    // Opened, it would keep the start waiting for a writer, before any window.
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << true;
}

void TestSingleInstance::startsOverALockNoInstanceHolds()
{
    QFETCH(QString, state);
    QFETCH(bool, movedAside);

    const QString lock = lockFilePath();
    if (state == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(lock));
    } else if (state == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    } else {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (state == QLatin1String("junk"))
            file.write("\x01\x02 not a lock \xff\n");
    }

    startFirst(*m_first, environment(folder("tmp")));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(holdsFile(m_first->processId(), QFileInfo(lock).fileName()));
    QVERIFY(QFileInfo(lock).isFile());
    const QStringList kept = QDir(QFileInfo(lock).absolutePath())
                                 .entryList({QFileInfo(lock).fileName() + ".*.damaged"},
                                            QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(kept.size(), movedAside ? 1 : 0);
    if (movedAside)
        QVERIFY(logText().contains("was not a file of this user: kept as"));
}

void TestSingleInstance::oneInstanceWhenTheDataLockCannotBeMade_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("ordinaryUser"); // the starts run as an ordinary user when the test is root

    // A tmpfs mounted read-only over the lock's folder, in a mount namespace
    // of each start's own, refuses even root.
    QTest::newRow("a read-only lock folder") << QStringLiteral("read-only lock folder") << false;
    // 0555, with the stores of an earlier run of the version that kept the
    // lock beside the socket, and no lock folder yet.
    QTest::newRow("a read-only data folder") << QStringLiteral("read-only data folder") << true;
    // A file named lock in a writable data folder.
    QTest::newRow("a file in the lock folder's place") << QStringLiteral("file") << false;
    // One start with sudo -E made the lock folder in the user's data folder.
    QTest::newRow("a lock folder made by root") << QStringLiteral("root's") << true;
}

// The lock in the data folder cannot be made: the first start runs and a
// later start of the same session hands over to it and ends, before its
// start-up clean-up touches the running one's download.
void TestSingleInstance::oneInstanceWhenTheDataLockCannotBeMade()
{
    QFETCH(QString, state);
    QFETCH(bool, ordinaryUser);

    if (state == QLatin1String("root's") && geteuid() != 0)
        QSKIP("a start as root and starts of another user need the test to run as root");
    if (ordinaryUser && geteuid() == 0)
        m_user = OrdinaryUser;
    QString program = QStringLiteral(VAXON_APP_PATH);
    QStringList arguments;
    if (state == QLatin1String("read-only lock folder")) {
        QStringList isolation{QStringLiteral("--mount")};
        if (geteuid() != 0)
            isolation.prepend(QStringLiteral("--map-root-user"));
        QProcess probe;
        probe.start(QStringLiteral("unshare"), isolation + QStringList{QStringLiteral("true")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("no mount namespace can be made here to make the lock's folder read-only");
        const QString mountAndStart
            = QStringLiteral("mount -t tmpfs -o ro,mode=0700 vaxon-test \"$1\" && exec \"$0\"");
        arguments = isolation
            + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), mountAndStart, program,
                          dataFolder() + "/lock"};
        program = QStringLiteral("unshare");
    }
    const QStringList command = asTheUser(QStringList{program} + arguments);
    const QProcessEnvironment env = environment(folder("tmp"));

    leaveAnEarlierRun(env);
    if (QTest::currentTestFailed())
        return;
    if (state == QLatin1String("read-only data folder") || state == QLatin1String("root's")
        || state == QLatin1String("file"))
        QVERIFY(QDir(dataFolder() + "/lock").removeRecursively());
    if (state == QLatin1String("read-only data folder")) {
        QVERIFY(QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                        | QFileDevice::ReadOther | QFileDevice::ExeOther));
    } else if (state == QLatin1String("file")) {
        QFile file(dataFolder() + "/lock");
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (state == QLatin1String("root's")) {
        QProcess root;
        startFirst(root, env);
        if (QTest::currentTestFailed())
            return;
        root.terminate();
        QVERIFY(root.waitForFinished(60000));
        QVERIFY(QFileInfo(dataFolder() + "/lock").isDir());
    }
    const int startsBefore = startsLogged();

    startFirstOverAnEarlierDownload(*m_first, env, command.first(), command.mid(1));
    if (QTest::currentTestFailed())
        return;
    const QString download = plantDownload("image-1-7-3f2a9c1e-5b7d-4e8f-9a0b-1c2d3e4f5a6b.part");
    m_second->setProcessEnvironment(env);
    m_second->setProcessChannelMode(QProcess::ForwardedChannels);
    m_second->start(command.first(), command.mid(1));
    QVERIFY(m_second->waitForStarted());
    waitForTheSecondStart(download);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QTest::qWaitFor([&] { return m_second->state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(m_second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_second->exitCode(), 0);

    QVERIFY2(QTest::qWaitFor([&] { return logText().contains("Another start asked for the main window"); }, 30000),
             "the running instance did not hear the second start");
    QCOMPARE(startsLogged(), startsBefore + 1);
    QVERIFY(logText().contains("-lockfile cannot be made"));
    QVERIFY(logText().contains("beside the socket keeps this session to one instance"));
    QCOMPARE(m_first->state(), QProcess::Running);
    QVERIFY(holdsFile(m_first->processId(), "appstate_v2.db"));
}

void TestSingleInstance::oneInstancePerDataFolder_data()
{
    QTest::addColumn<QString>("firstRuntime");  // its runtime folder, or none
    QTest::addColumn<QString>("secondRuntime");
    QTest::addColumn<bool>("neighbour");        // another user made /tmp/vaxon-desktop-app-<uid> first
    QTest::addColumn<bool>("handedOver");       // the second start reaches the first one

    // Another session, a console or su log-in: the later start cannot reach
    // the running one's socket.
    QTest::newRow("two runtime folders") << "run-a" << "run-b" << false << false;
    QTest::newRow("a runtime folder, then none") << "run-a" << QString() << false << false;
    // A mount namespace of each start's own shows another user's folder there.
    if (geteuid() == 0)
        QTest::newRow("another user's folder in /tmp") << QString() << QString() << true << true;
}

// Two starts on one data folder that do not share a runtime folder: one
// instance; the later start ends before its clean-up at start, so the
// running one's download in the cache folder is left alone; the user is told
// the app runs when the later start cannot hand over.
void TestSingleInstance::oneInstancePerDataFolder()
{
    QFETCH(QString, firstRuntime);
    QFETCH(QString, secondRuntime);
    QFETCH(bool, neighbour);
    QFETCH(bool, handedOver);

    QProcessEnvironment firstEnv = environment(folder("tmp-first"));
    QProcessEnvironment secondEnv = environment(folder("tmp-second"));
    for (auto [env, runtime] : {std::pair{&firstEnv, firstRuntime}, std::pair{&secondEnv, secondRuntime}}) {
        if (runtime.isEmpty())
            env->remove("XDG_RUNTIME_DIR");
        else
            env->insert("XDG_RUNTIME_DIR", folder(runtime));
    }
    const QString report = m_home->filePath("second.report");
    secondEnv.insert(ChildReportVariable, report);

    // Each start sees another user's folder at the fallback's place in
    // /tmp, in a mount namespace of its own; the real /tmp stays as it is
    // (the mount needs a place: the folder a start would make there).
    const QString tempFolder = QStringLiteral("/tmp/%1-%2").arg(UserRuntimeFolder::AppFolderName).arg(geteuid());
    const QString others = folder("others");
    const auto isolated = [&](const QString &started) {
        return QStringList{QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount --bind \"$1\" \"$2\" && exec \"$0\""), started, others,
                           tempFolder};
    };
    QString program = QStringLiteral(VAXON_APP_PATH);
    QStringList arguments;
    const QString self = QCoreApplication::applicationFilePath();
    if (neighbour) {
        if (!QFileInfo(tempFolder).isDir())
            QCOMPARE(::mkdir(QFile::encodeName(tempFolder).constData(), 0700), 0);
        QCOMPARE(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
        arguments = isolated(program);
        program = QStringLiteral("unshare");
    }
    leaveAnEarlierRun(firstEnv);
    if (QTest::currentTestFailed())
        return;
    const int startsBefore = startsLogged();
    startFirstOverAnEarlierDownload(*m_first, firstEnv, program, arguments);
    if (QTest::currentTestFailed())
        return;

    // The running instance's image download in progress.
    const QString download = plantDownload("image-1-7-3f2a9c1e-5b7d-4e8f-9a0b-1c2d3e4f5a6b.part");

    m_second->setProcessEnvironment(secondEnv);
    m_second->setProcessChannelMode(QProcess::ForwardedChannels);
    m_second->start(neighbour ? QStringLiteral("unshare") : self, neighbour ? isolated(self) : QStringList{});
    QVERIFY(m_second->waitForStarted());
    // It ends, or runs as a second instance, whose clean-up at start takes
    // the running one's download for an earlier run's.
    waitForTheSecondStart(download);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(startsLogged(), startsBefore + 1);
    QVERIFY(QTest::qWaitFor([&] { return m_second->state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(m_second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_second->exitCode(), 0);

    QFile said(report);
    const QByteArray told = said.open(QIODevice::ReadOnly) ? said.readAll() : QByteArray();
    if (handedOver) {
        QVERIFY2(QTest::qWaitFor([&] { return logText().contains("Another start asked for the main window"); }, 30000),
                 "the running instance did not hear the second start");
        QCOMPARE(told, QByteArray());
    } else {
        QVERIFY2(told.startsWith("critical Vaxon is already running"), told.constData());
        QVERIFY2(told.contains("Another instance is running on this data folder and cannot be reached; ending"),
                 told.constData());
    }

    QCOMPARE(m_first->state(), QProcess::Running);
    QVERIFY(holdsFile(m_first->processId(), "appstate_v2.db"));
}

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty(ChildReportVariable))
        return runChild(argc, argv);
    if (!qEnvironmentVariableIsEmpty(ChildEarlierRunVariable))
        return runEarlierRun(argc, argv);
    QCoreApplication application(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstance.moc"
