// The ring-log download end to end: the real connector, scanner, channel,
// codec and device on the virtual radio, against the virtual ring's logging
// and clock packages.
#include "downloadworld.h"
#include "ringlogtestsupport.h"

#include <QRegularExpression>
#include <QtTest>

#include <stdexcept>

using ringlogtest::DownloadWorld;
using connectortest::World;
using Fault = vaxon::sim::RingProtocolResponder::Fault;


class TestRingLogDownloader : public QObject
{
    Q_OBJECT

private slots:
    void threeBlocksAreRead();
    void failures_data();
    void failures();
    void cancelThenLateAnswerThenNewDownload();
    void secondRequestIsRefused();
    void ringThatNeverEndsStopsAtTheDefaultSize();
};

void TestRingLogDownloader::threeBlocksAreRead()
{
    DownloadWorld w;
    w.responder.state().fillLog(3);
    // fillLog(3) puts three 512-byte blocks on the ring; the copy is taken before the download so
    // the result can be compared byte for byte.
    const QByteArray expected = w.responder.state().logData;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    w.downloader->requestDownload();
    QVERIFY(w.downloader->isDownloading());
    QVERIFY(w.finished());

    const auto &result = w.recorder->results.first();
    QVERIFY(!result.error);
    // 1536 bytes is three blocks of 512.
    QCOMPARE(result.logs.size(), 1536);
    QCOMPARE(result.logs, expected);
    QCOMPARE(result.serialNumber, QByteArray("VX0001"));
    QCOMPARE(result.firmwareRevision, QByteArray("1.2.3"));
    QCOMPARE(w.downloader->progress(), 1.0f);
    QCOMPARE(w.recorder->progress.last(), 1.0f);
    QVERIFY(!w.downloader->isDownloading());
    QCOMPARE(w.recorder->events.first(), QStringLiteral("requested"));
    QVERIFY(w.recorder->events.contains("started"));
    // The ring freed its blocks once the transfer was ended.
    QCOMPARE(w.responder.state().logTransfersEnded, 1);
    QCOMPARE(w.responder.state().remainingLogBlocks(), 0);
    QTRY_VERIFY(w.connector->isDisconnected());

    // Clock set first (24/1), then logging procedures 4 and 1, one 20/2 for each of the three
    // 512-byte chunks, and 20/3 to end the transfer.
    QCOMPARE(w.logRequests(), QStringList({"24/1", "20/4", "20/1", "20/2", "20/2", "20/2", "20/3"}));
    // protoc reads the requests as sent (terminating zero dropped).
    QStringList decoded;
    for (const auto &request : w.responder.requests()) {
        if (request.decoded && (request.decoded->packageId == commonDataTypes_PackageId_LOGGING
                                || request.decoded->packageId == commonDataTypes_PackageId_RTC_SYNC))
            decoded << ringlogtest::decodeRaw(request.encoded.chopped(1));
    }
    QCOMPARE(decoded.size(), 7);
    // Field 1 is package 24, field 2 any number, then a nested message with procedure 1 and a
    // time, captured so it can be checked to lie between before and now.
    const QRegularExpression clock(QStringLiteral("^1: 24 2: \\d+ 25 \\{ 1: 1 2 \\{ 1: (\\d+) \\} \\}$"));
    const auto match = clock.match(decoded.first());
    QVERIFY2(match.hasMatch(), qPrintable(decoded.first()));
    const qint64 sentTime = match.captured(1).toLongLong();
    QVERIFY(sentTime >= before && sentTime <= QDateTime::currentMSecsSinceEpoch()); // milliseconds
    const QStringList procedures{"4", "1", "2", "2", "2", "3"};
    for (int i = 0; i < procedures.size(); ++i) {
        // Each logging request carries package 20 and its procedure in the nested message; index i
        // + 1 skips the clock request at index 0.
        const QRegularExpression logging(QStringLiteral("^1: 20 2: \\d+ 21 \\{ 1: %1 \\}$").arg(procedures.at(i)));
        QVERIFY2(logging.match(decoded.at(i + 1)).hasMatch(), qPrintable(decoded.at(i + 1)));
    }
}

void TestRingLogDownloader::failures_data()
{
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("faultPackage");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("errorCode"); // -1: none
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<float>("finalProgress");

    // The ring answers the block count (asked while the clock is still being
    // set) with the start of a transfer.
    QTest::newRow("start answer while the clock is set")
        << 3 << int(Fault::OutOfTurn) << int(commonDataTypes_PackageId_LOGGING) << 0 << int(VaxonError::ProtocolError)
        << "Start log transfer received out of sequence" << 0 << 0.0f;
    // The link drops after three logging requests: two chunks, 1024 bytes, had arrived, and
    // progress is expected to stay at 0.
    QTest::newRow("link dropped after two chunks")
        << 3 << int(Fault::DropLink) << int(commonDataTypes_PackageId_LOGGING) << 3
        << int(VaxonError::BluetoothConnectionError) << "Ring disconnected" << 1024 << 0.0f;
    // An empty log finishes without error, with no bytes and progress at 1.0.
    QTest::newRow("no blocks") << 0 << int(Fault::None) << -1 << 0 << -1 << "" << 0 << 1.0f;
    // A refused clock sync does not stop the download; both blocks, 1024 bytes, still arrive.
    QTest::newRow("clock sync refused: ignored")
        << 2 << int(Fault::ErrorStatus) << int(commonDataTypes_PackageId_RTC_SYNC) << 0 << -1 << "" << 1024 << 1.0f;
}

void TestRingLogDownloader::failures()
{
    QFETCH(int, blocks);
    QFETCH(int, fault);
    QFETCH(int, faultPackage);
    QFETCH(int, after);
    QFETCH(int, errorCode);
    QFETCH(QString, errorText);
    QFETCH(int, bytes);
    QFETCH(float, finalProgress);

    DownloadWorld w;
    w.responder.state().fillLog(blocks);
    const QByteArray log = w.responder.state().logData;
    if (Fault(fault) != Fault::None)
        w.responder.injectFault(Fault(fault), 1, faultPackage, after);
    w.downloader->requestDownload();
    QVERIFY(w.finished());
    const auto &result = w.recorder->results.first();
    QCOMPARE(result.logs.size(), bytes);
    // Whatever arrived must be the start of the ring's log, never other bytes.
    QCOMPARE(result.logs, log.left(bytes));
    if (errorCode < 0) {
        QVERIFY2(!result.error, result.error ? qPrintable(result.error->toString()) : "");
    } else {
        QVERIFY(result.error);
        QCOMPARE(int(result.error->errorCode()), errorCode);
        QCOMPARE(result.error->text(), errorText);
        // Every expected error here carries its text alone, with no detail.
        QVERIFY(result.error->detail().isEmpty());
    }
    QCOMPARE(w.downloader->progress(), finalProgress);
    QVERIFY(!w.downloader->isDownloading());
    // Exactly one finished event, whether the download failed or not.
    QCOMPARE(w.recorder->events.count("finished"), 1);
}

void TestRingLogDownloader::cancelThenLateAnswerThenNewDownload()
{
    DownloadWorld w;
    w.responder.state().fillLog(3);
    const QByteArray log = w.responder.state().logData;
    // The ring stops answering after the first chunk.
    w.responder.injectFault(Fault::Silence, 1, commonDataTypes_PackageId_LOGGING, 2);
    w.downloader->requestDownload();
    QTRY_COMPARE_WITH_TIMEOUT(w.downloader->state(), RingLogDownloader::Transferring, 20000);
    // Waits until three logging requests reached the ring, so a chunk request is outstanding when
    // the cancel comes.
    QTRY_COMPARE(w.responder.requestCount(commonDataTypes_PackageId_LOGGING), 3);
    w.downloader->cancelDownload();
    QCOMPARE(w.recorder->events.last(), QStringLiteral("cancelled"));
    QVERIFY(!w.downloader->isDownloading());
    QTRY_VERIFY(w.connector->isDisconnected());

    // An answer that still arrives is only logged.
    const QStringList heard = w.recorder->events;
    const std::vector<uint8_t> lateChunk(512, 0x55);
    // Calls the answer callbacks directly, as a late ring would; the unchanged events and the
    // empty results show answers after a cancel are ignored.
    w.downloader->executeNextChunkCallback(lateChunk);
    w.downloader->executeEndLogTransferCallback();
    QCOMPARE(w.recorder->events, heard);
    QVERIFY(w.recorder->results.isEmpty());

    // The next download holds only its own bytes (the ring sends its log from the start).
    w.responder.clearFaults();
    w.downloader->requestDownload();
    QVERIFY(w.finished());
    QVERIFY(!w.recorder->results.first().error);
    // Exactly 1536 bytes equal to the ring's log shows the late chunk's 0x55 bytes were not kept.
    QCOMPARE(w.recorder->results.first().logs.size(), 1536);
    QCOMPARE(w.recorder->results.first().logs, log);
}

void TestRingLogDownloader::ringThatNeverEndsStopsAtTheDefaultSize()
{
    DownloadWorld w;
    w.responder.state().fillLog(3);
    const QByteArray announced = w.responder.state().logData;
    // A ring that announced three blocks but keeps finding more: after each
    // chunk it sends, another block of log follows, so its closing empty
    // chunk never comes.
    w.responder.setPerformedHook([&w](int package) {
        auto &state = w.responder.state();
        if (package == commonDataTypes_PackageId_LOGGING && state.logTransferActive)
            state.logData.append(QByteArray(512, '\x5a'));
    });
    w.downloader->requestDownload();
    QVERIFY(w.finished());
    const auto &result = w.recorder->results.first();
    QVERIFY(!result.error);
    // The default size, the announced log first.
    QCOMPARE(quint64(result.logs.size()), RingLogDownloader::DefaultExpectedSize);
    QCOMPARE(result.logs.left(announced.size()), announced);
    QVERIFY(!w.downloader->isDownloading());
    // Then the transfer was ended: one chunk past the limit, no more.
    const QStringList steps = w.logRequests();
    QCOMPARE(steps.last(), QStringLiteral("20/3"));
    // One 20/2 for each 512-byte chunk, so DefaultExpectedSize / 512 chunk requests, followed by
    // 20/3.
    QCOMPARE(steps.count(QStringLiteral("20/2")), int(RingLogDownloader::DefaultExpectedSize / 512));
    // Cleared before w is destroyed, since the hook holds w by reference.
    w.responder.setPerformedHook({});
}

void TestRingLogDownloader::secondRequestIsRefused()
{
    DownloadWorld w;
    w.responder.state().fillLog(1);
    w.downloader->requestDownload();
    try {
        // A second request while the first runs throws std::invalid_argument with this text; the
        // first download still finishes cleanly.
        w.downloader->requestDownload();
        QFAIL("a second download was accepted");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("Ring download already in progress"));
    }
    QVERIFY(w.finished());
    QVERIFY(!w.recorder->results.first().error);

    // Without a living observer nothing starts.
    auto orphan = RingLogDownloader::create(w.connector);
    // Only the temporary owns this recorder; the expected throw relies on the downloader not
    // keeping it alive.
    orphan->setObserver(std::make_shared<DownloadRecorder>());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, orphan->requestDownload());
    QVERIFY(!orphan->isDownloading());
}

QTEST_MAIN(TestRingLogDownloader)
#include "tst_ringlogdownloader.moc"
