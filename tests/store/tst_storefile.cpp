// The one policy every SQLite store of the program follows for its file
// (SqliteStoreFile), seen through the stores themselves: two connections on
// one file (the ring-log store and the failure queue share "ringlogs.db"),
// and a file that reads but cannot be written.

#include "defaultloggercapture.h"
#include "models/db_utils/sqlitestorefile.h"
#include "models/db_utils/storetrouble.h"
#include "models/failuredatabase.h"
#include "models/ringlogrecord.h"
#include "models/ringlogsqldatabase.h"
#include "ordinarypermissions.h"
#include "persistentappstatestorage.h"
#include "sqlitefilefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

RingLogRecord makeRecord(int number)
{
    RingLogRecord record;
    record.created = QDateTime::fromSecsSinceEpoch(1700000000 + number, Qt::UTC);
    record.setRingSerial("XJ3-0001");
    record.setLogContents(QByteArray(1500, char('a' + number % 26)));
    record.setFirmwareRevision("6.2.1");
    return record;
}

FailureObject makeFailure(int number)
{
    FailureObject failure;
    failure.when = QDateTime::fromSecsSinceEpoch(1700000000 + number, Qt::UTC);
    failure.description = QStringLiteral("report");
    failure.logDetail = QByteArray(1500, char('a' + number % 26));
    return failure;
}

// Overwrites a page of the file under open connections (see
// damageUnderConnection).
bool damagePageUnderConnections(const QString &path, qint64 page)
{
    const qint64 pageSize = sqliteShell(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    return pageSize > 0 && page >= 2
           && damageUnderConnection(path, (page - 1) * pageSize, QByteArray(int(pageSize), '\xA5'));
}

// A leaf page of the table, from the middle of its pages.
qint64 leafPageOf(const QString &path, const QString &table)
{
    const QStringList leaves = sqliteShell(path, QStringLiteral("SELECT pageno FROM dbstat WHERE name='%1' AND "
                                                                "pagetype='leaf' ORDER BY pageno")
                                                     .arg(table))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return leaves.isEmpty() ? 0 : leaves.at(leaves.size() / 2).toLongLong();
}

} // namespace

class TestStoreFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setAsideByOneConnectionIsFollowedByTheOther_data();
    void setAsideByOneConnectionIsFollowedByTheOther();
    void sharedFileIsCheckedOnceWhileOpen_data();
    void sharedFileIsCheckedOnceWhileOpen();
    void fileThatRefusesWritesIsRead_data();
    void fileThatRefusesWritesIsRead();
    void damagedFileKeepsRowsOfIntactPages_data();
    void damagedFileKeepsRowsOfIntactPages();

private:
    QString ringLogsPath() const { return m_dir->filePath(QString::fromLatin1(RingLogSqlDatabase::FileName)); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStoreFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestStoreFile::cleanup()
{
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

void TestStoreFile::setAsideByOneConnectionIsFollowedByTheOther_data()
{
    // damaged: the table whose page is damaged; the store that reads it
    // meets the damage and sets the file aside, and the other store, on its
    // own connection, writes next.
    QTest::addColumn<QString>("damaged");
    QTest::newRow("the failure queue sets it aside") << "failure_db";
    QTest::newRow("the ring-log store sets it aside") << "serialized_ring_logs";
}

void TestStoreFile::setAsideByOneConnectionIsFollowedByTheOther()
{
    QFETCH(QString, damaged);
    const QString path = ringLogsPath();
    auto ringLogs = std::make_unique<RingLogSqlDatabase>(path);
    auto failures = std::make_unique<FailureDatabase>(path, nullptr);
    for (int i = 0; i < 8; ++i) {
        ringLogs->append(makeRecord(i));
        failures->appendIssue(makeFailure(i));
    }
    QCOMPARE(ringLogs->countRecords(), int64_t(8));
    const qint64 page = leafPageOf(path, damaged);
    QVERIFY(page >= 2);
    QVERIFY(damagePageUnderConnections(path, page));

    DefaultLoggerCapture log;
    // The store of the damaged table reads it whole and meets the damage.
    if (damaged == QLatin1String("failure_db"))
        failures->getNextIssue();
    else
        ringLogs->countRecords();
    QCOMPARE(log.count(QStringLiteral("error Store file ") + path + QStringLiteral(" is damaged")), 1);
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("ringlogs.db.*.damaged")}).size(), 1);

    // The other store's next write is stored in the fresh file, beside the
    // rows carried over from the damaged one.
    const QString ringLogsCarried = sqliteShell(path, QStringLiteral("SELECT COUNT(*) FROM serialized_ring_logs"));
    const QString failuresCarried = sqliteShell(path, QStringLiteral("SELECT COUNT(*) FROM failure_db"));
    if (damaged == QLatin1String("failure_db")) {
        QCOMPARE(ringLogsCarried, QStringLiteral("8"));
        ringLogs->append(makeRecord(8));
        QCOMPARE(sqliteShell(path, QStringLiteral("SELECT COUNT(*) FROM serialized_ring_logs")), QStringLiteral("9"));
        QCOMPARE(ringLogs->countRecords(), int64_t(9));
    } else {
        QCOMPARE(failuresCarried, QStringLiteral("8"));
        failures->appendIssue(makeFailure(8));
        QCOMPARE(sqliteShell(path, QStringLiteral("SELECT COUNT(*) FROM failure_db")), QStringLiteral("9"));
    }
    QCOMPARE(log.count(QStringLiteral("readonly")), 0);
    QCOMPARE(log.count(QStringLiteral("is damaged")), 1);
    failures.reset();
    ringLogs.reset();
    QCOMPARE(sqliteShell(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

void TestStoreFile::sharedFileIsCheckedOnceWhileOpen_data()
{
    // firstStaysOpen: the ring-log store is still open when the failure
    // queue opens the same file; else it was closed before.
    QTest::addColumn<bool>("firstStaysOpen");
    QTest::newRow("the other store is open") << true;
    QTest::newRow("the other store was closed") << false;
}

// Each page of a file is read through at most once while it is open: the
// second connection on it does not check it again. The probe is damage in
// a table neither store reads when it opens, made after the first check.
void TestStoreFile::sharedFileIsCheckedOnceWhileOpen()
{
    QFETCH(bool, firstStaysOpen);
    const QString path = ringLogsPath();
    sqliteShell(path, QStringLiteral("CREATE TABLE spare (id INTEGER PRIMARY KEY, contents BLOB);"
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
                                     "INSERT INTO spare (contents) SELECT randomblob(1500) FROM n;"));
    auto ringLogs = std::make_unique<RingLogSqlDatabase>(path);
    QVERIFY(!ringLogs->fileProblem());
    if (!firstStaysOpen)
        ringLogs.reset();
    const qint64 page = leafPageOf(path, QStringLiteral("spare"));
    QVERIFY(page >= 2);
    QVERIFY(damagePageUnderConnections(path, page));

    DefaultLoggerCapture log;
    FailureDatabase failures(path, nullptr);
    QCOMPARE(log.count(QStringLiteral("is damaged")), firstStaysOpen ? 0 : 1);
}

void TestStoreFile::fileThatRefusesWritesIsRead_data()
{
    // lock: what is made read-only: the store files, or their folder;
    // unlocked: whether it is made writable again while the stores run.
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("read-only files") << "files" << false;
    QTest::newRow("read-only folder") << "folder" << false;
    QTest::newRow("read-only files, writable later") << "files" << true;
    QTest::newRow("read-only folder, writable later") << "folder" << true;
}

// A store that reads but cannot be written is read and used; its writes are
// refused without an exception, and the user is told the changes are not
// kept.
void TestStoreFile::fileThatRefusesWritesIsRead()
{
    QFETCH(QString, lock);
    QFETCH(bool, unlocked);
    const QString settingsPath = m_dir->filePath(PersistentAppStateStorage::FileName);
    const QString ringLogsPath = this->ringLogsPath();
    {
        PersistentAppStateStorage settings(settingsPath);
        settings.saveSettings(QStringLiteral("prefs.language"), "fr");
        RingLogSqlDatabase ringLogs(ringLogsPath);
        FailureDatabase failures(ringLogsPath, nullptr);
        ringLogs.append(makeRecord(1));
        failures.appendIssue(makeFailure(1));
    }
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    if (lock == QLatin1String("files")) {
        QVERIFY(QFile::setPermissions(settingsPath, readOnly));
        QVERIFY(QFile::setPermissions(ringLogsPath, readOnly));
    } else {
        QVERIFY(QFile::setPermissions(m_dir->path(), readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    }
    const OrdinaryPermissions ordinary;

    DefaultLoggerCapture log;
    {
        SqliteStoreFile::Opened opened =
            SqliteStoreFile::open(QStringLiteral("TestStoreFile"), settingsPath, SqliteStoreFile::Holds::Copies);
        QVERIFY(opened.readOnly);
        QVERIFY(!opened.inMemory);
        QVERIFY(opened.problem);
        QCOMPARE(opened.database.databaseName(), settingsPath);
        QSqlQuery count(opened.database);
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM settings")) && count.next());
        QCOMPARE(count.value(0).toInt(), 1);
        QVERIFY(!count.exec(QStringLiteral("DELETE FROM settings")));
        count = QSqlQuery();
        opened.database = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("TestStoreFile"));

    auto settings = std::make_unique<PersistentAppStateStorage>(settingsPath);
    QCOMPARE(settings->querySettings(QStringLiteral("prefs.language")), QByteArray("fr"));
    QVERIFY(settings->fileProblem());
    QCOMPARE(settings->database.databaseName(), settingsPath);
    settings->saveSettings(QStringLiteral("prefs.language"), "en");
    QCOMPARE(settings->querySettings(QStringLiteral("prefs.language")), QByteArray("en"));
    QVERIFY(!StoreTrouble::instance()->folder(StoreTrouble::Kind::CannotSave).isEmpty());

    RingLogSqlDatabase ringLogs(ringLogsPath);
    FailureDatabase failures(ringLogsPath, nullptr);
    QCOMPARE(ringLogs.countRecords(), int64_t(1));
    QCOMPARE(ringLogs.query(0).logContents(), makeRecord(1).logContents());
    const std::optional<FailureObject> failure = failures.getNextIssue();
    QVERIFY(failure);
    QCOMPARE(failure->logDetail, makeFailure(1).logDetail);
    // Writes are refused, once in the log per store and cause.
    ringLogs.append(makeRecord(2));
    ringLogs.append(makeRecord(3));
    QCOMPARE(ringLogs.countRecords(), int64_t(1));
    QCOMPARE(log.count(QStringLiteral("a ring log was not stored")), 1);
    // Told once per connection: the test's own and the store's on the
    // settings, the two stores' on the ring logs.
    for (const QString &path : {settingsPath, ringLogsPath})
        QCOMPARE(log.count(QStringLiteral("error Store file ") + path + QStringLiteral(" reads but refuses writes")), 2);
    QCOMPARE(log.count(QStringLiteral("cannot be used")), 0);
    if (unlocked) {
        // Writable again: each store's next write reaches the file, on the
        // connection it had, and the stores read on as before.
        for (const QString &path : {settingsPath, ringLogsPath, m_dir->path()})
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ringLogs.append(makeRecord(4));
        QCOMPARE(ringLogs.countRecords(), int64_t(2));
        QCOMPARE(ringLogs.query(1).logContents(), makeRecord(4).logContents());
        failures.appendIssue(makeFailure(5));
        QCOMPARE(failures.getNextIssue()->logDetail, makeFailure(1).logDetail);
        QCOMPARE(sqliteShell(ringLogsPath, QStringLiteral("SELECT COUNT(*) FROM failure_db")), QStringLiteral("2"));
        QCOMPARE(sqliteShell(ringLogsPath, QStringLiteral("SELECT COUNT(*) FROM serialized_ring_logs")),
                 QStringLiteral("2"));
    }
    settings.reset();
    QCOMPARE(sqliteShell(settingsPath, QStringLiteral("SELECT contents FROM settings WHERE id='prefs.language'")),
             unlocked ? QStringLiteral("en") : QStringLiteral("fr"));
}

void TestStoreFile::damagedFileKeepsRowsOfIntactPages_data()
{
    // store: what writes the file: the ring-log store (60 ring logs), the
    // settings store (12 settings and the recent searches' empty table), or
    // the sqlite3 tool (a table of 100,000 rows beside a small table of the
    // same columns);
    // table: the table whose rows are counted;
    // damage: the table's root page (an interior page) overwritten, the file
    // cut to half its pages, or an interior page below the root overwritten.
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("damage");
    QTest::newRow("ring logs, interior root page damaged") << "ringlogs" << "serialized_ring_logs" << "root";
    QTest::newRow("settings file cut short") << "settings" << "settings" << "cut";
    QTest::newRow("100,000 rows, an interior page damaged") << "tool" << "big" << "interior";
}

// A damaged store keeps every row that sits on an intact leaf page of its
// table, whatever SQLite's own walk through the table stops at: the sqlite3
// tool counts the rows of the fresh file and compares them with the file
// before the damage.
void TestStoreFile::damagedFileKeepsRowsOfIntactPages()
{
    QFETCH(QString, store);
    QFETCH(QString, table);
    QFETCH(QString, damage);
    const QString path = store == QLatin1String("settings") ? m_dir->filePath(PersistentAppStateStorage::FileName)
                         : store == QLatin1String("ringlogs") ? ringLogsPath()
                                                              : m_dir->filePath(QStringLiteral("store.db"));
    if (store == QLatin1String("ringlogs")) {
        RingLogSqlDatabase ringLogs(path);
        for (int i = 0; i < 60; ++i)
            ringLogs.append(makeRecord(i));
    } else if (store == QLatin1String("settings")) {
        PersistentAppStateStorage settings(path);
        for (int i = 0; i < 12; ++i)
            settings.saveSettings(QStringLiteral("prefs.k%1").arg(i), QByteArray(20, char('a' + i)));
    } else {
        sqliteShell(path, QStringLiteral("CREATE TABLE big (id INTEGER PRIMARY KEY, number INTEGER, label TEXT);"
                                         "CREATE TABLE small (id INTEGER PRIMARY KEY, number INTEGER, label TEXT);"
                                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < 100000) INSERT INTO big (number, label) "
                                         "SELECT i * 7, printf('row %08d of the big table, padded', i) FROM n;"
                                         "INSERT INTO small (number, label) VALUES (1, 'one'), (2, 'two');"));
    }
    const qint64 pageSize = sqliteShell(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    const qint64 pages = sqliteShell(path, QStringLiteral("PRAGMA page_count")).toLongLong();
    QVERIFY(pageSize > 0 && pages >= 4);
    const QString rowsBefore = sqliteShell(path, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table), true);
    const QString smallBefore = sqliteShell(path, QStringLiteral("SELECT * FROM small"), true);

    // The damage, and the rows on the table's leaf pages that it leaves
    // whole.
    qint64 damaged = 0;
    qint64 intactPages = pages;
    if (damage == QLatin1String("root")) {
        damaged = sqliteShell(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='%1'").arg(table))
                      .toLongLong();
    } else if (damage == QLatin1String("interior")) {
        const QStringList interior =
            sqliteShell(path, QStringLiteral("SELECT pageno FROM dbstat WHERE name='%1' AND pagetype='internal' "
                                             "AND path != '/' ORDER BY path")
                                  .arg(table))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(interior.size() >= 3, qPrintable(interior.join(QLatin1Char(' '))));
        damaged = interior.at(interior.size() / 2).toLongLong();
    } else {
        intactPages = pages / 2;
    }
    QVERIFY(damaged == 0
            || sqliteShell(path, QStringLiteral("SELECT pagetype FROM dbstat WHERE pageno=%1").arg(damaged))
                   == QLatin1String("internal"));
    const qint64 onIntactLeaves =
        sqliteShell(path, QStringLiteral("SELECT SUM(ncell) FROM dbstat WHERE name='%1' AND pagetype='leaf' "
                                         "AND pageno <= %2")
                              .arg(table)
                              .arg(intactPages))
            .toLongLong();
    QVERIFY(onIntactLeaves > 0);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damaged > 0) {
            QVERIFY(file.seek((damaged - 1) * pageSize));
            QVERIFY(file.write(QByteArray(int(pageSize), '\xA5')) == pageSize);
        } else {
            QVERIFY(file.resize(intactPages * pageSize + pageSize / 2));
        }
    }
    QVERIFY(sqliteShell(path, QStringLiteral("PRAGMA quick_check(1)")) != QLatin1String("ok"));

    DefaultLoggerCapture log;
    if (store == QLatin1String("ringlogs")) {
        RingLogSqlDatabase ringLogs(path);
        QCOMPARE(ringLogs.countRecords(), int64_t(onIntactLeaves));
    } else if (store == QLatin1String("settings")) {
        PersistentAppStateStorage settings(path);
        QCOMPARE(settings.querySettings(QStringLiteral("prefs.k11")), QByteArray(20, 'l'));
    } else {
        SqliteStoreFile::Opened opened = SqliteStoreFile::open(QStringLiteral("TestStoreFile"), path);
        QVERIFY(opened.problem);
        QVERIFY(!opened.inMemory);
        opened.database.close();
        opened.database = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("TestStoreFile"));
    }
    QCOMPARE(log.count(QStringLiteral("error Store file ") + path + QStringLiteral(" is damaged")), 1);
    QCOMPARE(QDir(m_dir->path()).entryList({QFileInfo(path).fileName() + QStringLiteral(".*.damaged")}).size(), 1);

    // Judged by the sqlite3 tool: a whole file whose rows are those on the
    // intact leaves, each as it was.
    QCOMPARE(sqliteShell(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(sqliteShell(path, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong(), onIntactLeaves);
    const QStringList before = rowsBefore.split(QLatin1Char('\n'));
    const QStringList after =
        sqliteShell(path, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table), true).split(QLatin1Char('\n'));
    if (onIntactLeaves == before.size())
        QCOMPARE(after, before);
    const QSet<QString> known(before.cbegin(), before.cend());
    for (const QString &row : after)
        QVERIFY2(known.contains(row), qPrintable(row.left(200)));
    // No row goes to another table of the same columns.
    if (store == QLatin1String("tool"))
        QCOMPARE(sqliteShell(path, QStringLiteral("SELECT * FROM small"), true), smallBefore);
}

QTEST_GUILESS_MAIN(TestStoreFile)
#include "tst_storefile.moc"
