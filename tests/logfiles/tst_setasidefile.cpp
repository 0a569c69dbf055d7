#include "logcapture.h"
#include "logging.h"
#include "setasidefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <barrier>
#include <cerrno>
#include <ctime>
#include <thread>
#include <unistd.h>

// The one place where every store, log file and translation is set aside:
// how many copies of one file stay, and that copies made at the same moment
// never replace each other.
class TestSetAsideFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keepsTheNewestCopies_data();
    void keepsTheNewestCopies();
    void setAsidesOfTheSameSecondNeverReplaceEachOther();
    void copiesMadeAfterTheTimeZoneWentBackAreKept();

private:
    std::shared_ptr<LogCapture> m_log = std::make_shared<LogCapture>();
};

namespace {

// Set aside at 10:00:00 on 15 December 2026, local time.
const QDateTime Now(QDate(2026, 12, 15), QTime(10, 0, 0));
const QString File = QStringLiteral("appstate_v2.db");

QString copyName(const QString &stamp)
{
    return File + QLatin1Char('.') + stamp + QLatin1String(SetAsideFile::Suffix);
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void TestSetAsideFile::initTestCase()
{
    auto logger = std::make_shared<spdlog::logger>("test", m_log);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

void TestSetAsideFile::init()
{
    m_log->clear();
}

void TestSetAsideFile::keepsTheNewestCopies_data()
{
    // Entries beside the store before it is set aside: a plain name is a
    // file, "dir:" a folder holding a file, "link:" a link to a file outside.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");  // beside the store's place afterwards
    QTest::addColumn<QString>("logged");     // the line that says what went, if any

    // Copies as older versions named them: by their local time stamp only.
    const QString c1 = copyName(QStringLiteral("20200101-000000"));
    const QString c2 = copyName(QStringLiteral("20200102-000000"));
    const QString c3 = copyName(QStringLiteral("20200103-000000"));
    const QString made = copyName(QStringLiteral("20261215-100000.1"));
    const QString kept = QStringLiteral("Only the newest 3 set-aside copies of appstate_v2.db are kept: removed ");

    QTest::newRow("the first") << QStringList{} << QStringList{made} << QString();
    QTest::newRow("two earlier stay") << QStringList{c1, c2} << QStringList{c1, c2, made} << QString();
    // Only SQLite's files go with a copy; a file the user named after it stays.
    QTest::newRow("three earlier: the oldest goes with its SQLite files")
        << QStringList{c1, c1 + "-wal", c1 + "-shm", c1 + "-journal", c1 + "-notes", c1 + "-wal.txt", c2, c3,
                       c3 + "-wal"}
        << QStringList{c1 + "-notes", c1 + "-wal.txt", c2, c3, c3 + "-wal", made}
        << kept + c1 + ", " + c1 + "-wal, " + c1 + "-shm, " + c1 + "-journal";
    // Unnumbered copies of the same second sort by their number, not by
    // name; a numbered copy is newer than all of them.
    const QString same = File + QStringLiteral(".20261215-100000");
    QTest::newRow("unnumbered copies of the same second")
        << QStringList{same + ".damaged", same + "-2.damaged", same + "-10.damaged"}
        << QStringList{same + "-10.damaged", same + "-2.damaged", made}
        << kept + same + ".damaged";
    // The clock or the time zone went back between them: the order they
    // were made in is their number, whatever their stamps say.
    const QString n5 = copyName(QStringLiteral("20261215-180000.5"));
    const QString n6 = copyName(QStringLiteral("20261215-090000.6"));
    const QString n7 = copyName(QStringLiteral("20261215-170000.7"));
    QTest::newRow("numbered copies, stamps gone back")
        << QStringList{n5, n5 + "-journal", n6, n7} << QStringList{n6, n7, copyName("20261215-100000.8")}
        << kept + n5 + ", " + n5 + "-journal";
    // Copies older versions made are older than every numbered one, and go
    // first, whatever their stamps.
    const QString later = copyName(QStringLiteral("20300101-000000"));
    QTest::newRow("numbered beside unnumbered")
        << QStringList{c1, later, copyName("20190101-000000.1"), copyName("20180101-000000.2")}
        << QStringList{copyName("20190101-000000.1"), copyName("20180101-000000.2"), copyName("20261215-100000.3")}
        << kept + c1 + ", " + later;
    QTest::newRow("the oldest, a link, goes as the link")
        << QStringList{"link:" + c1, c2, c3} << QStringList{c2, c3, made} << kept + c1;
    QTest::newRow("the oldest, a folder, stays")
        << QStringList{"dir:" + c1, c2, c3} << QStringList{c1, c2, c3, made} << QString();
    // The live store's journal, other files' copies and names of another
    // form are not copies of the store.
    const QStringList others{File + "-wal", File + ".old", "ringlogs.db." + QStringLiteral("20190101-000000.damaged"),
                             "ringlogs.db." + QStringLiteral("20190101-000000.9.damaged"),
                             File + ".20190101-000000.damaged.txt", File + ".2019-01-01.damaged",
                             File + ".20190101-000000.x.damaged", File + ".20190101-000000-2.3.damaged",
                             "x" + c1};
    QTest::newRow("other names stay") << QStringList{c1, c2, c3} + others
                                      << QStringList{c2, c3, made} + others << kept + c1;
}

void TestSetAsideFile::keepsTheNewestCopies()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, logged);

    QTemporaryDir folder;
    QTemporaryDir outside;
    const QString store = folder.filePath(File);
    const QString outsideFile = outside.filePath(QStringLiteral("elsewhere"));
    QVERIFY(write(outsideFile, "not ours"));
    for (const QString &entry : before) {
        const QString name = entry.section(QLatin1Char(':'), -1);
        if (entry.startsWith(QLatin1String("dir:"))) {
            QVERIFY(QDir().mkpath(folder.filePath(name)));
            QVERIFY(write(folder.filePath(name + QStringLiteral("/inside")), "inside"));
        } else if (entry.startsWith(QLatin1String("link:"))) {
            QVERIFY(QFile::link(outsideFile, folder.filePath(name)));
        } else {
            QVERIFY(write(folder.filePath(name), name.toUtf8()));
        }
    }
    QVERIFY(write(store, "damaged bytes"));

    QString error;
    const QString target = SetAsideFile::moveAside(store, &error, Now);
    QVERIFY2(!target.isEmpty(), qPrintable(error));
    QCOMPARE(read(target), QByteArray("damaged bytes"));

    after.sort();
    QCOMPARE(entries(folder.path()), after);
    for (const QString &name : after) {
        if (folder.filePath(name) != target && !before.contains(QStringLiteral("dir:") + name))
            QCOMPARE(read(folder.filePath(name)), name.toUtf8());
    }
    QCOMPARE(read(outsideFile), QByteArray("not ours"));

    QStringList removals;
    for (const std::string &text : m_log->texts()) {
        if (QString::fromStdString(text).startsWith(QLatin1String("Only the newest")))
            removals << QString::fromStdString(text);
    }
    QCOMPARE(removals, logged.isEmpty() ? QStringList() : QStringList{logged});
}

// Threads set the same file aside at once, within one second, as two
// connections to one store may: each finds the file, and a fresh one may
// stand in its place again before the other moves it. No move may land on a
// copy another one made.
void TestSetAsideFile::setAsidesOfTheSameSecondNeverReplaceEachOther()
{
    constexpr int Threads = 8;
    constexpr int Rounds = 40;
    QTemporaryDir folder;
    const QString store = folder.filePath(File);

    QMutex mutex;
    QStringList targets;
    QStringList failures;
    std::barrier start(Threads);
    const auto run = [&](int thread) {
        start.arrive_and_wait();
        for (int round = 0; round < Rounds; ++round) {
            // This thread's damaged store: made where the store lives, once
            // nothing else is there.
            const QString own = folder.filePath(QStringLiteral("own-%1-%2").arg(thread).arg(round));
            if (!write(own, own.toUtf8()))
                return;
            while (::link(QFile::encodeName(own).constData(), QFile::encodeName(store).constData()) != 0) {
                if (errno != EEXIST)
                    return;
                const QString moved = SetAsideFile::moveAside(store, nullptr, Now);
                if (!moved.isEmpty()) {
                    QMutexLocker lock(&mutex);
                    targets << moved;
                }
            }
            QFile::remove(own);
            QString error;
            const QString moved = SetAsideFile::moveAside(store, &error, Now);
            QMutexLocker lock(&mutex);
            if (!moved.isEmpty())
                targets << moved;
            else if (!error.contains(QLatin1String("No such file")))
                failures << error;
        }
    };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < Threads; ++thread)
        threads.emplace_back(run, thread);
    for (std::thread &thread : threads)
        thread.join();

    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QCOMPARE(targets.size(), Threads * Rounds);

    // Every copy made is still there or was removed as one of the oldest,
    // which the log names: none went missing under another.
    QStringList removed;
    for (const std::string &text : m_log->texts()) {
        const QString line = QString::fromStdString(text);
        const qsizetype names = line.indexOf(QLatin1String(": removed "));
        if (line.startsWith(QLatin1String("Only the newest")) && names > 0)
            removed += line.mid(names + 10).split(QStringLiteral(", "));
    }
    const QStringList left = QDir(folder.path()).entryList({File + QStringLiteral(".*.damaged")}, QDir::Files);
    QVERIFY(!left.isEmpty());
    QCOMPARE(left.size() + removed.size(), targets.size());
    for (const QString &name : left)
        QVERIFY2(read(folder.filePath(name)).startsWith(folder.filePath(QStringLiteral("own-")).toUtf8()),
                 qPrintable(name));
}

// Set-asides at the real time: three while the time zone is ten hours ahead,
// then two after it went back (a laptop home from a journey). The newest
// three kept are the last three made, though their stamps are not in order;
// a store's journal goes with its copy, a file the user named after a copy
// stays.
void TestSetAsideFile::copiesMadeAfterTheTimeZoneWentBackAreKept()
{
    const QByteArray zone = qgetenv("TZ");
    const auto restoreZone = qScopeGuard([&zone] {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        ::tzset();
    });
    QTemporaryDir folder;
    const QString store = folder.filePath(File);
    QStringList made;
    for (int copy = 1; copy <= 5; ++copy) {
        qputenv("TZ", copy <= 3 ? "UTC-10" : "UTC0");
        ::tzset();
        QVERIFY(write(store, "copy " + QByteArray::number(copy)));
        QVERIFY(write(store + "-journal", "journal " + QByteArray::number(copy)));
        QString error;
        made << SetAsideFile::moveAside(store, &error);
        QVERIFY2(!made.last().isEmpty(), qPrintable(error));
        QVERIFY(QFile::rename(store + "-journal", made.last() + "-journal"));
        if (copy == 1)
            QVERIFY(write(made.last() + "-notes", "the user's notes"));
    }
    // The stamps went back: by name, the last two made sort first.
    QVERIFY(QFileInfo(made.at(3)).fileName() < QFileInfo(made.at(2)).fileName());

    QStringList expected{QFileInfo(made.at(0)).fileName() + "-notes"};
    for (int copy = 2; copy < 5; ++copy)
        expected << QFileInfo(made.at(copy)).fileName() << QFileInfo(made.at(copy)).fileName() + "-journal";
    expected.sort();
    QCOMPARE(entries(folder.path()), expected);
    for (int copy = 2; copy < 5; ++copy)
        QCOMPARE(read(made.at(copy)), "copy " + QByteArray::number(copy + 1));
    QCOMPARE(read(made.at(0) + "-notes"), QByteArray("the user's notes"));
}

QTEST_GUILESS_MAIN(TestSetAsideFile)
#include "tst_setasidefile.moc"
