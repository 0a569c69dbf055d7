#include "defaultloggercapture.h"
#include "models/db_utils/storetrouble.h"
#include "persistentappstatestorage.h"
#include "sqlitefilefaults.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

QByteArray encoded(const QVariant &value)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(PersistentAppStateInterface::StreamVersion);
    stream << value;
    return blob;
}

// The value under the key in the file at path, read by a connection of its own.
QByteArray storedIn(const QString &path, const QString &key)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT hex(contents) FROM settings WHERE id='%1'").arg(key)});
    sqlite.waitForFinished();
    return QByteArray::fromHex(sqlite.readAllStandardOutput().trimmed());
}

} // namespace

class TestPersistentStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void schemaIsCreatedAsStated();
    void reopeningKeepsRowsAndLogsCreation();
    void writesStayFlushedAfterOpening();
    void badFileNeverStopsTheStore_data();
    void badFileNeverStopsTheStore();
    void absentKeyReadsAsEmptyAndDefault();
    void emptyBlobDeletesKey();
    void emptyKeyIsRejected();
    void variantsSurviveARestart_data();
    void variantsSurviveARestart();
    void nullVariantDeletesKey();
    void unencodableVariantIsRefused();
    void undecodableBlobReadsAsAbsent_data();
    void undecodableBlobReadsAsAbsent();
    void transactionCommitsBody();
    void throwingBodyLeavesNoKeyWritten();
    void nestedTransactionFailsAndRollsBackOuter();
    void clearingUnknownScopeChangesNothing();
    void clearingScopeDeletesItsKeysOnly();
    void clearingScopeRemovesKeysOfEarlierRuns();
    void clearingScopeRegisteredWithoutKeysSignals();
    void registeringScopesWritesNothing();
    void rolledBackListingIsWrittenAgain();
    void failedStatementsNeverThrow();
    void refusedWritesWaitForTheNextSave_data();
    void refusedWritesWaitForTheNextSave();
    void fileDeletedWhileRunningTakesTheNextSave();
    void refusedWritesAreTriedOneByOne_data();
    void refusedWritesAreTriedOneByOne();
    void waitingGroupsAreTriedOneByOne_data();
    void waitingGroupsAreTriedOneByOne();
    void transactionAfterARefusedWriteIsAllOrNothing_data();
    void transactionAfterARefusedWriteIsAllOrNothing();
    void waitingWritesAreStoredAtExit_data();
    void waitingWritesAreStoredAtExit();
    void fileDeletedOrReplacedGetsEverySetting_data();
    void fileDeletedOrReplacedGetsEverySetting();
    void fileThatRefusesWritesIsReadAndUsed();
    void fileThatRefusedWritesAtOpeningTakesThemLater_data();
    void fileThatRefusedWritesAtOpeningTakesThemLater();
    void damageFoundLaterSetsTheFileAside_data();
    void damageFoundLaterSetsTheFileAside();
    void damagedFileKeepsWhatStillReads_data();
    void damagedFileKeepsWhatStillReads();
    void bindableIsSharedPerKey();
    void bindableWritesChangesOnly();

private:
    std::unique_ptr<PersistentAppStateStorage> open();
    // The file may not grow past its pages, as on a full disk: a change that
    // needs a new page is refused, one that fits in place is taken.
    bool fillTheDisk();
    bool makeRoom();
    QString dbPath() const { return m_dir->filePath(PersistentAppStateStorage::FileName); }
    QStringList storedKeys() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PersistentAppStateStorage> m_store;
};

std::unique_ptr<PersistentAppStateStorage> TestPersistentStore::open()
{
    return std::make_unique<PersistentAppStateStorage>(dbPath());
}

bool TestPersistentStore::fillTheDisk()
{
    QSqlQuery pragma(m_store->database);
    if (!pragma.exec(QStringLiteral("PRAGMA page_count")) || !pragma.next())
        return false;
    const int pages = pragma.value(0).toInt();
    return pragma.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
}

bool TestPersistentStore::makeRoom()
{
    QSqlQuery pragma(m_store->database);
    return pragma.exec(QStringLiteral("PRAGMA max_page_count = 1000000"));
}

void TestPersistentStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = open();
}

void TestPersistentStore::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

void TestPersistentStore::schemaIsCreatedAsStated()
{
    m_store.reset();
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dbPath(), QStringLiteral(".schema")});
    QVERIFY(sqlite.waitForFinished());
    QCOMPARE(sqlite.exitCode(), 0);
    const QString expected = QStringLiteral("CREATE TABLE IF NOT EXISTS \"settings\" (\n"
                                            "    \"id\"\tTEXT,\n"
                                            "    \"contents\"\tBLOB,\n"
                                            "    PRIMARY KEY(\"id\")\n"
                                            ");\n"
                                            "CREATE TABLE recent_searches (\n"
                                            "    search_id\tINTEGER,\n"
                                            "    search_text\tTEXT,\n"
                                            "    PRIMARY KEY(search_id AUTOINCREMENT)\n"
                                            ");\n"
                                            "CREATE TABLE sqlite_sequence(name,seq);\n");
    QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()), expected);
}

void TestPersistentStore::reopeningKeepsRowsAndLogsCreation()
{
    m_store->saveSettings(QStringLiteral("prefs.a"), "1");
    m_store.reset();
    DefaultLoggerCapture log;
    m_store = open();
    QCOMPARE(log.count(QStringLiteral("info Created log database")), 1);
    QCOMPARE(log.count(QStringLiteral("info Created search database")), 1);
    QCOMPARE(m_store->querySettings(QStringLiteral("prefs.a")), QByteArray("1"));
}

// Opening checks that the file can be written with a write that goes
// without disk flushes; the store's own writes after it are flushed as
// SQLite's default (FULL) has them, on a new file and on an existing one.
void TestPersistentStore::writesStayFlushedAfterOpening()
{
    for (const char *file : {"new", "existing"}) {
        m_store.reset();
        m_store = open();
        QSqlQuery query(m_store->database);
        QVERIFY2(query.exec(QStringLiteral("PRAGMA synchronous")) && query.next(), file);
        QCOMPARE(query.value(0).toInt(), 2);
    }
}

void TestPersistentStore::badFileNeverStopsTheStore_data()
{
    // form: what lies where the file should be;
    // setAside: the damaged bytes are moved beside it and the store made anew;
    // inMemory: the file cannot be used and is left as it is.
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("setAside");
    QTest::addColumn<bool>("inMemory");
    QTest::newRow("4 KiB of random bytes") << "random" << true << false;
    QTest::newRow("text that is no database") << "text" << true << false;
    QTest::newRow("empty file: a new database") << "empty" << false << false;
    QTest::newRow("a folder in its place") << "folder" << false << true;
    QTest::newRow("its folder cannot be made") << "blocked" << false << true;
}

void TestPersistentStore::badFileNeverStopsTheStore()
{
    QFETCH(QString, form);
    QFETCH(bool, setAside);
    QFETCH(bool, inMemory);
    m_store.reset();
    QVERIFY(QFile::remove(dbPath()));

    QString path = dbPath();
    QByteArray bytes;
    if (form == QLatin1String("random")) {
        bytes.resize(4096);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    } else if (form == QLatin1String("text")) {
        bytes = "prefs.eulaAccepted=true\n";
    } else if (form == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (form == QLatin1String("blocked")) {
        // A regular file where a folder would have to be.
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        path = m_dir->filePath(QStringLiteral("blocker/sub/appstate_v2.db"));
    }
    if (form == QLatin1String("random") || form == QLatin1String("text") || form == QLatin1String("empty")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    DefaultLoggerCapture log;
    auto store = std::make_unique<PersistentAppStateStorage>(path);
    QCOMPARE(bool(store->fileProblem()), setAside || inMemory);
    // Usable either way.
    store->saveSettings(QStringLiteral("k"), "v");
    QCOMPARE(store->querySettings(QStringLiteral("k")), QByteArray("v"));

    const QStringList damaged = QDir(m_dir->path()).entryList({QStringLiteral("appstate_v2.db.*.damaged")});
    QCOMPARE(damaged.size(), setAside ? 1 : 0);
    if (setAside) {
        QCOMPARE(log.count(QStringLiteral("error Store file ") + path + QStringLiteral(" is damaged")), 1);
        QFile kept(m_dir->filePath(damaged.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }
    if (inMemory)
        QCOMPARE(log.count(QStringLiteral("error Store file ") + path + QStringLiteral(" cannot be used")), 1);
    store.reset();
    QVERIFY(!QSqlDatabase::contains(PersistentAppStateStorage::ConnectionName));

    if (inMemory) {
        // Nothing was written to, or instead of, what lies there.
        QCOMPARE(QFileInfo(path).isDir(), form == QLatin1String("folder"));
    } else {
        // The new file is a database that the sqlite3 shell reads.
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT contents FROM settings WHERE id='k'")});
        QVERIFY(sqlite.waitForFinished());
        QCOMPARE(sqlite.readAllStandardOutput().trimmed(), QByteArray("v"));
    }
}

void TestPersistentStore::absentKeyReadsAsEmptyAndDefault()
{
    const QString key = QStringLiteral("never.written");
    QVERIFY(m_store->querySettings(key).isEmpty());
    QVERIFY(!m_store->hasKey(key));
    QCOMPARE(m_store->queryVariant(key, 42), QVariant(42));
}

void TestPersistentStore::emptyBlobDeletesKey()
{
    const QString key = QStringLiteral("prefs.blob");
    m_store->saveSettings(key, "abc");
    QVERIFY(m_store->hasKey(key));
    m_store->saveSettings(key, QByteArray());
    QVERIFY(!m_store->hasKey(key));
    QVERIFY(m_store->querySettings(key).isEmpty());
}

void TestPersistentStore::emptyKeyIsRejected()
{
    auto expectKeyIsEmpty = [](auto &&call) {
        try {
            call();
        } catch (const std::invalid_argument &error) {
            return QByteArray(error.what()) == "Key is empty";
        }
        return false;
    };
    QVERIFY(expectKeyIsEmpty([&] { m_store->querySettings(QString()); }));
    QVERIFY(expectKeyIsEmpty([&] { m_store->saveSettings(QString(), "x"); }));
    m_store->removeKey(QString()); // matches no row, no error
}

void TestPersistentStore::variantsSurviveARestart_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("bool false") << QVariant(false);
    QTest::newRow("int") << QVariant(7);
    QTest::newRow("double") << QVariant(2.5);
    QTest::newRow("non-ASCII text") << QVariant(QString::fromUtf8("fran\xc3\xa7\x61is \xe2\x9c\x93"));
    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("x"), 1}, {QStringLiteral("y"), QStringLiteral("z")}});
    QTest::newRow("UTC time") << QVariant(QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QTest::newRow("time with offset") << QVariant(QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3600));
    QTest::newRow("date") << QVariant(QDate(2027, 1, 2));
}

void TestPersistentStore::variantsSurviveARestart()
{
    QFETCH(QVariant, value);
    const QString key = QStringLiteral("prefs.value");
    m_store->saveVariant(key, value);
    m_store.reset();
    m_store = open();
    QCOMPARE(m_store->queryVariant(key, QVariant()), value);
}

void TestPersistentStore::nullVariantDeletesKey()
{
    const QString key = QStringLiteral("prefs.value");
    m_store->saveVariant(key, 1);
    m_store->saveVariant(key, QVariant());
    QVERIFY(!m_store->hasKey(key));
}

void TestPersistentStore::unencodableVariantIsRefused()
{
    struct NotStreamable
    {
        int x = 0;
    };
    const QString key = QStringLiteral("prefs.value");
    m_store->saveVariant(key, 5);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             m_store->saveVariant(key, QVariant::fromValue(NotStreamable{})));
    QCOMPARE(m_store->queryVariant(key, 0), QVariant(5)); // the earlier value is kept
}

void TestPersistentStore::undecodableBlobReadsAsAbsent_data()
{
    QTest::addColumn<QByteArray>("blob");
    const QByteArray text = encoded(QStringLiteral("hello world"));
    QTest::newRow("truncated") << text.left(text.size() - 3);
    QTest::newRow("unknown type id") << QByteArray::fromHex("7fffff0000deadbeef");
    QTest::newRow("unknown type id alone") << QByteArray::fromHex("7fffff0000");
    QTest::newRow("trailing bytes") << text + QByteArray("junk");
    QTest::newRow("one byte") << QByteArray("\x01", 1);
    // Blobs that Qt's own readers would misread: a bit array whose count
    // reaches far past its bytes (an out-of-bounds write in Qt 6.4, at every
    // start when under a settings key), lists nested deep enough to exhaust
    // the stack, a type named at run time (an enum read into any value).
    QTest::newRow("bit array with a huge count") << QByteArray::fromHex("0000000d007fffffff00000000");
    QByteArray nested;
    for (int i = 0; i < 100000; ++i)
        nested += QByteArray::fromHex("000000090000000001");
    nested += encoded(1);
    QTest::newRow("lists nested 100000 deep") << nested;
    QByteArray named = QByteArray::fromHex("0001000000");
    {
        QDataStream stream(&named, QIODevice::Append);
        stream << QByteArray("Qt::Orientation") << qint32(77);
    }
    QTest::newRow("enum type named in the blob") << named;
    QTest::newRow("a map where a text is held") << encoded(QVariantMap{{QStringLiteral("a"), 1}});
}

void TestPersistentStore::undecodableBlobReadsAsAbsent()
{
    QFETCH(QByteArray, blob);
    const QString bad = QStringLiteral("prefs.corrupted");
    const QString good = QStringLiteral("prefs.good");
    m_store->saveVariant(good, QStringLiteral("kept"));
    m_store->saveSettings(bad, blob);

    DefaultLoggerCapture log;
    QCOMPARE(m_store->queryVariant(bad, QStringLiteral("default")), QVariant(QStringLiteral("default")));
    QCOMPARE(log.count(QStringLiteral("error Stored value of prefs.corrupted cannot be decoded")), 1);
    // Nothing is lost: the blob stays for inspection, the other key reads.
    QCOMPARE(m_store->querySettings(bad), blob);
    QCOMPARE(m_store->queryVariant(good, QVariant()), QVariant(QStringLiteral("kept")));
}

void TestPersistentStore::transactionCommitsBody()
{
    const int result = m_store->runInTransaction([&] {
        m_store->saveSettings(QStringLiteral("a"), "1");
        m_store->saveSettings(QStringLiteral("b"), "2");
        return 3;
    });
    QCOMPARE(result, 3);
    QVERIFY(m_store->hasKey(QStringLiteral("a")));
    QVERIFY(m_store->hasKey(QStringLiteral("b")));
}

void TestPersistentStore::throwingBodyLeavesNoKeyWritten()
{
    m_store->saveSettings(QStringLiteral("a"), "old");
    bool caught = false;
    try {
        m_store->runInTransaction([&] {
            m_store->saveSettings(QStringLiteral("a"), "new");
            m_store->saveSettings(QStringLiteral("b"), "2");
            throw std::out_of_range("body failed");
        });
    } catch (const std::out_of_range &error) {
        caught = QByteArray(error.what()) == "body failed";
    }
    QVERIFY(caught);
    QCOMPARE(m_store->querySettings(QStringLiteral("a")), QByteArray("old"));
    QVERIFY(!m_store->hasKey(QStringLiteral("b")));

    // The store is usable afterwards, also for another transaction.
    m_store->runInTransaction([&] { m_store->saveSettings(QStringLiteral("c"), "3"); });
    QVERIFY(m_store->hasKey(QStringLiteral("c")));
}

void TestPersistentStore::nestedTransactionFailsAndRollsBackOuter()
{
    // SQLite has no nested transactions: the inner begin fails, which fails
    // and rolls back the outer transaction as well.
    DefaultLoggerCapture log;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_store->runInTransaction([&] {
        m_store->saveSettings(QStringLiteral("outer"), "1");
        m_store->runInTransaction([&] { m_store->saveSettings(QStringLiteral("inner"), "2"); });
    }));
    QCOMPARE(log.count(QStringLiteral("critical Can't start transaction")), 1);
    QVERIFY(!m_store->hasKey(QStringLiteral("outer")));
    QVERIFY(!m_store->hasKey(QStringLiteral("inner")));
}

void TestPersistentStore::clearingUnknownScopeChangesNothing()
{
    m_store->saveSettings(QStringLiteral("ring.state"), "x");
    QSignalSpy cleared(m_store.get(), &PersistentAppStateInterface::scopeCleared);
    DefaultLoggerCapture log;
    m_store->clearScope(QStringLiteral("ring"));
    QCOMPARE(log.count(QStringLiteral("warning No properties defined for scope ring")), 1);
    QCOMPARE(cleared.count(), 0);
    QVERIFY(m_store->hasKey(QStringLiteral("ring.state")));
}

void TestPersistentStore::clearingScopeDeletesItsKeysOnly()
{
    m_store->addScopeProperties(QStringLiteral("ring"), {QStringLiteral("ring.a"), QStringLiteral("ring.b")});
    m_store->addScopeProperties(QStringLiteral("ring"), {QStringLiteral("ring.a")});
    m_store->addScopeProperties(QStringLiteral("ring.1"), {QStringLiteral("ring.1.a")});
    m_store->saveSettings(QStringLiteral("ring.a"), "1"); // ring.b stays absent
    m_store->saveSettings(QStringLiteral("ring.1.a"), "2");
    m_store->saveSettings(QStringLiteral("prefs.x"), "3");

    QSignalSpy cleared(m_store.get(), &PersistentAppStateInterface::scopeCleared);
    DefaultLoggerCapture log;
    m_store->clearScope(QStringLiteral("ring"));
    QCOMPARE(log.count(QStringLiteral("info Clearing scope ring")), 1);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(cleared.at(0).at(0).toString(), QStringLiteral("ring"));
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.a")));
    QVERIFY(m_store->hasKey(QStringLiteral("ring.1.a")));
    QVERIFY(m_store->hasKey(QStringLiteral("prefs.x")));

    // The registration stays: a second clear deletes what was written since.
    m_store->saveSettings(QStringLiteral("ring.b"), "4");
    m_store->clearScope(QStringLiteral("ring"));
    QCOMPARE(cleared.count(), 2);
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.b")));
}

void TestPersistentStore::clearingScopeRemovesKeysOfEarlierRuns()
{
    // First run: a page preference of the ring registers and writes its key.
    m_store->addScopeProperties(QStringLiteral("ring"), {QStringLiteral("ring.state.cbor")});
    m_store->addScopeProperties(QStringLiteral("ring"), {QStringLiteral("ring.page.option")});
    m_store->saveSettings(QStringLiteral("ring.state.cbor"), "1");
    m_store->saveSettings(QStringLiteral("ring.page.option"), "2");
    m_store.reset();

    // Next run: the ring is removed before the page has registered again.
    m_store = open();
    m_store->addScopeProperties(QStringLiteral("ring"), {QStringLiteral("ring.state.cbor")});
    QSignalSpy cleared(m_store.get(), &PersistentAppStateInterface::scopeCleared);
    m_store->clearScope(QStringLiteral("ring"));
    QCOMPARE(cleared.count(), 1);
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.state.cbor")));
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.page.option")));

    // A scope registered only in an earlier run is cleared as well.
    m_store->addScopeProperties(QStringLiteral("ring.1"), {QStringLiteral("ring.1.state")});
    m_store->saveSettings(QStringLiteral("ring.1.state"), "3");
    m_store.reset();
    m_store = open();
    m_store->clearScope(QStringLiteral("ring.1"));
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.1.state")));
}

void TestPersistentStore::clearingScopeRegisteredWithoutKeysSignals()
{
    // The owner registered its scope but has no keys yet: it is still told.
    m_store->addScopeProperties(QStringLiteral("ring.1"), {});
    m_store->saveSettings(QStringLiteral("prefs.x"), "1");
    QSignalSpy cleared(m_store.get(), &PersistentAppStateInterface::scopeCleared);
    DefaultLoggerCapture log;
    m_store->clearScope(QStringLiteral("ring.1"));
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(log.count(QStringLiteral("info Clearing scope ring.1")), 1);
    QCOMPARE(log.count(QStringLiteral("No properties defined")), 0);
    QVERIFY(m_store->hasKey(QStringLiteral("prefs.x")));
}

QStringList TestPersistentStore::storedKeys() const
{
    QStringList keys;
    QSqlQuery query(m_store->database);
    if (query.exec(QStringLiteral("SELECT id FROM settings ORDER BY id"))) {
        while (query.next())
            keys << query.value(0).toString();
    }
    return keys;
}

void TestPersistentStore::registeringScopesWritesNothing()
{
    // A first start registers its scopes before it has written any of their
    // keys: that alone writes nothing.
    m_store->addScopeProperties(QStringLiteral("ring"), {QStringLiteral("ring.a"), QStringLiteral("ring.b")});
    m_store->addScopeProperties(QStringLiteral("ring.1"), {QStringLiteral("ring.1.a")});
    QCOMPARE(storedKeys(), QStringList());

    // The first write of a scope's key lists it in the scope's registry.
    m_store->saveSettings(QStringLiteral("ring.a"), "1");
    m_store->saveSettings(QStringLiteral("ring.a"), "2");
    QCOMPARE(storedKeys(), QStringList({"appstate.scope.ring", "ring.a"}));
    QCOMPARE(m_store->queryVariant(QStringLiteral("appstate.scope.ring"), QVariant()).toStringList(),
             QStringList({"ring.a"}));

    // A key written before its scope was registered is listed when it is.
    m_store->saveSettings(QStringLiteral("ring.2.a"), "3");
    m_store->addScopeProperties(QStringLiteral("ring.2"), {QStringLiteral("ring.2.a"), QStringLiteral("ring.2.b")});
    QCOMPARE(m_store->queryVariant(QStringLiteral("appstate.scope.ring.2"), QVariant()).toStringList(),
             QStringList({"ring.2.a"}));

    // Next run: both scopes are cleared before their owners register again.
    m_store.reset();
    m_store = open();
    m_store->clearScope(QStringLiteral("ring"));
    m_store->clearScope(QStringLiteral("ring.2"));
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.a")));
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.2.a")));
}

void TestPersistentStore::rolledBackListingIsWrittenAgain()
{
    // The registry row written with the key goes with a rolled-back
    // transaction; the key's next write lists it again.
    m_store->addScopeProperties(QStringLiteral("ring"), {QStringLiteral("ring.a")});
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_store->runInTransaction([&] {
        m_store->saveSettings(QStringLiteral("ring.a"), "1");
        throw std::runtime_error("body failed");
    }));
    QCOMPARE(storedKeys(), QStringList());
    m_store->saveSettings(QStringLiteral("ring.a"), "2");
    QCOMPARE(storedKeys(), QStringList({"appstate.scope.ring", "ring.a"}));

    m_store.reset();
    m_store = open();
    m_store->clearScope(QStringLiteral("ring"));
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.a")));
}

void TestPersistentStore::failedStatementsNeverThrow()
{
    // A store whose table is gone under it: every call goes on, and each
    // cause is logged once.
    m_store->addScopeProperties(QStringLiteral("ring"), {QStringLiteral("ring.a")});
    QSqlQuery drop(m_store->database);
    QVERIFY(drop.exec(QStringLiteral("DROP TABLE settings")));

    DefaultLoggerCapture log;
    QCOMPARE(m_store->querySettings(QStringLiteral("k")), QByteArray());
    QCOMPARE(m_store->querySettings(QStringLiteral("k2")), QByteArray());
    m_store->saveSettings(QStringLiteral("k"), "v");
    m_store->saveSettings(QStringLiteral("ring.a"), "1");
    m_store->removeKey(QStringLiteral("k3"));
    QCOMPARE(log.count(QStringLiteral("cannot be read")), 1);
    QCOMPARE(log.count(QStringLiteral("refuses writes")), 1);
    // What was written reads back as written.
    QCOMPARE(m_store->querySettings(QStringLiteral("k")), QByteArray("v"));
    QVERIFY(m_store->hasKey(QStringLiteral("ring.a")));
    QCOMPARE(m_store->unsavedCount(), 4); // k, ring.a, k3 and the scope's registry

    QSignalSpy cleared(m_store.get(), &PersistentAppStateInterface::scopeCleared);
    m_store->clearScope(QStringLiteral("ring"));
    QCOMPARE(cleared.count(), 1);
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.a")));
    QVERIFY(!StoreTrouble::instance()->folder(StoreTrouble::Kind::CannotSave).isEmpty());
}

void TestPersistentStore::refusedWritesWaitForTheNextSave_data()
{
    // inTransaction: the refused writes are made in one transaction.
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("single writes") << false;
    QTest::newRow("one transaction") << true;
}

// A full disk, as SQLite meets it: the file may not grow past its pages.
void TestPersistentStore::refusedWritesWaitForTheNextSave()
{
    QFETCH(bool, inTransaction);
    m_store->saveSettings(QStringLiteral("a"), "1");
    m_store->saveSettings(QStringLiteral("gone"), "x");
    QSqlQuery pragma(m_store->database);
    QVERIFY(pragma.exec(QStringLiteral("PRAGMA page_count")) && pragma.next());
    const int pages = pragma.value(0).toInt();
    QVERIFY(pragma.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));

    const QByteArray big(64 * 1024, 'b');
    DefaultLoggerCapture log;
    const auto writes = [&] {
        m_store->saveSettings(QStringLiteral("big"), big);
        m_store->saveSettings(QStringLiteral("a"), "2");
        m_store->removeKey(QStringLiteral("gone"));
    };
    if (inTransaction)
        m_store->runInTransaction(writes);
    else
        writes();
    QCOMPARE(log.count(QStringLiteral("error Store file ") + dbPath() + QStringLiteral(" refuses writes")), 1);
    QVERIFY(m_store->unsavedCount() >= 1);
    // The program sees what it wrote.
    QCOMPARE(m_store->querySettings(QStringLiteral("big")), big);
    QCOMPARE(m_store->querySettings(QStringLiteral("a")), QByteArray("2"));
    QVERIFY(!m_store->hasKey(QStringLiteral("gone")));
    QCOMPARE(storedIn(dbPath(), QStringLiteral("big")), QByteArray());
    // The user is told (once per run: an earlier case may have been first).
    QVERIFY(!StoreTrouble::instance()->folder(StoreTrouble::Kind::CannotSave).isEmpty());

    // Room again: the next save stores everything, in its current state.
    QVERIFY(pragma.exec(QStringLiteral("PRAGMA max_page_count = 1000000")));
    m_store->saveSettings(QStringLiteral("c"), "3");
    QCOMPARE(m_store->unsavedCount(), 0);
    m_store.reset();
    QCOMPARE(storedIn(dbPath(), QStringLiteral("big")), big);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("a")), QByteArray("2"));
    QCOMPARE(storedIn(dbPath(), QStringLiteral("gone")), QByteArray());
    QCOMPARE(storedIn(dbPath(), QStringLiteral("c")), QByteArray("3"));
}

void TestPersistentStore::fileDeletedWhileRunningTakesTheNextSave()
{
    m_store->saveSettings(QStringLiteral("a"), "1");
    QVERIFY(QFile::remove(dbPath()));
    m_store->saveSettings(QStringLiteral("b"), "2");
    QCOMPARE(m_store->unsavedCount(), 0);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("b")), QByteArray("2"));
}

void TestPersistentStore::refusedWritesAreTriedOneByOne_data()
{
    // transaction: the small change is made in a transaction of its own.
    QTest::addColumn<bool>("transaction");
    QTest::newRow("a single write") << false;
    QTest::newRow("a transaction") << true;
}

// A nearly full disk: the stored firmware image does not fit, and it keeps
// no small change (an opt-out) from the file.
void TestPersistentStore::refusedWritesAreTriedOneByOne()
{
    QFETCH(bool, transaction);
    m_store->saveSettings(QStringLiteral("prefs.optOut"), "no");
    QVERIFY(fillTheDisk());
    const QByteArray image(131 * 1024, 'i');
    m_store->saveSettings(QStringLiteral("firmware.image"), image);
    QCOMPARE(m_store->unsavedCount(), 1);

    if (transaction)
        m_store->runInTransaction([&] { m_store->saveSettings(QStringLiteral("prefs.optOut"), "yes"); });
    else
        m_store->saveSettings(QStringLiteral("prefs.optOut"), "yes");
    QCOMPARE(storedIn(dbPath(), QStringLiteral("prefs.optOut")), QByteArray("yes"));
    QCOMPARE(m_store->unsavedCount(), 1);
    QCOMPARE(m_store->querySettings(QStringLiteral("firmware.image")), image);

    // Room again: the next save stores the image too.
    QVERIFY(makeRoom());
    m_store->saveSettings(QStringLiteral("prefs.other"), "1");
    QCOMPARE(m_store->unsavedCount(), 0);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("firmware.image")), image);
}

void TestPersistentStore::waitingGroupsAreTriedOneByOne_data()
{
    // retry: what tries the waiting changes again: the next save (of a key
    // that fits in place), or the store's end with the program.
    QTest::addColumn<QString>("retry");
    QTest::newRow("at the next save") << "save";
    QTest::newRow("at exit") << "exit";
}

// Two changes wait, the large one first: the firmware image, then notes
// that need a few pages. Room comes back for the notes only: they are
// stored though the image before them is still refused.
void TestPersistentStore::waitingGroupsAreTriedOneByOne()
{
    QFETCH(QString, retry);
    m_store->saveSettings(QStringLiteral("prefs.optOut"), "no");
    QVERIFY(fillTheDisk());
    const QByteArray image(131 * 1024, 'i');
    const QByteArray notes(6 * 1024, 'n');
    m_store->saveSettings(QStringLiteral("firmware.image"), image);
    m_store->saveSettings(QStringLiteral("prefs.notes"), notes);
    QCOMPARE(m_store->unsavedCount(), 2);

    QSqlQuery pragma(m_store->database);
    QVERIFY(pragma.exec(QStringLiteral("PRAGMA page_count")) && pragma.next());
    const int pages = pragma.value(0).toInt();
    QVERIFY(pragma.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 4)));
    pragma.finish();
    if (retry == QLatin1String("save")) {
        m_store->saveSettings(QStringLiteral("prefs.optOut"), "yes");
        QCOMPARE(m_store->unsavedCount(), 1);
        QCOMPARE(storedIn(dbPath(), QStringLiteral("prefs.notes")), notes);
    }
    DefaultLoggerCapture log;
    m_store.reset();
    QCOMPARE(storedIn(dbPath(), QStringLiteral("prefs.notes")), notes);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("firmware.image")), QByteArray());
    QCOMPARE(log.count(QStringLiteral("did not take 1 change(s)")), 1);
}

void TestPersistentStore::transactionAfterARefusedWriteIsAllOrNothing_data()
{
    // second: the size of the transaction's second value;
    // stored: whether the transaction reaches the file.
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("stored");
    QTest::newRow("all of it fits") << 1 << true;
    QTest::newRow("one value does not fit") << 64 * 1024 << false;
}

void TestPersistentStore::transactionAfterARefusedWriteIsAllOrNothing()
{
    QFETCH(int, second);
    QFETCH(bool, stored);
    QVERIFY(fillTheDisk());
    const QByteArray image(131 * 1024, 'i');
    m_store->saveSettings(QStringLiteral("z.image"), image);
    QCOMPARE(m_store->unsavedCount(), 1);

    const QByteArray secondValue(second, 's');
    m_store->runInTransaction([&] {
        m_store->saveSettings(QStringLiteral("a.first"), "1");
        m_store->saveSettings(QStringLiteral("b.second"), secondValue);
    });
    // The program sees the transaction either way; the file has all of it
    // or none of it, also after the waiting changes were tried again.
    QCOMPARE(m_store->querySettings(QStringLiteral("a.first")), QByteArray("1"));
    QCOMPARE(m_store->querySettings(QStringLiteral("b.second")), secondValue);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("a.first")), stored ? QByteArray("1") : QByteArray());
    QCOMPARE(storedIn(dbPath(), QStringLiteral("b.second")), stored ? secondValue : QByteArray());
    m_store->saveSettings(QStringLiteral("c.later"), "2");
    QCOMPARE(storedIn(dbPath(), QStringLiteral("c.later")), QByteArray("2"));
    QCOMPARE(storedIn(dbPath(), QStringLiteral("a.first")), stored ? QByteArray("1") : QByteArray());
    QCOMPARE(storedIn(dbPath(), QStringLiteral("b.second")), stored ? secondValue : QByteArray());
    QCOMPARE(m_store->unsavedCount(), stored ? 1 : 3);

    QVERIFY(makeRoom());
    m_store->saveSettings(QStringLiteral("c.later"), "3");
    QCOMPARE(m_store->unsavedCount(), 0);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("a.first")), QByteArray("1"));
    QCOMPARE(storedIn(dbPath(), QStringLiteral("b.second")), secondValue);
}

void TestPersistentStore::waitingWritesAreStoredAtExit_data()
{
    // transaction: the refused writes are made in one transaction.
    QTest::addColumn<bool>("transaction");
    QTest::newRow("single writes") << false;
    QTest::newRow("one transaction") << true;
}

// Room comes back after the last save (a download finished and removed its
// parts): what waits is stored when the store ends with the program.
void TestPersistentStore::waitingWritesAreStoredAtExit()
{
    QFETCH(bool, transaction);
    m_store->saveSettings(QStringLiteral("gone"), "x");
    QVERIFY(fillTheDisk());
    const QByteArray image(131 * 1024, 'i');
    const auto writes = [&] {
        m_store->saveSettings(QStringLiteral("firmware.image"), image);
        m_store->saveSettings(QStringLiteral("firmware.version"), QByteArray(8 * 1024, 'v'));
        m_store->removeKey(QStringLiteral("gone"));
    };
    if (transaction)
        m_store->runInTransaction(writes);
    else
        writes();
    QVERIFY(m_store->unsavedCount() >= 2);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("firmware.image")), QByteArray());
    QVERIFY(makeRoom());

    DefaultLoggerCapture log;
    m_store.reset();
    QCOMPARE(storedIn(dbPath(), QStringLiteral("firmware.image")), image);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("firmware.version")), QByteArray(8 * 1024, 'v'));
    QCOMPARE(storedIn(dbPath(), QStringLiteral("gone")), QByteArray());
    QCOMPARE(log.count(QStringLiteral("did not take")), 0);
}

void TestPersistentStore::fileDeletedOrReplacedGetsEverySetting_data()
{
    // how: deleted, or replaced by another settings file (renamed over it);
    // laterWrite: the program writes once more before it ends.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("laterWrite");
    QTest::newRow("deleted, then a write") << "deleted" << true;
    QTest::newRow("replaced, then a write") << "replaced" << true;
    QTest::newRow("deleted, no write before exit") << "deleted" << false;
}

void TestPersistentStore::fileDeletedOrReplacedGetsEverySetting()
{
    QFETCH(QString, how);
    QFETCH(bool, laterWrite);
    const QMap<QString, QByteArray> held = {
        {QStringLiteral("prefs.eulaAccepted"), "1"},
        {QStringLiteral("prefs.languageOnboardingCompleted"), "1"},
        {QStringLiteral("prefs.language"), "fr_CA"},
    };
    for (auto setting = held.cbegin(); setting != held.cend(); ++setting)
        m_store->saveSettings(setting.key(), setting.value());
    QSqlQuery search(m_store->database);
    QVERIFY(search.exec(QStringLiteral("INSERT INTO recent_searches (search_text) VALUES ('pairing')")));
    search.finish();

    if (how == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(dbPath()));
    } else {
        const QString other = m_dir->filePath(QStringLiteral("other.db"));
        QProcess::execute(QStringLiteral("sqlite3"),
                          {other, QStringLiteral("CREATE TABLE settings (id TEXT, contents BLOB, PRIMARY KEY(id));"
                                                 "INSERT INTO settings VALUES ('prefs.language', 'de'),"
                                                 " ('theirs', 'x');")});
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(dbPath()).constData()) == 0);
    }
    DefaultLoggerCapture log;
    if (laterWrite)
        m_store->saveSettings(QStringLiteral("later"), "2");
    m_store.reset();

    // Every setting the program held, with the program's values.
    for (auto setting = held.cbegin(); setting != held.cend(); ++setting)
        QCOMPARE(storedIn(dbPath(), setting.key()), setting.value());
    QCOMPARE(storedIn(dbPath(), QStringLiteral("later")), laterWrite ? QByteArray("2") : QByteArray());
    // What the replacing file had beside them stays.
    QCOMPARE(storedIn(dbPath(), QStringLiteral("theirs")), how == QLatin1String("replaced") ? QByteArray("x") : QByteArray());
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dbPath(), QStringLiteral("SELECT search_text FROM recent_searches")});
    QVERIFY(sqlite.waitForFinished());
    QCOMPARE(sqlite.readAllStandardOutput().trimmed(), QByteArray("pairing"));
    QCOMPARE(log.count(QStringLiteral("was deleted or replaced while the program ran")), 1);
}

// A file the program may read but not write (a read-only file or folder, as
// the opener finds it): it is read and used, and this run's changes live in
// memory. Opened read-only, and read-only for this thread, root or not.
void TestPersistentStore::fileThatRefusesWritesIsReadAndUsed()
{
    m_store->saveSettings(QStringLiteral("prefs.language"), "fr_CA");
    m_store->saveSettings(QStringLiteral("ring.state"), "paired");
    m_store->saveSettings(QStringLiteral("ring.other"), "1");
    QSqlQuery search(m_store->database);
    QVERIFY(search.exec(QStringLiteral("INSERT INTO recent_searches (search_text) VALUES ('pairing')")));
    search.finish();
    m_store.reset();
    QVERIFY(QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const OrdinaryPermissions ordinary;

    SqliteStoreFile::Opened opened;
    opened.database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), PersistentAppStateStorage::ConnectionName);
    opened.database.setDatabaseName(dbPath());
    opened.database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    QVERIFY(opened.database.open());
    opened.readOnly = true;
    DefaultLoggerCapture log;
    m_store = std::make_unique<PersistentAppStateStorage>(dbPath(), opened);
    opened = {};

    QCOMPARE(m_store->querySettings(QStringLiteral("prefs.language")), QByteArray("fr_CA"));
    QVERIFY(m_store->hasKey(QStringLiteral("ring.state")));
    // The support pages' recent searches, read on the same connection.
    QSqlQueryModel searches;
    searches.setQuery(QStringLiteral("SELECT search_text FROM recent_searches"), m_store->database);
    QCOMPARE(searches.data(searches.index(0, 0)).toString(), QStringLiteral("pairing"));

    m_store->saveSettings(QStringLiteral("prefs.language"), "de");
    m_store->removeKey(QStringLiteral("ring.other"));
    m_store->runInTransaction([&] { m_store->saveSettings(QStringLiteral("prefs.new"), "1"); });
    QCOMPARE(m_store->querySettings(QStringLiteral("prefs.language")), QByteArray("de"));
    QVERIFY(!m_store->hasKey(QStringLiteral("ring.other")));
    QVERIFY(m_store->hasKey(QStringLiteral("ring.state")));
    QCOMPARE(m_store->unsavedCount(), 3);
    QCOMPARE(searches.data(searches.index(0, 0)).toString(), QStringLiteral("pairing"));
    QCOMPARE(log.count(QStringLiteral("error Store file ") + dbPath()
                       + QStringLiteral(" refuses writes: the file or its folder is read-only")),
             1);
    QCOMPARE(log.count(QStringLiteral("refuses writes")), 1);
    QVERIFY(!StoreTrouble::instance()->folder(StoreTrouble::Kind::CannotSave).isEmpty());

    searches.clear();
    m_store.reset();
    QCOMPARE(log.count(QStringLiteral("did not take 3 change(s)")), 1);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("prefs.language")), QByteArray("fr_CA"));
    QCOMPARE(storedIn(dbPath(), QStringLiteral("ring.other")), QByteArray("1"));
}

void TestPersistentStore::fileThatRefusedWritesAtOpeningTakesThemLater_data()
{
    // lock: what is read-only when the store opens: the file, or its folder;
    // retry: what tries the waiting change again once it is writable: the
    // next save, a transaction, or the store's end with the program.
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("retry");
    QTest::newRow("read-only file, next save") << "file" << "save";
    QTest::newRow("read-only folder, next save") << "folder" << "save";
    QTest::newRow("read-only folder, a transaction") << "folder" << "transaction";
    QTest::newRow("read-only file, at exit") << "file" << "exit";
    QTest::newRow("read-only folder, at exit") << "folder" << "exit";
}

// The data folder or the file read-only when the program starts, made
// writable while it runs: what waits is stored, and so is what follows.
void TestPersistentStore::fileThatRefusedWritesAtOpeningTakesThemLater()
{
    QFETCH(QString, lock);
    QFETCH(QString, retry);
    m_store->saveSettings(QStringLiteral("prefs.language"), "fr_CA");
    m_store.reset();
    const QString locked = lock == QLatin1String("file") ? dbPath() : m_dir->path();
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(locked, lock == QLatin1String("file")
                                              ? readable
                                              : readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    const OrdinaryPermissions ordinary;
    const auto unlock = qScopeGuard([&] { QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    DefaultLoggerCapture log;
    m_store = open();
    QVERIFY(m_store->fileProblem());
    m_store->saveSettings(QStringLiteral("prefs.language"), "de");
    QCOMPARE(m_store->unsavedCount(), 1);
    QCOMPARE(storedIn(dbPath(), QStringLiteral("prefs.language")), QByteArray("fr_CA"));
    QCOMPARE(log.count(QStringLiteral("error Store file ") + dbPath()
                       + QStringLiteral(" refuses writes: the file or its folder is read-only")),
             1);

    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (retry == QLatin1String("save"))
        m_store->saveSettings(QStringLiteral("prefs.other"), "1");
    else if (retry == QLatin1String("transaction"))
        m_store->runInTransaction([&] { m_store->saveSettings(QStringLiteral("prefs.other"), "1"); });
    if (retry != QLatin1String("exit")) {
        QCOMPARE(m_store->unsavedCount(), 0);
        QCOMPARE(storedIn(dbPath(), QStringLiteral("prefs.language")), QByteArray("de"));
        QCOMPARE(storedIn(dbPath(), QStringLiteral("prefs.other")), QByteArray("1"));
        // The store's connection now writes: a later change goes straight in.
        m_store->saveSettings(QStringLiteral("prefs.third"), "3");
        QCOMPARE(storedIn(dbPath(), QStringLiteral("prefs.third")), QByteArray("3"));
    }
    m_store.reset();
    QCOMPARE(storedIn(dbPath(), QStringLiteral("prefs.language")), QByteArray("de"));
    QCOMPARE(log.count(QStringLiteral("did not take")), 0);
    QCOMPARE(log.count(QStringLiteral("takes writes again")), 1);
}

void TestPersistentStore::damageFoundLaterSetsTheFileAside_data()
{
    // write: the first call after the damage writes (else it reads);
    // page: which page is damaged: the settings table's root page, or every
    // page after the first.
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("page");
    QTest::newRow("read, table root") << false << "root";
    QTest::newRow("write, table root") << true << "root";
    QTest::newRow("read, pages after the first") << false << "rest";
    QTest::newRow("write, pages after the first") << true << "rest";
}

void TestPersistentStore::damageFoundLaterSetsTheFileAside()
{
    QFETCH(bool, write);
    QFETCH(QString, page);
    for (int i = 0; i < 12; ++i)
        m_store->saveSettings(QStringLiteral("k%1").arg(i), QByteArray(1000, char('a' + i)));
    QSqlQuery query(m_store->database);
    QVERIFY(query.exec(QStringLiteral("PRAGMA page_size")) && query.next());
    const int pageSize = query.value(0).toInt();
    QVERIFY(query.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='settings'")) && query.next());
    const int root = query.value(0).toInt();
    query.finish();
    const qint64 size = QFileInfo(dbPath()).size();
    const qint64 offset = page == QLatin1String("root") ? qint64(root - 1) * pageSize : pageSize;
    QVERIFY(damageUnderConnection(dbPath(), offset, QByteArray(page == QLatin1String("root") ? pageSize : size - pageSize, '\xA5')));
    QFile damagedFile(dbPath());
    QVERIFY(damagedFile.open(QIODevice::ReadOnly));
    const QByteArray damaged = damagedFile.readAll();
    damagedFile.close();

    DefaultLoggerCapture log;
    // The read is answered from the fresh file: a setting on an intact leaf
    // page (the root is an interior page) was carried into it.
    if (write)
        m_store->saveSettings(QStringLiteral("new"), "v");
    else
        QCOMPARE(m_store->querySettings(QStringLiteral("k3")),
                 page == QLatin1String("root") ? QByteArray(1000, 'd') : QByteArray());
    QCOMPARE(log.count(QStringLiteral("error Store file ") + dbPath() + QStringLiteral(" is damaged")), 1);
    const QStringList aside = QDir(m_dir->path()).entryList({QStringLiteral("appstate_v2.db.*.damaged")});
    QCOMPARE(aside.size(), 1);
    QFile kept(m_dir->filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), damaged);

    // The store goes on in a fresh file.
    m_store->saveSettings(QStringLiteral("after"), "x");
    QCOMPARE(m_store->unsavedCount(), 0);
    m_store.reset();
    QCOMPARE(storedIn(dbPath(), QStringLiteral("after")), QByteArray("x"));
    QCOMPARE(storedIn(dbPath(), QStringLiteral("new")), write ? QByteArray("v") : QByteArray());
}

void TestPersistentStore::damagedFileKeepsWhatStillReads_data()
{
    // damage: what is damaged in a store of settings spread over several
    // pages and a few recent searches: the recent searches' root page (a
    // table start-up never reads), the root page of the settings' key index
    // (rebuilt from the rows), one leaf page in the middle of the settings,
    // the whole file (random bytes);
    // settingsKept: how many of the 30 settings the fresh file holds ("all",
    // "some": more than none, fewer than all, or "none");
    // searches: how many recent searches the store has (none: the table
    // never held a row);
    // searchesKept: whether they are there;
    // lost: whether a loss is told (logged, and to the user).
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("settingsKept");
    QTest::addColumn<int>("searches");
    QTest::addColumn<bool>("searchesKept");
    QTest::addColumn<bool>("lost");
    QTest::newRow("recent searches' root page") << "recent_searches" << "all" << 3 << false << true;
    QTest::newRow("recent searches' root page, no search ever") << "recent_searches" << "all" << 0 << false << false;
    QTest::newRow("the key index's root page") << "sqlite_autoindex_settings_1" << "all" << 3 << true << false;
    QTest::newRow("a leaf page among the settings") << "leaf" << "some" << 3 << true << true;
    QTest::newRow("random bytes") << "random" << "none" << 3 << false << true;
}

// A damaged store found at opening: every row that still reads is carried
// into the fresh file before the damaged one is set aside.
void TestPersistentStore::damagedFileKeepsWhatStillReads()
{
    QFETCH(QString, damage);
    QFETCH(QString, settingsKept);
    QFETCH(int, searches);
    QFETCH(bool, searchesKept);
    QFETCH(bool, lost);
    QMap<QString, QByteArray> settings;
    for (int i = 0; i < 30; ++i) {
        const QString key = QStringLiteral("prefs.k%1").arg(i, 2, 10, QLatin1Char('0'));
        settings.insert(key, QByteArray(1000, char('a' + i % 26)) + key.toUtf8());
        m_store->saveSettings(key, settings.value(key));
    }
    QSqlQuery insert(m_store->database);
    for (int i = 0; i < searches; ++i)
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO recent_searches (search_text) VALUES ('%1')").arg(QChar(u'a' + i))));
    insert.finish();
    m_store.reset();

    // The damage, made while no connection is open.
    const QString path = dbPath();
    const qint64 pageSize = sqliteShell(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    QVERIFY(pageSize > 0);
    qint64 page = 0;
    if (damage == QLatin1String("leaf")) {
        const QStringList leaves =
            sqliteShell(path, QStringLiteral("SELECT pageno FROM dbstat WHERE name='settings' AND pagetype='leaf' "
                                             "ORDER BY pageno"))
                .split(QLatin1Char('\n'));
        QVERIFY2(leaves.size() >= 5, qPrintable(leaves.join(QLatin1Char(' '))));
        page = leaves.at(leaves.size() / 2).toLongLong();
    } else if (damage != QLatin1String("random")) {
        page = sqliteShell(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='%1'").arg(damage))
                   .toLongLong();
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("random")) {
            QByteArray bytes(int(file.size()), '\0');
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            QVERIFY(file.write(bytes) == bytes.size());
        } else {
            QVERIFY(page >= 2);
            QVERIFY(file.seek((page - 1) * pageSize));
            QVERIFY(file.write(QByteArray(int(pageSize), '\xA5')) == pageSize);
        }
    }
    QVERIFY(sqliteShell(path, QStringLiteral("PRAGMA quick_check(1)")) != QLatin1String("ok"));
    QFile damagedFile(path);
    QVERIFY(damagedFile.open(QIODevice::ReadOnly));
    const QByteArray damaged = damagedFile.readAll();
    damagedFile.close();

    DefaultLoggerCapture log;
    m_store = open();
    QCOMPARE(log.count(QStringLiteral("error Store file ") + path + QStringLiteral(" is damaged")), 1);
    QCOMPARE(log.count(QStringLiteral("error Store file ") + path + QStringLiteral(": ")), lost ? 1 : 0);
    QCOMPARE(log.count(QStringLiteral("were carried over")), lost ? 0 : 1);
    if (lost)
        QVERIFY(!StoreTrouble::instance()->folder(StoreTrouble::Kind::DamageLoss).isEmpty());
    QCOMPARE(log.count(QStringLiteral("not all of")), lost ? 1 : 0);

    // The store reads what was carried, exactly as it was written.
    int kept = 0;
    for (auto setting = settings.cbegin(); setting != settings.cend(); ++setting) {
        const QByteArray value = m_store->querySettings(setting.key());
        if (!value.isEmpty()) {
            QCOMPARE(value, setting.value());
            ++kept;
        }
    }
    if (settingsKept == QLatin1String("all"))
        QCOMPARE(kept, settings.size());
    else if (settingsKept == QLatin1String("none"))
        QCOMPARE(kept, 0);
    else
        QVERIFY2(kept > 0 && kept < settings.size(), qPrintable(QString::number(kept)));
    // New writes go to the fresh file, which the sqlite3 shell finds whole.
    m_store->saveSettings(QStringLiteral("after"), "x");
    m_store.reset();
    QCOMPARE(sqliteShell(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(sqliteShell(path, QStringLiteral("SELECT COUNT(*) FROM settings WHERE id LIKE 'prefs.k%'")).toInt(), kept);
    QCOMPARE(sqliteShell(path, QStringLiteral("SELECT group_concat(search_text, '') FROM recent_searches")),
             searchesKept ? QStringLiteral("abc").left(searches) : QString());
    QCOMPARE(storedIn(path, QStringLiteral("after")), QByteArray("x"));
    // The damaged bytes are kept beside it.
    const QStringList aside = QDir(m_dir->path()).entryList({QStringLiteral("appstate_v2.db.*.damaged")});
    QCOMPARE(aside.size(), 1);
    QFile keptCopy(m_dir->filePath(aside.first()));
    QVERIFY(keptCopy.open(QIODevice::ReadOnly));
    QCOMPARE(keptCopy.readAll(), damaged);
}

void TestPersistentStore::bindableIsSharedPerKey()
{
    const QString key = QStringLiteral("prefs.bound");
    m_store->saveVariant(key, 5);
    QBindable<QVariant> first = m_store->variantBindable(key, 1);
    QBindable<QVariant> second = m_store->variantBindable(key, 99);
    QCOMPARE(first.value(), QVariant(5));
    QCOMPARE(second.value(), QVariant(5));
    first.setValue(6);
    QCOMPARE(second.value(), QVariant(6));

    QBindable<QVariant> fresh = m_store->variantBindable(QStringLiteral("prefs.fresh"), QStringLiteral("d"));
    QCOMPARE(fresh.value(), QVariant(QStringLiteral("d")));
    QVERIFY(!m_store->hasKey(QStringLiteral("prefs.fresh"))); // a default is not written
}

void TestPersistentStore::bindableWritesChangesOnly()
{
    const QString key = QStringLiteral("prefs.bound");
    QBindable<QVariant> bindable = m_store->variantBindable(key, 0);
    bindable.setValue(7);
    QCOMPARE(m_store->queryVariant(key, QVariant()), QVariant(7));

    // Writing the current value again stores nothing: the unrelated blob
    // written behind the bindable's back stays.
    m_store->saveSettings(key, encoded(QVariant(8)));
    bindable.setValue(7);
    QCOMPARE(m_store->queryVariant(key, QVariant()), QVariant(8));

    // A binding drives the store too.
    QProperty<int> source(10);
    bindable.setBinding(Qt::makePropertyBinding([&] { return QVariant(source.value()); }));
    QCOMPARE(m_store->queryVariant(key, QVariant()), QVariant(10));
    source = 11;
    QCOMPARE(m_store->queryVariant(key, QVariant()), QVariant(11));

    bindable.setValue(QVariant());
    QVERIFY(!m_store->hasKey(key));
}

QTEST_GUILESS_MAIN(TestPersistentStore)
#include "tst_persistentstore.moc"
