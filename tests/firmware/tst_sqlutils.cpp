// The SQL helpers: every failure is logged and raised, a failing piece of
// work rolls its transaction back.
#include "firmwaretest.h"

#include "error.h"
#include "models/db_utils/vxsqldatabase.h"
#include "models/db_utils/vxsqlquery.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

class TestSqlUtils : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void prepareOfBadStatementThrows();
    void failingWorkRollsBack();
    void succeedingWorkCommits();
    void failedCommitIsRaised();

private:
    int count();
    // Created once per test object, so the database file persists across test functions; init
    // recreates the table only if it is missing and then empties it.
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

void TestSqlUtils::init()
{
    // Uses a named connection, so cleanup can remove it. m_db must release its handle first,
    // otherwise Qt warns that the connection is still in use.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sqlutils"));
    m_db.setDatabaseName(m_dir.filePath(QStringLiteral("t.db")));
    QVERIFY(m_db.open());
    VXSqlQuery(m_db).executeOrThrow(QStringLiteral("CREATE TABLE IF NOT EXISTS t (v INTEGER NOT NULL)"));
    // Clearing the rows gives each test an empty table, even though the file and any rows from
    // earlier tests survive.
    VXSqlQuery(m_db).executeOrThrow(QStringLiteral("DELETE FROM t"));
}

void TestSqlUtils::cleanup()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("sqlutils"));
}

int TestSqlUtils::count()
{
    VXSqlQuery query(m_db);
    query.executeOrThrow(QStringLiteral("SELECT COUNT(*) FROM t"));
    // Returns -1 if the count query yields no row.
    return query.next() ? query.value(0).toInt() : -1;
}

void TestSqlUtils::prepareOfBadStatementThrows()
{
    FirmwareLogs logs;
    VXSqlQuery query(m_db);
    try {
        // "SELEC" is not valid SQL, so SQLite refuses to prepare the statement.
        query.prepareOrThrow(QStringLiteral("SELEC nothing"));
        QFAIL("prepared");
    } catch (const Error &error) {
        QCOMPARE(error.errorCode(), VaxonErrorCodes::VaxonError::GeneralError);
        QCOMPARE(error.text(), QStringLiteral("Failed to prepare SQL query"));
        QVERIFY2(error.detail().startsWith(QLatin1String("QSqlError(")), qPrintable(error.detail()));
        // The critical log line contains the same detail text that the Error carries.
        QVERIFY(logs.containsPrefix(spdlog::level::critical,
                                    "Failed to prepare query - " + error.detail().toStdString()));
    }
}

void TestSqlUtils::failingWorkRollsBack()
{
    FirmwareLogs logs;
    try {
        VXSqlDatabase::callOnTransaction(m_db, [this] {
            VXSqlQuery(m_db).executeOrThrow(QStringLiteral("INSERT INTO t VALUES (1)"));
            // This second insert breaks the NOT NULL constraint after the first insert succeeded.
            // The count of 0 at the end shows the first insert was rolled back too.
            VXSqlQuery(m_db).executeOrThrow(QStringLiteral("INSERT INTO t VALUES (NULL)"));
        });
        QFAIL("committed");
    } catch (const Error &error) {
        // The Error raised inside the work, unchanged.
        QCOMPARE(error.errorCode(), VaxonErrorCodes::VaxonError::GeneralError);
        QCOMPARE(error.text(), QStringLiteral("Failed to execute SQL query"));
        QVERIFY(error.detail().contains(QLatin1String("NOT NULL")));
    }
    QVERIFY(logs.containsPrefix(spdlog::level::critical, "Failed to execute query - "));
    // Besides the query failure, the transaction wrapper logs its own line, which quotes the
    // error's text.
    QVERIFY(logs.containsPrefix(spdlog::level::critical, "SQL Transaction failed because of exception Failed to execute SQL query"));
    QCOMPARE(count(), 0);
}

void TestSqlUtils::succeedingWorkCommits()
{
    VXSqlDatabase::callOnTransaction(m_db, [this] {
        VXSqlQuery insert(m_db);
        insert.prepareOrThrow(QStringLiteral("INSERT INTO t VALUES (?)"));
        // Binds 5 to the single placeholder; the test checks only the row count, not the value.
        insert.addBindValue(5);
        insert.executeOrThrow();
    });
    QCOMPARE(count(), 1);
}

void TestSqlUtils::failedCommitIsRaised()
{
    // A second connection holds a read lock, so the commit of a write cannot finish.
    QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
    reader.setDatabaseName(m_db.databaseName());
    // A busy timeout of 0 makes the lock conflict fail at once instead of waiting.
    reader.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    // m_db is closed and reopened so its new connect options take effect, because they are applied
    // when the connection opens.
    m_db.close();
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    QVERIFY(m_db.open());
    QVERIFY(reader.open());
    {
        QSqlQuery hold(reader);
        QVERIFY(hold.exec(QStringLiteral("BEGIN")));
        // Stepping a SELECT inside BEGIN makes the reader hold a read lock on the file until
        // COMMIT.
        QVERIFY(hold.exec(QStringLiteral("SELECT * FROM t")));
        hold.next();
        FirmwareLogs logs;
        bool raised = false;
        try {
            VXSqlDatabase::callOnTransaction(m_db, [this] {
                VXSqlQuery(m_db).executeOrThrow(QStringLiteral("INSERT INTO t VALUES (2)"));
            });
        } catch (const Error &error) {
            raised = true;
            QCOMPARE(error.text(), QStringLiteral("Failed to commit SQL transaction"));
        }
        QVERIFY(raised);
        QVERIFY(logs.containsPrefix(spdlog::level::critical, "Failed to commit transaction - "));
        // Releases the active statement before COMMIT ends the reader's transaction.
        hold.finish();
        QVERIFY(hold.exec(QStringLiteral("COMMIT")));
    }
    // Ends any transaction the failed commit left open on m_db, before the next test's init.
    m_db.rollback();
    reader.close();
    // The handle is dropped before removeDatabase, as in cleanup.
    reader = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
}

VAXON_FIRMWARE_TEST_MAIN(TestSqlUtils)
#include "tst_sqlutils.moc"
