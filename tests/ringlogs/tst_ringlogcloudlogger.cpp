/*
 * Exercises RingLogCloudLogger against the local translation and log services: each test builds a
 * CloudLoggerWorld, makes a logger, calls start with a serial, raw log and firmware revision, and
 * waits on its signals. The checks cover how a record becomes JSON arrays of header entries,
 * translated lines and a closing separator, splitting by ChunkLimit, keeping records in the SQLite
 * store on failure and resending them on the next pass, cancellation, store changes during a pass,
 * unreadable rows and a broken table. The sqlite3 shell and direct SQL queries inspect and alter
 * the same database the logger uses.
 */
#include "cloudloggerfixture.h"
#include "logcapture.h"
#include "persistentappstatestorage.h"
#include "ringlogtestsupport.h"
#include "services/logtranslationservice.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using ringlogtest::CloudLoggerWorld;
using ringlogtest::entriesOf;
using ringlogtest::rawLog;
using ringlogtest::sqlite;
using vaxon::sim::LogTranslationService;

namespace {

// Sixty-four '=' characters; they open and close the header and end every record's entries.
const QString Separator(64, QLatin1Char('='));

// The lines the local service translates the raw log into, with empty ones dropped, which is
// exactly what an upload must carry between the header and the closing separator.
QStringList translatedLines(const QByteArray &raw)
{
    QStringList lines;
    for (const QByteArray &line : LogTranslationService::translate(raw).split('\n')) {
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// The eight header entries of a record.
void checkHeader(const QStringList &entries, const QString &serial, const QString &revision)
{
    // At least eight entries keeps the at() calls below in range; entry 5 is compared with the
    // fixture's DeviceId and entry 6 with the name of the platform running the test.
    QVERIFY(entries.size() >= 8);
    QCOMPARE(entries.at(0), Separator);
    QVERIFY(entries.at(1).startsWith(QStringLiteral("Ring logs captured on ")));
    QVERIFY(entries.at(2).startsWith(QStringLiteral("Ring logs transmitted on ")));
    QCOMPARE(entries.at(3), QStringLiteral("Ring Serial Number is ") + serial);
    QCOMPARE(entries.at(4), QStringLiteral("Firmware revision is ") + revision);
    QCOMPARE(entries.at(5), QStringLiteral("App ID is ") + ringlogtest::DeviceId);
    QCOMPARE(entries.at(6), QStringLiteral("Platform is ") + QSysInfo::prettyProductName());
    QCOMPARE(entries.at(7), Separator);
}

} // namespace

class TestRingLogCloudLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void recordBecomesOneEntryArray();
    void longLogIsSentInSeveralArrays();
    void recordWithoutRevisionIsTranslatedAsUnknown();
    void uploadFailureKeepsRecordAndNextPassResendsIt();
    void translationFailure_data();
    void translationFailure();
    void cancelDuringUpload();
    void storeChangedDuringUploadLosesNothing();
    void unreadableRowIsSetAside();
    void clearingIsRefusedDuringAPass();
    void storeThatFailsEndsThePassWithAnError();

private:
    QTemporaryDir m_home;
};

void TestRingLogCloudLogger::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("RingLogCloudLoggerTest"));
}

void TestRingLogCloudLogger::recordBecomesOneEntryArray()
{
    CloudLoggerWorld w;
    auto logger = w.makeLogger();
    QSignalSpy finished(logger.get(), &RingLogCloudLogger::finished);
    QSignalSpy processing(logger.get(), &RingLogCloudLogger::logProcessing);
    QSignalSpy pending(logger.get(), &RingLogCloudLogger::uploadPendingChanged);
    const QByteArray raw = rawLog(2);
    // Taken before start, so every entry's timestamp must fall between it and the moment of the
    // check.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    logger->start("XJ3-0001", raw, "6.2.1");
    // The pass is under way as soon as start returns; the two pending changes counted below are
    // its rise and its fall.
    QVERIFY(logger->uploadPending());
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!logger->uploadPending());
    QCOMPARE(pending.size(), 2);

    // One translation call per record, with the revision and the raw bytes forwarded unchanged;
    // logProcessing carries the translated bytes.
    QCOMPARE(w.services.translation().translations().size(), 1);
    QCOMPARE(w.services.translation().translations().first().firmwareRevision, QStringLiteral("6.2.1"));
    QCOMPARE(w.services.translation().translations().first().raw, raw);
    QCOMPARE(processing.size(), 1);
    QCOMPARE(processing.first().first().toByteArray(), LogTranslationService::translate(raw));

    const auto uploads = w.uploads();
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().stream, QStringLiteral("devices"));
    QCOMPARE(uploads.first().source, QStringLiteral("XJ3-0001"));
    const QStringList entries = entriesOf(uploads.first().body);
    checkHeader(entries, "XJ3-0001", "6.2.1");
    // Skipping eight header entries and the final separator leaves the translated lines: with n
    // lines the body holds 8 + n + 1 entries.
    QCOMPARE(entries.mid(8, entries.size() - 9), translatedLines(raw));
    QCOMPARE(entries.last(), Separator);
    for (const QJsonValue &entry : QJsonDocument::fromJson(uploads.first().body).array()) {
        const qint64 stamp = entry.toObject().value("timestamp").toInteger();
        QVERIFY(stamp >= before && stamp <= QDateTime::currentMSecsSinceEpoch());
    }
    // An uploaded record is deleted from serialized_ring_logs.
    QCOMPARE(sqlite(w.path, "SELECT COUNT(*) FROM serialized_ring_logs;"), QStringLiteral("0"));
}

void TestRingLogCloudLogger::longLogIsSentInSeveralArrays()
{
    CloudLoggerWorld w;
    auto logger = w.makeLogger();
    QSignalSpy finished(logger.get(), &RingLogCloudLogger::finished);
    const QByteArray raw = rawLog(150); // 2,400 lines: about 290,000 counted bytes
    logger->start("XJ3-0001", raw, "6.2.1");
    QVERIFY(finished.wait(60000));

    const auto uploads = w.uploads();
    QVERIFY(uploads.size() >= 2);
    QStringList all;
    for (int i = 0; i < uploads.size(); ++i) {
        const QStringList entries = entriesOf(uploads.at(i).body);
        QVERIFY(!entries.isEmpty());
        qint64 counted = 0;
        // Each entry counts its UTF-8 size plus EntryOverhead, the same measure the logger's
        // ChunkLimit is compared with.
        for (const QString &message : entries)
            counted += message.toUtf8().size() + RingLogCloudLogger::EntryOverhead;
        // Every array but the last was closed by the limit, by its last entry.
        if (i + 1 < uploads.size()) {
            // Together with the next check: the total reaches ChunkLimit only with the last entry,
            // so an array is closed by the first entry that reaches or passes the limit.
            QVERIFY(counted >= RingLogCloudLogger::ChunkLimit);
            QVERIFY(counted - entries.last().toUtf8().size() - RingLogCloudLogger::EntryOverhead
                    < RingLogCloudLogger::ChunkLimit);
        }
        all += entries;
    }
    checkHeader(entriesOf(uploads.first().body), "XJ3-0001", "6.2.1");
    QVERIFY(entriesOf(uploads.last().body).last() == Separator);
    // Joined in order, the arrays give back the whole record: the header only at the start of the
    // first, the separator at the end of the last.
    QCOMPARE(all.mid(8, all.size() - 9), translatedLines(raw));
    QCOMPARE(w.store->countRecords(), 0);
}

void TestRingLogCloudLogger::recordWithoutRevisionIsTranslatedAsUnknown()
{
    CloudLoggerWorld w;
    // Only "unknown" translates, so the upload succeeds only if an empty revision is sent to the
    // service as "unknown"; the header below still shows it empty.
    w.services.translation().setKnownRevisions({QStringLiteral("unknown")});
    auto logger = w.makeLogger();
    QSignalSpy finished(logger.get(), &RingLogCloudLogger::finished);
    logger->start("XJ3-0001", rawLog(1), QByteArray());
    QVERIFY(finished.wait(20000));
    QCOMPARE(w.services.translation().translations().first().firmwareRevision, QStringLiteral("unknown"));
    checkHeader(entriesOf(w.uploads().first().body), "XJ3-0001", QString());
}

void TestRingLogCloudLogger::uploadFailureKeepsRecordAndNextPassResendsIt()
{
    CloudLoggerWorld w;
    auto logger = w.makeLogger();
    QSignalSpy finished(logger.get(), &RingLogCloudLogger::finished);
    QSignalSpy failed(logger.get(), &RingLogCloudLogger::uploadFailed);
    // The second chunk of the first record is refused.
    int uploadsSeen = 0;
    connect(&w.services.server(), &vaxon::sim::LocalWebServices::requestReceived, this,
            [&](const vaxon::sim::ReceivedRequest &request) {
                if (request.path != QLatin1String(vaxon::sim::LogService::UploadPath) || ++uploadsSeen != 2)
                    return;
                vaxon::sim::ServiceFault fault;
                fault.path = request.path;
                fault.status = 500;
                fault.count = 1;
                w.services.server().injectFault(fault);
            });
    const QByteArray first = rawLog(150);
    logger->start("RING-A", first, "6.2.1");
    QVERIFY(failed.wait(60000));
    QCOMPARE(failed.first().first().value<Error>().errorCode(), VaxonError::NetworkError);
    QCOMPARE(failed.first().first().value<Error>().text(), QStringLiteral("Cloud upload failed"));
    QCOMPARE(finished.size(), 0);
    // After the failure, progress is back at 0, nothing is pending and the record is still in the
    // table.
    QCOMPARE(logger->uploadProgress(), 0.0f);
    QVERIFY(!logger->uploadPending());
    QCOMPARE(sqlite(w.path, "SELECT COUNT(*) FROM serialized_ring_logs;"), QStringLiteral("1"));
    // The one chunk that got through, kept to compare with the same chunk when it is resent.
    const QList<QByteArray> accepted{w.uploads().first().body};
    QCOMPARE(w.uploads().size(), 1);

    // The next pass starts with the kept record and sends all its chunks again.
    logger->start("RING-B", rawLog(1), "6.2.1");
    QVERIFY(finished.wait(60000));
    const auto uploads = w.uploads();
    QStringList sources;
    for (const auto &upload : uploads)
        sources << upload.source;
    // RING-A has one entry from the failed pass plus all its resent chunks, hence the minus one; a
    // 150-block log needs at least two arrays.
    const int chunksOfA = sources.count("RING-A") - 1;
    QVERIFY(chunksOfA >= 2);
    // The kept record is sent before the new one, so RING-B comes last and only once.
    QCOMPARE(sources.last(), QStringLiteral("RING-B"));
    QCOMPARE(sources.count("RING-B"), 1);
    // Index 1 is the first resent chunk; comparing from entry 8 skips the header, whose
    // transmission time differs between passes.
    QCOMPARE(entriesOf(uploads.at(1).body).mid(8), entriesOf(accepted.first()).mid(8)); // resent from its first chunk
    QCOMPARE(sqlite(w.path, "SELECT COUNT(*) FROM serialized_ring_logs;"), QStringLiteral("0"));
}

void TestRingLogCloudLogger::translationFailure_data()
{
    QTest::addColumn<bool>("skipFailedUploads");
    QTest::newRow("stops the pass") << false;
    QTest::newRow("uploads the header only") << true;
}

void TestRingLogCloudLogger::translationFailure()
{
    QFETCH(bool, skipFailedUploads);
    CloudLoggerWorld w;
    w.services.translation().setKnownRevisions({QStringLiteral("9.9.9")}); // 404 for any other
    auto logger = w.makeLogger();
    logger->setSkipFailedUploads(skipFailedUploads);
    QSignalSpy finished(logger.get(), &RingLogCloudLogger::finished);
    QSignalSpy failed(logger.get(), &RingLogCloudLogger::uploadFailed);
    logger->start("XJ3-0001", rawLog(1), "6.2.1");
    // Which signal comes depends on skipFailedUploads, so either one ends the wait.
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
    QVERIFY(!logger->uploadPending());
    if (!skipFailedUploads) {
        QCOMPARE(failed.size(), 1);
        const Error error = failed.first().first().value<Error>();
        QCOMPARE(error.errorCode(), VaxonError::NetworkError);
        QVERIFY(error.text().startsWith(QStringLiteral("Network error: ")));
        // Without skipping, a failed translation sends nothing and keeps the record for a later
        // pass.
        QCOMPARE(w.uploadRequests(), 0);
        QCOMPARE(w.store->countRecords(), 1);
        return;
    }
    QCOMPARE(failed.size(), 0);
    const QStringList entries = entriesOf(w.uploads().first().body);
    QCOMPARE(entries.size(), 9); // separator, six facts, separator, separator
    checkHeader(entries, "XJ3-0001", "6.2.1");
    QCOMPARE(entries.last(), Separator);
    QCOMPARE(w.store->countRecords(), 0);
}

void TestRingLogCloudLogger::cancelDuringUpload()
{
    CloudLoggerWorld w;
    auto logger = w.makeLogger();
    QSignalSpy finished(logger.get(), &RingLogCloudLogger::finished);
    QSignalSpy failed(logger.get(), &RingLogCloudLogger::uploadFailed);
    // Holds back the answer to the next upload, so cancel arrives while a chunk is outstanding.
    w.delayNextUpload(300);
    logger->start("XJ3-0001", rawLog(150), "6.2.1");
    QTRY_COMPARE_WITH_TIMEOUT(w.uploadRequests(), 1, 20000);
    logger->cancel();
    QVERIFY(finished.wait(20000));
    QCOMPARE(failed.size(), 0);
    // A cancelled pass ends with finished rather than uploadFailed, with progress at 1.0 and the
    // record kept for a later pass.
    QCOMPARE(logger->uploadProgress(), 1.0f);
    QVERIFY(!logger->uploadPending());
    QCOMPARE(w.store->countRecords(), 1);
    // The answer to the outstanding chunk was awaited; no further chunk went out.
    QCOMPARE(w.services.server().heldRequests(), 0);
    // Gives any further chunk time to go out before the request count is checked.
    QTest::qWait(100);
    QCOMPARE(w.uploadRequests(), 1);
}

void TestRingLogCloudLogger::storeChangedDuringUploadLosesNothing()
{
    CloudLoggerWorld w;
    auto logger = w.makeLogger();
    QSignalSpy finished(logger.get(), &RingLogCloudLogger::finished);
    w.delayNextUpload(300);
    logger->start("RING-A", rawLog(1), "6.2.1");
    QTRY_COMPARE_WITH_TIMEOUT(w.uploadRequests(), 1, 20000);
    // Another user of the store empties it and queues a log of its own.
    w.store->clear();
    RingLogRecord other;
    other.setRingSerial("RING-C");
    other.setLogContents(rawLog(1));
    other.setFirmwareRevision("6.2.1");
    w.store->append(other);

    QVERIFY(finished.wait(20000));
    QStringList sources;
    for (const auto &upload : w.uploads())
        sources << upload.source;
    QCOMPARE(sources, QStringList({"RING-A", "RING-C"}));
    QCOMPARE(w.store->countRecords(), 0);
}

void TestRingLogCloudLogger::unreadableRowIsSetAside()
{
    CloudLoggerWorld w;
    QSqlQuery insert(QSqlDatabase::database(QString::fromLatin1(RingLogSqlDatabase::ConnectionName)));
    // A row written behind the logger's back with only created_at and metadata, so the logger must
    // cope with it on its next read.
    QVERIFY(insert.prepare("INSERT INTO serialized_ring_logs (created_at, metadata) VALUES (7, ?)"));
    insert.addBindValue(QByteArray("\xbf\x61", 2)); // an open map that never ends
    QVERIFY(insert.exec());
    auto logger = w.makeLogger();
    QSignalSpy finished(logger.get(), &RingLogCloudLogger::finished);
    logger->start("XJ3-0001", rawLog(1), "6.2.1");
    QVERIFY(finished.wait(20000));
    QCOMPARE(w.uploads().size(), 1);
    QCOMPARE(w.uploads().first().source, QStringLiteral("XJ3-0001"));
    QCOMPARE(w.store->countRecords(), 0);
    // The unreadable metadata is moved to one file beside the database named after ringlogs.db,
    // byte for byte, and the row leaves the table while the good record still uploads.
    const QStringList kept = QDir(w.dir.path()).entryList({QStringLiteral("ringlogs.db.*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QFile file(w.dir.filePath(kept.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xbf\x61", 2));
}

void TestRingLogCloudLogger::clearingIsRefusedDuringAPass()
{
    CloudLoggerWorld w;
    auto logger = w.makeLogger();
    QSignalSpy finished(logger.get(), &RingLogCloudLogger::finished);
    w.delayNextUpload(200);
    logger->start("XJ3-0001", rawLog(1), "6.2.1");
    // A clear asked for during a pass is refused, so the record being uploaded stays.
    logger->clearLogs();
    QCOMPARE(w.store->countRecords(), 1);
    QVERIFY(finished.wait(20000));
    logger->start("XJ3-0002", rawLog(1), "6.2.1");
    logger->cancel();
    QVERIFY(finished.wait(20000));
    // Once the cancelled pass has finished, clearing is allowed and removes the record the cancel
    // left behind.
    logger->clearLogs();
    QCOMPARE(w.store->countRecords(), 0);
}

// A store whose table is gone (a file damaged while the program runs):
// the pass ends with an error value instead of an exception out of a slot.
void TestRingLogCloudLogger::storeThatFailsEndsThePassWithAnError()
{
    CloudLoggerWorld w;
    auto logger = w.makeLogger();
    QSignalSpy failed(logger.get(), &RingLogCloudLogger::uploadFailed);
    QSqlQuery drop(QSqlDatabase::database(QString::fromLatin1(RingLogSqlDatabase::ConnectionName)));
    // With the table gone, every read of the store fails.
    QVERIFY(drop.exec(QStringLiteral("DROP TABLE serialized_ring_logs")));

    logger->start("XJ3-0001", rawLog(1), "6.2.1");
    // Checked without waiting: the error is emitted before start returns.
    QCOMPARE(failed.size(), 1);
    const Error error = failed.first().first().value<Error>();
    QCOMPARE(error.text(), QStringLiteral("The stored ring logs could not be read"));
    QVERIFY(!error.detail().isEmpty());
    QVERIFY(!logger->uploadPending());
    QCOMPARE(w.uploadRequests(), 0);
    // Clearing a broken store must also return without throwing.
    logger->clearLogs();
}

QTEST_GUILESS_MAIN(TestRingLogCloudLogger)
#include "tst_ringlogcloudlogger.moc"
