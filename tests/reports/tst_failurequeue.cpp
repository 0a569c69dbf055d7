/*
 * Tests the failure queue against its SQLite file: table layout and encoding, trimming on open to
 * the sixteen newest reports by time, oldest-first handout and removal, fallback to memory for
 * unusable files, removals held in memory when the file refuses them, and decoding of damaged
 * kv_map bytes. Each test gets its own database file in one temporary folder, named after the test
 * function. Captured log records let tests count the queue's messages. The sqlite3 shell and a
 * Python reader check the file without going through FailureDatabase.
 */
#include "models/failuredatabase.h"
#include "ordinarypermissions.h"
#include "reportstestsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>
#include <stdexcept>

using namespace reportstest;

class TestFailureQueue : public QObject
{
    Q_OBJECT

    std::shared_ptr<LogCapture> m_log;
    // Shared by all tests and removed with the test object, so files from earlier tests stay until
    // the run ends.
    QTemporaryDir m_dir;
    // Set anew by init for each test function, so no test sees another's rows.
    QString m_path;

    // Builds an issue with only a time, given in whole UTC seconds, and a description; every other
    // field stays at its default.
    FailureObject report(qint64 seconds, const QString &description)
    {
        FailureObject issue;
        issue.when = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        issue.description = description;
        return issue;
    }

private slots:
    // Installed once; the capture stays the default logger for every test.
    void initTestCase() { m_log = captureLogs(); }

    void init()
    {
        // Emptied so that message counts cover only the current test.
        m_log->clear();
        m_path = m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()));
    }

    void tableAndEncodingAsStored()
    {
        {
            // The inner scope closes the queue before the shell reads the file.
            FailureDatabase queue(m_path, nullptr);
            QCOMPARE(logged(*m_log, "Created log database"), 1);
            QCOMPARE(logged(*m_log, "0 existing items in DB"), 1);

            FailureObject issue;
            // The 890 ms are not kept: the issue reads back at 05:06:07 and when_ts holds whole
            // seconds.
            issue.when = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
            issue.description = QStringLiteral("Kopplung fehlgeschlagen – 指輪 ✓");
            // An embedded NUL in a 9-byte blob checks that blobs are not cut at the first zero
            // byte.
            issue.logDetail = QByteArray("log\0bytes", 9);
            issue.ringLog = QByteArray::fromHex("00ff10");
            // Keys with non-ASCII text, a character outside the BMP (a surrogate pair in UTF-16)
            // and a null value must round-trip unchanged through kv_map.
            issue.keyValues = {{QStringLiteral("title"), QStringLiteral("Setup")},
                               {QStringLiteral("SerialMacString"), QStringLiteral("C0FE00000001")},
                               {QStringLiteral("Ünïcode"), QStringLiteral("𝄞 clef")},
                               {QStringLiteral("empty"), QString()}};
            queue.appendIssue(issue);
            // An earlier time than the first issue, so getNextIssue hands this one out first
            // despite its higher id.
            queue.appendIssue(report(1, QString()));

            const auto first = queue.getNextIssue();
            QVERIFY(first);
            QCOMPARE(first->when, QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
            QCOMPARE(first->keyValues.size(), 0);
            QCOMPARE(first->ringLog, QByteArray());
            // Without this removal the next call would return the same issue again.
            queue.removeIssue(first->issueId);

            const auto second = queue.getNextIssue();
            QVERIFY(second);
            QCOMPARE(second->description, issue.description);
            QCOMPARE(second->when, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
            QCOMPARE(second->logDetail, issue.logDetail);
            QCOMPARE(second->ringLog, issue.ringLog);
            QCOMPARE(second->keyValues, issue.keyValues);
        }

        // The sqlite3 shell judges the table: six columns in this order.
        QCOMPARE(sqlite(m_path, QStringLiteral("SELECT name || ':' || type || ':' || pk FROM pragma_table_info('failure_db')"))
                     .split('\n'),
                 QStringList({"issue_id:INTEGER:1", "when_ts:INTEGER:0", "description:TEXT:0", "log_detail:BLOB:0",
                              "ring_log:BLOB:0", "kv_map:BLOB:0"}));
        QVERIFY(sqlite(m_path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='failure_db'"))
                    .contains(QStringLiteral("AUTOINCREMENT")));
        // The stored seconds of 2026-03-04 05:06:07 UTC, with the milliseconds dropped.
        QCOMPARE(sqlite(m_path, QStringLiteral("SELECT when_ts FROM failure_db")), QStringLiteral("1772600767"));

        // An independent reader takes kv_map for Qt's data-stream map.
        const QJsonArray pairs = decodeKvMap(sqlite(m_path, QStringLiteral("SELECT hex(kv_map) FROM failure_db")));
        // Pairs come out sorted by key ('S' < 'e' < 't' < 'Ü' by UTF-16 code unit), not in
        // insertion order, and the null value reads as "".
        QCOMPARE(QJsonDocument(pairs).toJson(QJsonDocument::Compact),
                 QByteArray(R"([["SerialMacString","C0FE00000001"],["empty",""],["title","Setup"],)"
                            R"(["Ünïcode","𝄞 clef"]])"));
    }

    void startKeepsTheSixteenNewest()
    {
        {
            // The first opening only fills the file; trimming is checked on the second opening.
            FailureDatabase queue(m_path, nullptr);
            // Stored out of time order: the trim goes by when_ts, not by id.
            QList<int> seconds;
            for (int i = 1; i <= 20; ++i)
                seconds << i * 100;
            // A fixed seed keeps the shuffled insertion order the same on every run.
            std::shuffle(seconds.begin(), seconds.end(), std::mt19937(46));
            for (int s : seconds)
                queue.appendIssue(report(s, QString::number(s)));
        }
        m_log->clear();
        {
            FailureDatabase queue(m_path, nullptr);
            // Twenty rows at 100 through 2000 s: the four oldest (100 to 400 s) go, so the oldest
            // left is 500.
            QCOMPARE(logged(*m_log, "20 existing items in DB"), 1);
            QCOMPARE(logged(*m_log, "Delete excess items from DB"), 1);
            QCOMPARE(queue.getNextIssue()->description, QStringLiteral("500"));
        }
        QStringList expected;
        for (int i = 5; i <= 20; ++i)
            expected << QString::number(i * 100);
        // Sixteen rows remain, 500 through 2000 s in steps of 100.
        QCOMPARE(sqlite(m_path, QStringLiteral("SELECT when_ts FROM failure_db ORDER BY when_ts")).split('\n'), expected);

        // Sixteen or fewer: nothing deleted.
        m_log->clear();
        // Exactly sixteen rows is at the limit, so no delete runs.
        FailureDatabase again(m_path, nullptr);
        QCOMPARE(logged(*m_log, "16 existing items in DB"), 1);
        QCOMPARE(logged(*m_log, "Delete excess items from DB"), 0);
    }

    void nextAndRemove()
    {
        FailureDatabase queue(m_path, nullptr);
        // An empty queue gives a null result and logs that nothing is left.
        QVERIFY(!queue.getNextIssue());
        QCOMPARE(logged(*m_log, "No more issues in DB"), 1);
        queue.appendIssue(report(20, QStringLiteral("newer")));
        queue.appendIssue(report(10, QStringLiteral("older")));
        const auto next = queue.getNextIssue();
        QCOMPARE(next->description, QStringLiteral("older"));
        // Handing out does not consume: the same issue comes back until it is removed.
        QCOMPARE(queue.getNextIssue()->issueId, next->issueId);

        // An id that is not stored still logs a deletion and removes nothing; both rows remain.
        queue.removeIssue(4711);
        QCOMPARE(logged(*m_log, "Issue 4711 deleted from DB"), 1);
        QCOMPARE(sqlite(m_path, QStringLiteral("SELECT COUNT(*) FROM failure_db")), QStringLiteral("2"));
        queue.removeIssue(next->issueId);
        QCOMPARE(queue.getNextIssue()->description, QStringLiteral("newer"));
    }

    // A file that cannot be used leaves this run's queue in memory; one that
    // is no database is set aside and the queue made anew.
    void unusableFileLeavesAQueueInMemory()
    {
        // A plain file named blocker means no folder can be created below it, so the queue cannot
        // open its file there.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        {
            FailureDatabase queue(m_dir.filePath(QStringLiteral("blocker/folder/ringlogs.db")), nullptr);
            queue.appendIssue(report(10, QStringLiteral("kept in memory")));
            // The issue is still kept and handed out for the lifetime of this queue.
            QCOMPARE(queue.getNextIssue()->description, QStringLiteral("kept in memory"));
        }
        const QString junkPath = m_dir.filePath(QStringLiteral("junk/ringlogs.db"));
        QVERIFY(QDir().mkpath(QFileInfo(junkPath).absolutePath()));
        QFile junk(junkPath);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // Filler bytes that are no SQLite file, so the open must set the file aside.
        junk.write(QByteArray(2048, '\x5a'));
        junk.close();
        {
            FailureDatabase queue(junkPath, nullptr);
            QVERIFY(!queue.getNextIssue());
            queue.appendIssue(report(10, QStringLiteral("new")));
        }
        QCOMPARE(sqlite(junkPath, QStringLiteral("SELECT description FROM failure_db")), QStringLiteral("new"));
        // Exactly one damaged copy is set aside next to the new database.
        QCOMPARE(QDir(QFileInfo(junkPath).absolutePath()).entryList({QStringLiteral("ringlogs.db.*.damaged")}).size(), 1);
        // The connection name is free again for the next opening.
        FailureDatabase queue(m_path, nullptr);
        QVERIFY(!queue.getNextIssue());
    }

    // A removal the file refuses waits in memory: the report is not given
    // again, the next one is. lock: what refuses, and until when: the file
    // for good (its reports come again at the next opening), or the folder
    // for a while (the next use of the queue takes the removal).
    void refusedRemovalWaitsInMemory_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("read-only file") << "file";
        QTest::newRow("folder read-only for a while") << "folder";
    }
    void refusedRemovalWaitsInMemory()
    {
        QFETCH(QString, lock);
        // Each data row gets its own folder, named by its data tag.
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/ringlogs.db");
        {
            FailureDatabase queue(path, nullptr);
            for (int i = 1; i <= 3; ++i)
                queue.appendIssue(report(i * 10, QStringLiteral("report %1").arg(i)));
        }
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const QFile::Permissions writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // Makes the folder writable again on every exit, including the early return, so the
        // temporary folder can be deleted.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, writable); });
        {
            const OrdinaryPermissions ordinary;
            if (lock == QLatin1String("file"))
                QVERIFY(QFile::setPermissions(path, readOnly));
            FailureDatabase queue(path, nullptr);
            // The folder is locked only after opening, so the open succeeds first; the owner keeps
            // search permission so the file stays reachable.
            if (lock == QLatin1String("folder"))
                QVERIFY(QFile::setPermissions(folder, readOnly | QFile::ExeOwner));

            QStringList given;
            // Up to four rounds: the fourth must find nothing, which shows a refused removal is
            // not handed out again.
            for (int i = 0; i < 4; ++i) {
                const auto next = queue.getNextIssue();
                if (!next)
                    break;
                given << next->description;
                queue.removeIssue(next->issueId);
            }
            QCOMPARE(given, QStringList({"report 1", "report 2", "report 3"}));
            // The file still holds all three rows; only memory knows they were removed.
            QCOMPARE(sqlite(path, QStringLiteral("SELECT COUNT(*) FROM failure_db")), QStringLiteral("3"));
            QCOMPARE(loggedContaining(*m_log, "which refused its removal"), 3);

            if (lock == QLatin1String("folder")) {
                // Writable again: the next use takes every waiting removal.
                QVERIFY(QFile::setPermissions(folder, writable));
                // This use of the queue first carries out the three waiting removals, which leaves
                // only report 4 in the file.
                queue.appendIssue(report(40, QStringLiteral("report 4")));
                QCOMPARE(sqlite(path, QStringLiteral("SELECT description FROM failure_db")), QStringLiteral("report 4"));
                QCOMPARE(queue.getNextIssue()->description, QStringLiteral("report 4"));
                return;
            }
        }
        // A later start gives the reports again, once more each.
        FailureDatabase again(path, nullptr);
        // The removals held in memory end with the closed queue, so the read-only file hands out
        // its oldest report again.
        QCOMPARE(again.getNextIssue()->description, QStringLiteral("report 1"));
    }

    void damagedMapsReadAsEmpty_data()
    {
        // Each row breaks the map in a different way: no bytes, a count with no entries, a count
        // far beyond the data, a string longer than the bytes left, and an odd byte length for
        // UTF-16 text.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("count only, entries missing") << QByteArray::fromHex("00000001");
        QTest::newRow("huge count") << QByteArray::fromHex("fffffff0") + QByteArray(64, '\0');
        QTest::newRow("string cut short") << QByteArray::fromHex("00000001000000080041");
        QTest::newRow("odd string length") << QByteArray::fromHex("000000010000000100410000000000");
    }

    void damagedMapsReadAsEmpty()
    {
        QFETCH(QByteArray, bytes);
        // Any of these damaged encodings must decode to an empty map, never to a partial one.
        QVERIFY(FailureQueueCoding::decodeKeyValues(bytes).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFailureQueue)
#include "tst_failurequeue.moc"
