#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// Starts of the real program on one data folder: a second start hands over
// to the running first one and ends; a lock file that no running instance
// holds, or one that cannot be made, never keeps the program from starting.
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
    void startsWhenTheLockCannotBeMade();

private:
    QProcessEnvironment environment(const QString &tempFolder) const;
    QString folder(const QString &name) const;
    QString lockFilePath() const;
    QString logText() const;
    void startFirst(QProcess &process, const QProcessEnvironment &env, const QString &program = QString(),
                    const QStringList &arguments = {});
    static bool holdsFile(qint64 pid, const QString &fileName);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_first;
};

void TestSingleInstance::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_first = std::make_unique<QProcess>();
}

void TestSingleInstance::cleanup()
{
    if (m_first->state() != QProcess::NotRunning) {
        m_first->terminate();
        if (!m_first->waitForFinished(60000))
            m_first->kill();
    }
    m_first.reset();
    m_home.reset();
}

// A folder of its own under the home folder, closed to other users as a
// runtime folder must be.
QString TestSingleInstance::folder(const QString &name) const
{
    const QString path = m_home->filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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

// The lock file a start makes in the runtime folder: named after the
// program and a hash of its data folder and user, so that the test can lay
// something in its place before the first start.
QString TestSingleInstance::lockFilePath() const
{
    const QByteArray scope
        = (m_home->path() + "/data/Vaxon/Vaxon|" + QProcessEnvironment::systemEnvironment().value("USER")).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(scope, QCryptographicHash::Sha256).toHex().left(16);
    return folder("run") + "/vaxon-desktop-app-" + QString::fromLatin1(hash) + "-lockfile";
}

// Everything the instances wrote to their log files.
QString TestSingleInstance::logText() const
{
    QString text;
    QDirIterator files(m_home->path() + "/data", QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.fileName().contains("/logs/") && file.open(QIODevice::ReadOnly))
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
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program.isEmpty() ? QStringLiteral(VAXON_APP_PATH) : program, arguments);
    QVERIFY(process.waitForStarted());
    QVERIFY2(QTest::qWaitFor([&] { return logText().contains("Starting app in main")
                                          || process.state() == QProcess::NotRunning; }, 120000),
             "the instance did not start");
    QVERIFY2(process.state() == QProcess::Running, "the instance ended instead of starting");
    QVERIFY(QTest::qWaitFor([&] { return holdsFile(process.processId(), "appstate_v2.db"); }, 30000));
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

// A read-only runtime folder: no lock file can be made. A tmpfs mounted
// read-only over it, in a mount namespace of the program's own, refuses
// even root.
void TestSingleInstance::startsWhenTheLockCannotBeMade()
{
    QStringList isolation{QStringLiteral("--mount")};
    if (geteuid() != 0)
        isolation.prepend(QStringLiteral("--map-root-user"));
    QProcess probe;
    probe.start(QStringLiteral("unshare"), isolation + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("no mount namespace can be made here to make the runtime folder read-only");

    const QString mountAndStart
        = QStringLiteral("mount -t tmpfs -o ro,mode=0700 vaxon-test \"$XDG_RUNTIME_DIR\" && exec \"$0\"");
    startFirst(*m_first, environment(folder("tmp")), QStringLiteral("unshare"),
               isolation + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), mountAndStart,
                                       QStringLiteral(VAXON_APP_PATH)});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QTest::qWaitFor([&] { return logText().contains("-lockfile cannot be made"); }, 30000));
    QVERIFY(logText().contains("starting without it"));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
