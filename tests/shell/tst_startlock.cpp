#include "instancelock.h"
#include "logging.h"
#include "qtlocalpeer.h"
#include "qtlockedfile.h"
#include "userruntimefolder.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(QtLockedFile::Result)
Q_DECLARE_METATYPE(InstanceLock::Result)

// The single-instance lock file: only a running process that holds it keeps
// a start out; whatever else lies in its place is taken over, and a lock
// that cannot be made at all is told apart from one that is held. Of any
// number of starts at once exactly one holds it, and all starts on one data
// folder look for it in the same folder, whatever their runtime folder.
// When the data folder's lock cannot be made, the one beside the socket
// keeps the session to one instance.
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
    void aLockFileBeingMadeIsNeverReplaced();
    void startsAtTheSameInstantHaveOneHolder();
    void runtimeFolderIsTheUsersOwn_data();
    void runtimeFolderIsTheUsersOwn();
    void startsWithDifferentTemporaryFoldersMeet();
    void startsWithDifferentRuntimeFoldersShareTheLock_data();
    void startsWithDifferentRuntimeFoldersShareTheLock();
    void anEndingInstanceLeavesTheNextOnesSocket();
    void takesTheDataLockOrTheOneBesideTheSocket_data();
    void takesTheDataLockOrTheOneBesideTheSocket();
    void aLaterStartFindsTheInstanceWithoutTheDataLock_data();
    void aLaterStartFindsTheInstanceWithoutTheDataLock();
    void startsAsTheDataLockComesAndGoesHaveOneInstance();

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
    // Closed to other users, as the runtime folder is.
    QVERIFY(QFile::setPermissions(m_dir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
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
    // Opened for reading, a FIFO waits for a writer: it is never opened.
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << true;
    // Made by root in the user's folder, say: not the user's to lock or delete.
    if (geteuid() == 0)
        QTest::newRow("another user's file") << QStringLiteral("others") << true;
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
    } else if (state == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(lockPath()).constData(), 0600), 0);
    } else if (state == QLatin1String("others")) {
        writeFile(lockPath(), "another user's");
        QCOMPARE(::chown(QFile::encodeName(lockPath()).constData(), 65534, 65534), 0);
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

    // Let go, the file stays in place for the next start, which takes it.
    lock.unlock();
    QVERIFY(QFileInfo(lockPath()).isFile());
    QCOMPARE(next.lock(), QtLockedFile::Result::Locked);
    QCOMPARE(lock.lock(), QtLockedFile::Result::HeldByAnother);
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

// Another start has made the lock file and not locked it yet: this start
// locks that same file, never a new one in its place, so that the other
// start's flock, when it comes, finds the lock held.
void TestStartLock::aLockFileBeingMadeIsNeverReplaced()
{
    const QByteArray path = QFile::encodeName(lockPath());
    const int making = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(making >= 0);
    const auto closing = qScopeGuard([making] { ::close(making); });

    QtLockedFile start(lockPath());
    QCOMPARE(start.lock(), QtLockedFile::Result::Locked);
    struct stat made {};
    struct stat now {};
    QCOMPARE(::fstat(making, &made), 0);
    QCOMPARE(::lstat(path.constData(), &now), 0);
    QCOMPARE(now.st_ino, made.st_ino);
    QCOMPARE(::flock(making, LOCK_EX | LOCK_NB), -1);
    QCOMPARE(errno, EWOULDBLOCK);

    start.unlock();
    QCOMPARE(::flock(making, LOCK_EX | LOCK_NB), 0);
    QtLockedFile later(lockPath());
    QCOMPARE(later.lock(), QtLockedFile::Result::HeldByAnother);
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

namespace {

// The two ends of a pipe, closed when it goes.
struct Pipe
{
    int read = -1;
    int write = -1;

    Pipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    void closeRead()
    {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    // One byte; 0 at the end of the file.
    static char readByte(int fd)
    {
        char byte = 0;
        while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
        }
        return byte;
    }
    // Up to `count` bytes, fewer only at the end of the file.
    static QByteArray readBytes(int fd, int count)
    {
        QByteArray bytes;
        while (bytes.size() < count) {
            char buffer[64];
            const ssize_t got = ::read(fd, buffer, qMin<qsizetype>(sizeof buffer, count - bytes.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            bytes.append(buffer, got);
        }
        return bytes;
    }
    static void writeBytes(int fd, const QByteArray &bytes)
    {
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return;
            written += put;
        }
    }
};

char resultCode(QtLockedFile::Result result)
{
    switch (result) {
    case QtLockedFile::Result::Locked:
        return 'L';
    case QtLockedFile::Result::HeldByAnother:
        return 'H';
    case QtLockedFile::Result::Unavailable:
        break;
    }
    return 'U';
}

char resultCode(InstanceLock::Result result)
{
    switch (result) {
    case InstanceLock::Result::Running:
        return 'L';
    case InstanceLock::Result::AnotherRuns:
        return 'H';
    case InstanceLock::Result::Unlocked:
        break;
    }
    return 'U';
}

// Sets an environment variable (removes it, given a null value) and puts
// back what was there when it goes.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Starts as real processes, made once (a fork costs more than a round) and
// let go round after round: in each round a start takes its lock as `take`
// does, answers with the code it returns ('L' holds, 'H' found it held, 'U'
// unavailable), keeps what it took until all are told to let go, lets go and
// answers 'r'.
class ForkedStarts
{
public:
    struct Taken
    {
        char code;
        std::function<void()> release;
    };
    using Take = std::function<Taken()>;

    ForkedStarts(int count, const Take &take)
    {
        if (m_go.read < 0 || m_answers.read < 0 || m_done.read < 0)
            return;
        for (int start = 0; start < count; ++start) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(m_go.write);
                ::close(m_answers.read);
                ::close(m_done.write);
                while (Pipe::readByte(m_go.read) == 'g') {
                    const Taken taken = take();
                    Pipe::writeBytes(m_answers.write, QByteArray(1, taken.code));
                    Pipe::readByte(m_done.read);
                    taken.release();
                    Pipe::writeBytes(m_answers.write, "r");
                }
                ::_exit(0);
            }
            if (child > 0)
                m_children.push_back(child);
        }
        m_go.closeRead();
        m_answers.closeWrite();
        m_done.closeRead();
    }
    ~ForkedStarts()
    {
        m_go.closeWrite();
        m_done.closeWrite();
        for (const pid_t child : m_children) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ForkedStarts(const ForkedStarts &) = delete;
    ForkedStarts &operator=(const ForkedStarts &) = delete;

    int count() const { return int(m_children.size()); }
    // Lets `count` of them take their locks at the same instant (one write),
    // and reads the first `answers` answers.
    QByteArray start(int count, int answers)
    {
        Pipe::writeBytes(m_go.write, QByteArray(count, 'g'));
        return readAnswers(answers);
    }
    QByteArray readAnswers(int count) { return Pipe::readBytes(m_answers.read, count); }
    // Tells every start to let go; true once each has.
    bool letGo()
    {
        Pipe::writeBytes(m_done.write, QByteArray(count(), 'd'));
        return readAnswers(count()) == QByteArray(count(), 'r');
    }

private:
    Pipe m_go;      // one byte per start and round: 'g' starts, end of file ends
    Pipe m_answers; // each start's answer, then 'r' once it let go
    Pipe m_done;    // one byte per start: let go
    std::vector<pid_t> m_children;
};

} // namespace

// Real processes, each running the lock code as a start does, released at
// the same instant, round after round: every round exactly one holds the
// lock and the others find it held, whether the lock file is yet to be made
// or was left by the last holder. The holder keeps the lock until every
// start has answered. The processes are made once (a fork costs more than a
// round) and each round makes its lock anew.
void TestStartLock::startsAtTheSameInstantHaveOneHolder()
{
    constexpr int Starts = 8;
    constexpr int Rounds = 1000;
    const QString path = lockPath();
    ForkedStarts starts(Starts, [&path] {
        auto lock = std::make_shared<QtLockedFile>(path);
        return ForkedStarts::Taken{resultCode(lock->lock()), [lock] { lock->unlock(); }};
    });
    QCOMPARE(starts.count(), Starts);

    QStringList wrongRounds;
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2 == 0)
            QFile::remove(path); // no start holds it between rounds
        const QByteArray said = starts.start(Starts, Starts);
        QVERIFY(starts.letGo());
        if (said.count('L') != 1 || said.count('H') != Starts - 1)
            wrongRounds << QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(said));
    }
    QVERIFY2(wrongRounds.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 rounds without exactly one holder (L holds, H found it held): %3")
                            .arg(wrongRounds.size())
                            .arg(Rounds)
                            .arg(wrongRounds.mid(0, 10).join(QStringLiteral("; ")))));
    QVERIFY(setAside().isEmpty());
}

void TestStartLock::runtimeFolderIsTheUsersOwn_data()
{
    QTest::addColumn<QString>("runtime");  // what XDG_RUNTIME_DIR names
    QTest::addColumn<QString>("cache");    // what is at the private folder's place in the cache folder
    QTest::addColumn<QString>("temp");     // what is at the one in the system's temporary folder
    QTest::addColumn<QString>("expected"); // the folder used: runtime, cache, temp or none

    const auto row = [](const char *name, const char *runtime, const char *cache, const char *temp,
                        const char *expected) {
        QTest::newRow(name) << QString::fromLatin1(runtime) << QString::fromLatin1(cache)
                            << QString::fromLatin1(temp) << QString::fromLatin1(expected);
    };
    row("a runtime folder", "usable", "missing", "missing", "runtime");
    row("no runtime folder", "unset", "missing", "missing", "cache");
    row("a runtime folder open to others", "open", "missing", "missing", "cache");
    row("a file as runtime folder", "file", "missing", "missing", "cache");
    row("the folder of an earlier start", "unset", "users", "missing", "cache");
    row("a private folder left open", "unset", "open", "missing", "cache");
    row("a link in the cache folder", "unset", "link", "missing", "temp");
    // A socket's path holds at most 107 bytes.
    row("a cache folder too long for a socket", "unset", "long", "missing", "temp");
    row("a temporary folder left open", "unset", "long", "open", "temp");
    row("links in both places", "unset", "link", "link", "none");
    if (geteuid() == 0) {
        row("another user's runtime folder", "others", "missing", "missing", "cache");
        // Anyone can make any name in the system's temporary folder first.
        row("another user's folder in the temporary folder", "unset", "missing", "others", "cache");
        row("another user's folders in both places", "unset", "others", "others", "none");
    }
}

// The folder does not depend on TMPDIR: starts with different temporary
// folders find the same one, and it is the user's own.
void TestStartLock::runtimeFolderIsTheUsersOwn()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, temp);
    QFETCH(QString, expected);

    const QString runtimeFolder = m_dir.filePath(QStringLiteral("run"));
    const QString cacheHome
        = m_dir.filePath(cache == QLatin1String("long") ? QStringLiteral("cache-").append(QString(80, QLatin1Char('c')))
                                                        : QStringLiteral("cache"));
    const QString systemTemp = m_dir.filePath(QStringLiteral("tmp"));
    const QString cacheFolder = cacheHome + QStringLiteral("/app");
    const QString tempFolder = systemTemp + QStringLiteral("/app-%1").arg(geteuid());
    const QByteArray runtimePath = QFile::encodeName(runtimeFolder);
    QVERIFY(QDir().mkpath(systemTemp));
    QCOMPARE(::chmod(QFile::encodeName(systemTemp).constData(), 01777), 0);
    QVERIFY(QDir().mkpath(cacheHome));

    if (runtime == QLatin1String("file")) {
        writeFile(runtimeFolder, "not a folder");
    } else if (runtime != QLatin1String("unset")) {
        QCOMPARE(::mkdir(runtimePath.constData(), 0700), 0);
        QCOMPARE(::chmod(runtimePath.constData(), runtime == QLatin1String("open") ? 0755 : 0700), 0);
        if (runtime == QLatin1String("others"))
            QCOMPARE(::chown(runtimePath.constData(), 65534, 65534), 0);
    }
    // Lays what the row names at a private folder's place.
    const auto lay = [this](const QString &state, const QString &folder) {
        const QByteArray path = QFile::encodeName(folder);
        if (state == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("elsewhere"))));
            QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("elsewhere")), folder));
        } else if (state != QLatin1String("missing") && state != QLatin1String("long")) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            QCOMPARE(::chmod(path.constData(), state == QLatin1String("open") ? 0777 : 0700), 0);
            if (state == QLatin1String("others"))
                QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        }
    };
    lay(cache, cacheFolder);
    lay(temp, tempFolder);

    const ScopedVariable xdg("XDG_RUNTIME_DIR", runtime == QLatin1String("unset") ? QByteArray() : runtimePath);
    const ScopedVariable cacheVariable("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    QStringList found;
    QStringList passedOver;
    for (const QString &tmp : {QStringLiteral("tmp-a"), QStringLiteral("tmp-b")}) {
        QVERIFY(QDir().mkpath(m_dir.filePath(tmp)));
        const ScopedVariable tmpdir("TMPDIR", QFile::encodeName(m_dir.filePath(tmp)));
        found << UserRuntimeFolder::find(QStringLiteral("app"), systemTemp, &passedOver);
    }
    QCOMPARE(found.at(1), found.at(0));
    if (expected == QLatin1String("runtime"))
        QCOMPARE(found.at(0), runtimeFolder);
    else if (expected == QLatin1String("cache"))
        QCOMPARE(found.at(0), cacheFolder);
    else if (expected == QLatin1String("temp"))
        QCOMPARE(found.at(0), tempFolder);
    else
        QCOMPARE(found.at(0), QString());
    // What was passed over is told without its path.
    for (const QString &why : std::as_const(passedOver))
        QVERIFY2(!why.contains(m_dir.path()), qPrintable(why));

    if (!found.at(0).isEmpty()) {
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(found.at(0)).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, geteuid());
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }
    // Another user's folder is neither used nor changed.
    for (const QString &theirs : {runtime == QLatin1String("others") ? runtimeFolder : QString(),
                                  cache == QLatin1String("others") ? cacheFolder : QString(),
                                  temp == QLatin1String("others") ? tempFolder : QString()}) {
        if (theirs.isEmpty())
            continue;
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(theirs).constData(), &info), 0);
        QCOMPARE(info.st_uid, uid_t(65534));
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }
}

// The peer's socket without a runtime folder, from two different temporary
// folders: one path, in the user's cache folder.
void TestStartLock::startsWithDifferentTemporaryFoldersMeet()
{
    const QString appId = QStringLiteral("vaxon-startlock-test");
    const ScopedVariable xdg("XDG_RUNTIME_DIR", QByteArray());
    const ScopedVariable cache("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
    QStringList names;
    for (const QString &temp : {QStringLiteral("tmp-a"), QStringLiteral("tmp-b")}) {
        QVERIFY(QDir().mkpath(m_dir.filePath(temp)));
        const ScopedVariable tmpdir("TMPDIR", QFile::encodeName(m_dir.filePath(temp)));
        names << QtLocalPeer(nullptr, appId).serverName();
    }
    QCOMPARE(names.at(1), names.at(0));
    QCOMPARE(QFileInfo(names.at(0)).absolutePath(), m_dir.filePath(QStringLiteral("cache/") + appId));
}

// Starts on one data folder from different runtime folders (another
// session, a console log-in without one): the lock lies in the data folder,
// so the later start finds it held; it cannot reach the running one's
// socket, which lies in the other runtime folder.
void TestStartLock::startsWithDifferentRuntimeFoldersShareTheLock_data()
{
    QTest::addColumn<QString>("firstRuntime");
    QTest::addColumn<QString>("secondRuntime");

    QTest::newRow("two runtime folders") << QStringLiteral("run-a") << QStringLiteral("run-b");
    QTest::newRow("a runtime folder, then none") << QStringLiteral("run-a") << QString();
    QTest::newRow("none, then a runtime folder") << QString() << QStringLiteral("run-a");
}

void TestStartLock::startsWithDifferentRuntimeFoldersShareTheLock()
{
    QFETCH(QString, firstRuntime);
    QFETCH(QString, secondRuntime);

    const QString appId = QStringLiteral("vaxon-startlock-test");
    const ScopedVariable data("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    const ScopedVariable cache("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
    const auto runtimeFolder = [this](const QString &name) {
        if (name.isEmpty())
            return QByteArray(); // unset
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return QFile::encodeName(path);
    };

    std::unique_ptr<QtLocalPeer> first;
    {
        const ScopedVariable xdg("XDG_RUNTIME_DIR", runtimeFolder(firstRuntime));
        first = std::make_unique<QtLocalPeer>(nullptr, appId);
    }
    QVERIFY(!first->isClient());
    QVERIFY(QFileInfo::exists(first->serverName()));
    QCOMPARE(QFileInfo(first->lockFileName()).absolutePath(),
             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/lock"));
    QVERIFY(first->lockFileName().startsWith(m_dir.filePath(QStringLiteral("data/"))));

    const ScopedVariable xdg("XDG_RUNTIME_DIR", runtimeFolder(secondRuntime));
    QtLocalPeer second(nullptr, appId);
    QCOMPARE(second.lockFileName(), first->lockFileName());
    QVERIFY(second.serverName() != first->serverName());
    QVERIFY(second.isClient());
    QVERIFY(!second.sendMessage(QStringLiteral("activate"), 1000));
    // The running one's socket is untouched.
    QLocalSocket socket;
    socket.connectToServer(first->serverName());
    QVERIFY(socket.waitForConnected(10000));
}

// The socket belongs to the holder of the lock: an instance that ends
// removes its socket before it lets the lock go, never the socket of an
// instance that starts as it ends (here at the last moment the ending one's
// object exists).
void TestStartLock::anEndingInstanceLeavesTheNextOnesSocket()
{
    const QString appId = QStringLiteral("vaxon-startlock-test");
    const ScopedVariable xdg("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    const ScopedVariable data("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    auto ending = std::make_unique<QtLocalPeer>(nullptr, appId);
    QVERIFY(!ending->isClient());
    QVERIFY(QFileInfo::exists(ending->serverName()));

    std::unique_ptr<QtLocalPeer> next;
    bool nextIsClient = true;
    connect(ending.get(), &QObject::destroyed, this, [&] {
        next = std::make_unique<QtLocalPeer>(nullptr, appId);
        nextIsClient = next->isClient();
    });
    ending.reset();
    QVERIFY(next);
    QVERIFY(!nextIsClient); // the lock was free by then: the next one runs
    QVERIFY(QFileInfo::exists(next->serverName()));
    QLocalSocket socket;
    socket.connectToServer(next->serverName());
    QVERIFY(socket.waitForConnected(10000));
}

// The data lock and the one beside the socket, each free, held by another
// instance, impossible to make (a file in the place of the data lock's
// folder, a missing runtime folder) or not there (no runtime folder).
void TestStartLock::takesTheDataLockOrTheOneBesideTheSocket_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("session");
    QTest::addColumn<InstanceLock::Result>("expected");
    QTest::addColumn<bool>("holdsData");
    QTest::addColumn<bool>("holdsSession");

    using R = InstanceLock::Result;
    const auto row = [](const char *name, const char *data, const char *session, R expected, bool holdsData,
                        bool holdsSession) {
        QTest::newRow(name) << QString::fromLatin1(data) << QString::fromLatin1(session) << expected << holdsData
                            << holdsSession;
    };
    row("both free", "free", "free", R::Running, true, true);
    row("no runtime folder", "free", "none", R::Running, true, false);
    row("the lock beside the socket cannot be made", "free", "unusable", R::Running, true, false);
    row("the data lock cannot be made", "unusable", "free", R::Running, false, true);
    row("the data lock cannot be made, no runtime folder", "unusable", "none", R::Unlocked, false, false);
    row("neither can be made", "unusable", "unusable", R::Unlocked, false, false);
    row("another instance holds the data lock", "held", "free", R::AnotherRuns, false, false);
    // It started when the data lock could not be made.
    row("another instance holds the lock beside the socket alone", "free", "held", R::AnotherRuns, false,
        false);
    row("another instance holds the lock beside the socket, the data lock cannot be made", "unusable", "held",
        R::AnotherRuns, false, false);
}

void TestStartLock::takesTheDataLockOrTheOneBesideTheSocket()
{
    QFETCH(QString, data);
    QFETCH(QString, session);
    QFETCH(InstanceLock::Result, expected);
    QFETCH(bool, holdsData);
    QFETCH(bool, holdsSession);

    const QString dataFolder = m_dir.filePath(QStringLiteral("data"));
    const QString dataLock = dataFolder + QStringLiteral("/lock/app-lockfile");
    const QString runtimeFolder = m_dir.filePath(QStringLiteral("run"));
    const QString sessionLock
        = session == QLatin1String("none") ? QString() : runtimeFolder + QStringLiteral("/app-1a2b-lockfile");
    QVERIFY(QDir().mkpath(dataFolder));
    if (data == QLatin1String("unusable"))
        writeFile(dataFolder + QStringLiteral("/lock"), "not a folder");
    if (session != QLatin1String("unusable")) { // a missing runtime folder
        QVERIFY(QDir().mkpath(runtimeFolder));
        QVERIFY(QFile::setPermissions(runtimeFolder,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    std::unique_ptr<InstanceLock> another;
    std::unique_ptr<QtLockedFile> anotherSession;
    if (data == QLatin1String("held")) {
        // An instance of another session, whose lock beside the socket lies
        // in another runtime folder.
        another = std::make_unique<InstanceLock>(dataLock, QString());
        QCOMPARE(another->take(), InstanceLock::Result::Running);
    }
    if (session == QLatin1String("held")) {
        anotherSession = std::make_unique<QtLockedFile>(sessionLock);
        QCOMPARE(anotherSession->lock(), QtLockedFile::Result::Locked);
    }

    InstanceLock lock(dataLock, sessionLock);
    QCOMPARE(lock.take(), expected);
    QCOMPARE(lock.isHeld(), expected == InstanceLock::Result::Running);
    // What this start holds, another start finds held; what it let go, or
    // never took, another start takes.
    const auto heldHere = [](const QString &path) {
        QtLockedFile other(path);
        return other.lock() == QtLockedFile::Result::HeldByAnother;
    };
    if (data != QLatin1String("unusable") && data != QLatin1String("held"))
        QCOMPARE(heldHere(dataLock), holdsData);
    if (session == QLatin1String("free"))
        QCOMPARE(heldHere(sessionLock), holdsSession);

    lock.release();
    QVERIFY(!lock.isHeld());
    if (data == QLatin1String("free"))
        QVERIFY(!heldHere(dataLock));
    if (session == QLatin1String("free"))
        QVERIFY(!heldHere(sessionLock));
}

void TestStartLock::aLaterStartFindsTheInstanceWithoutTheDataLock_data()
{
    QTest::addColumn<bool>("usableLater"); // the data folder's lock can be made by the later start

    QTest::newRow("the data lock still cannot be made") << false;
    // The instance runs on the lock beside the socket alone.
    QTest::newRow("the data lock can be made by then") << true;
}

// A file in the place of the data lock's folder: the instance runs on the
// lock beside its socket and listens; a later start of the session finds it
// and lets go of the data lock if it took it.
void TestStartLock::aLaterStartFindsTheInstanceWithoutTheDataLock()
{
    QFETCH(bool, usableLater);

    const QString appId = QStringLiteral("vaxon-startlock-test");
    const ScopedVariable xdg("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    const ScopedVariable data("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    const QString lockFolder
        = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/lock");
    QVERIFY(QDir().mkpath(QFileInfo(lockFolder).absolutePath()));
    writeFile(lockFolder, "not a folder");

    QtLocalPeer first(nullptr, appId);
    QVERIFY(!first.isClient());
    QVERIFY(QFileInfo(first.sessionLockFileName()).isFile());
    QLocalSocket socket;
    socket.connectToServer(first.serverName());
    QVERIFY(socket.waitForConnected(10000));
    socket.abort();

    if (usableLater)
        QVERIFY(QFile::remove(lockFolder));
    QtLocalPeer later(nullptr, appId);
    QCOMPARE(later.sessionLockFileName(), first.sessionLockFileName());
    QVERIFY(later.isClient());
    if (usableLater) {
        QtLockedFile dataLock(later.lockFileName());
        QCOMPARE(dataLock.lock(), QtLockedFile::Result::Locked);
    }
    socket.connectToServer(first.serverName());
    QVERIFY(socket.waitForConnected(10000));
}

// Real processes, each taking the locks as a start does, in two groups per
// round, each group released at the same instant, with the data lock's
// folder changing in between: every round exactly one runs and the others
// find it. The kinds of round:
// 0: a file in the place of the data lock's folder, removed as the first
//    start answers (the others race the removal);
// 1: the first group with that file, the second once it is gone;
// 2: the first group with the data lock, the second once the lock's folder
//    has made way for a file.
void TestStartLock::startsAsTheDataLockComesAndGoesHaveOneInstance()
{
    constexpr int Starts = 8;
    constexpr int Rounds = 900;
    const QString dataFolder = m_dir.filePath(QStringLiteral("data"));
    const QString lockFolder = dataFolder + QStringLiteral("/lock");
    const QString dataLock = lockFolder + QStringLiteral("/app-lockfile");
    const QString sessionLock = m_dir.filePath(QStringLiteral("app-1a2b-lockfile"));
    QVERIFY(QDir().mkpath(dataFolder));
    // The starts' lines on a lock that cannot be made, thousands of them.
    const spdlog::level::level_enum level = spdlog::default_logger()->level();
    spdlog::default_logger()->set_level(spdlog::level::off);
    const auto logging = qScopeGuard([level] { spdlog::default_logger()->set_level(level); });
    ForkedStarts starts(Starts, [&dataLock, &sessionLock] {
        auto lock = std::make_shared<InstanceLock>(dataLock, sessionLock);
        return ForkedStarts::Taken{resultCode(lock->take()), [lock] { lock->release(); }};
    });
    QCOMPARE(starts.count(), Starts);

    const auto clearLockFolder = [&] {
        QFile::remove(lockFolder);
        QDir(lockFolder).removeRecursively();
    };
    QStringList wrongRounds;
    for (int round = 0; round < Rounds; ++round) {
        const int kind = round % 3;
        clearLockFolder();
        if (kind != 2)
            writeFile(lockFolder, "not a folder");
        QByteArray said;
        if (kind == 0) {
            said = starts.start(Starts, 1);
            QVERIFY(QFile::remove(lockFolder));
            said += starts.readAnswers(Starts - 1);
        } else {
            said = starts.start(Starts / 2, Starts / 2);
            if (kind == 1) {
                QVERIFY(QFile::remove(lockFolder));
            } else {
                QVERIFY(QFile::rename(lockFolder, lockFolder + QStringLiteral(".aside")));
                writeFile(lockFolder, "not a folder");
            }
            said += starts.start(Starts - Starts / 2, Starts - Starts / 2);
        }
        QVERIFY(starts.letGo());
        QDir(lockFolder + QStringLiteral(".aside")).removeRecursively();
        if (said.count('L') != 1 || said.count('H') != Starts - 1)
            wrongRounds << QStringLiteral("round %1 (kind %2): %3")
                               .arg(round)
                               .arg(kind)
                               .arg(QString::fromLatin1(said));
    }
    QVERIFY2(wrongRounds.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 rounds without exactly one instance (L runs, H found it): %3")
                            .arg(wrongRounds.size())
                            .arg(Rounds)
                            .arg(wrongRounds.mid(0, 10).join(QStringLiteral("; ")))));
}

QTEST_GUILESS_MAIN(TestStartLock)
#include "tst_startlock.moc"
