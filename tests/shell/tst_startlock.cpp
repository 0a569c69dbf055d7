#include "qtlockedfile.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QtLockedFile::Result)

// The single-instance lock file: only a running process that holds it keeps
// a start out; whatever else lies in its place is taken over, and a lock
// that cannot be made at all is told apart from one that is held.
class TestStartLock : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void takesOverALockNoProcessHolds_data();
    void takesOverALockNoProcessHolds();
    void aRunningHolderKeepsItsLock_data();
    void aRunningHolderKeepsItsLock();
    void lockThatCannotBeMadeIsUnavailable_data();
    void lockThatCannotBeMadeIsUnavailable();

private:
    QString lockPath() const { return m_dir.filePath(QStringLiteral("app-lockfile")); }
    QStringList setAside() const;
    void writeFile(const QString &path, const QByteArray &bytes);

    QTemporaryDir m_dir;
};

void TestStartLock::init()
{
    QVERIFY(m_dir.isValid());
    QDir dir(m_dir.path());
    dir.removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path()));
}

// What was moved aside beside the lock file.
QStringList TestStartLock::setAside() const
{
    return QDir(m_dir.path()).entryList({QStringLiteral("app-lockfile.*.damaged")},
                                        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

void TestStartLock::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestStartLock::takesOverALockNoProcessHolds_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("movedAside"); // kept beside the lock rather than deleted

    QTest::newRow("junk") << QStringLiteral("junk") << false;
    QTest::newRow("empty") << QStringLiteral("empty") << false;
    QTest::newRow("unreadable junk") << QStringLiteral("unreadable") << false;
    QTest::newRow("left by a process that has ended") << QStringLiteral("dead") << false;
    QTest::newRow("a folder") << QStringLiteral("folder") << true;
    QTest::newRow("a link to another file") << QStringLiteral("link") << true;
}

void TestStartLock::takesOverALockNoProcessHolds()
{
    QFETCH(QString, state);
    QFETCH(bool, movedAside);

    const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
    writeFile(outside, "someone else's file\n");
    if (state == QLatin1String("junk")) {
        writeFile(lockPath(), QByteArray("\x7f\x00junk\nno pid here", 17));
    } else if (state == QLatin1String("empty")) {
        writeFile(lockPath(), QByteArray());
    } else if (state == QLatin1String("unreadable")) {
        writeFile(lockPath(), "junk");
        QVERIFY(QFile::setPermissions(lockPath(), QFileDevice::Permissions()));
    } else if (state == QLatin1String("dead")) {
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        writeFile(lockPath(), QByteArray::number(pid) + "\nvaxon-app\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    } else if (state == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(lockPath()));
        writeFile(lockPath() + QStringLiteral("/inside.txt"), "inside");
    } else if (state == QLatin1String("link")) {
        QVERIFY(QFile::link(outside, lockPath()));
    }

    QtLockedFile lock(lockPath());
    QCOMPARE(lock.lock(), QtLockedFile::Result::Locked);
    QVERIFY(lock.isLocked());
    QVERIFY(lock.errorString().isEmpty());
    QVERIFY(QFileInfo(lockPath()).isFile());
    QVERIFY(!QFileInfo(lockPath()).isSymLink());

    // It is a real lock now: the next start finds it held.
    QtLockedFile next(lockPath());
    QCOMPARE(next.lock(), QtLockedFile::Result::HeldByAnother);

    // Nothing outside the lock was touched; what is not a lock file was kept.
    QFile outsideFile(outside);
    QVERIFY(outsideFile.open(QIODevice::ReadOnly));
    QCOMPARE(outsideFile.readAll(), QByteArray("someone else's file\n"));
    const QStringList kept = setAside();
    QCOMPARE(kept.size(), movedAside ? 1 : 0);
    if (state == QLatin1String("folder")) {
        QFile inside(m_dir.filePath(kept.first() + QStringLiteral("/inside.txt")));
        QVERIFY(inside.open(QIODevice::ReadOnly));
        QCOMPARE(inside.readAll(), QByteArray("inside"));
    } else if (state == QLatin1String("link")) {
        QCOMPARE(QFileInfo(m_dir.filePath(kept.first())).symLinkTarget(), outside);
    }

    lock.unlock();
    QVERIFY(!QFileInfo::exists(lockPath()));
}

void TestStartLock::aRunningHolderKeepsItsLock_data()
{
    QTest::addColumn<QString>("holder");

    QTest::newRow("another instance") << QStringLiteral("instance");
    // Between making the file and writing its contents a start holds an
    // empty file: another process holding it, played by flock(1).
    QTest::newRow("a start still writing it") << QStringLiteral("writing");
}

void TestStartLock::aRunningHolderKeepsItsLock()
{
    QFETCH(QString, holder);

    std::unique_ptr<QtLockedFile> instance;
    QProcess writing;
    if (holder == QLatin1String("instance")) {
        instance = std::make_unique<QtLockedFile>(lockPath());
        QCOMPARE(instance->lock(), QtLockedFile::Result::Locked);
    } else {
        writeFile(lockPath(), QByteArray());
        // --no-fork: the process that holds the lock is the one the test ends.
        writing.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--no-fork"), lockPath(),
                                                QStringLiteral("sh"), QStringLiteral("-c"),
                                                QStringLiteral("echo held; exec sleep 600")});
        QVERIFY(writing.waitForStarted());
        QByteArray said;
        QTRY_VERIFY((said += writing.readAllStandardOutput()).contains("held"));
    }
    const QByteArray contents = [&] {
        QFile file(lockPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }();
    const auto inodeOf = [](const QString &path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t inode = inodeOf(lockPath()); // stays the holder's file

    QtLockedFile start(lockPath());
    QCOMPARE(start.lock(), QtLockedFile::Result::HeldByAnother);
    QVERIFY(!start.isLocked());
    QVERIFY(!start.errorString().isEmpty());
    QCOMPARE(inodeOf(lockPath()), inode);
    QFile file(lockPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), contents);
    QVERIFY(setAside().isEmpty());

    if (writing.state() != QProcess::NotRunning) {
        writing.kill();
        QVERIFY(writing.waitForFinished());
        // Once the holder is gone, the lock is free.
        QCOMPARE(start.lock(), QtLockedFile::Result::Locked);
    }
}

void TestStartLock::lockThatCannotBeMadeIsUnavailable_data()
{
    QTest::addColumn<QString>("folder");

    QTest::newRow("a file where the folder should be") << QStringLiteral("file");
    QTest::newRow("a missing folder") << QStringLiteral("missing");
    // Root writes into any folder.
    if (geteuid() != 0)
        QTest::newRow("a read-only folder") << QStringLiteral("read-only");
}

void TestStartLock::lockThatCannotBeMadeIsUnavailable()
{
    QFETCH(QString, folder);

    const QString parent = m_dir.filePath(QStringLiteral("run"));
    if (folder == QLatin1String("file")) {
        writeFile(parent, "not a folder");
    } else if (folder == QLatin1String("read-only")) {
        QVERIFY(QDir().mkpath(parent));
        QVERIFY(QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    const QString path = parent + QStringLiteral("/app-lockfile");
    QtLockedFile lock(path);
    QCOMPARE(lock.lock(), QtLockedFile::Result::Unavailable);
    QVERIFY(!lock.isLocked());
    QVERIFY(!lock.errorString().isEmpty());
    QVERIFY(!QFileInfo::exists(path));

    QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(TestStartLock)
#include "tst_startlock.moc"
