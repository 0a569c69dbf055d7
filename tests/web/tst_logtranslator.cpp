/*
 * Tests LogTranslatorInterface::performTranslation, which builds a translator through a factory,
 * hands it the raw log bytes and passes the outcome, an Error or the translated bytes, to a
 * callback. Most tests go through the private translate helper, which uses
 * VaxonLogTranslatorInterface against a LogTranslationService on a local server. initTestCase puts
 * that server's URL in the environment variable the translator reads, and init clears injected
 * faults before each test. The results show that the callback runs later from the event loop, that
 * a cancelled or timed-out reply never calls it, and that the AsyncReply keeps itself alive until
 * it ends and mirrors the translator's progress.
 */
#include "services/localwebservices.h"
#include "services/logtranslationservice.h"
#include "webservice/asyncreply.h"
#include "webservice/logtranslator.h"
#include "webtestsupport.h"

#include <QNetworkAccessManager>
#include <QtTest>

using namespace vaxon::sim;

namespace {

using Result = std::variant<Error, QByteArray>;

// A translator whose outcome the test decides.
class ScriptedTranslator : public LogTranslatorInterface
{
public:
    // Only counts calls and sends nothing, so the test itself emits finished and sets the
    // progress.
    void translateLogs(const QByteArray, const QByteArray) override { ++calls; }
    // Lets the test drive the progress that the reply mirrors.
    void progressTo(float value) { setProgress(value); }
    int calls = 0;
};

} // namespace

class TestLogTranslator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start() != 0);
        // Must be set before any translator exists, because the request URL and translateUrl are
        // both built from this base.
        qputenv(VaxonLogTranslatorInterface::LogServiceVariable, m_server.baseUrl().toUtf8());
        m_service = std::make_unique<LogTranslationService>(m_server);
    }
    void init() { m_server.clearFaults(); }

    void postsTheRawBytesAndReturnsTheText()
    {
        // Two records made by the service's own encoder; the expected text has one line per
        // record, each with its time, level name and message.
        const QByteArray raw = LogTranslationService::encodeRecord(1700000000, 2, "Booted")
                               + LogTranslationService::encodeRecord(1700000005, 4, "Sensor fault");
        std::vector<Result> results;
        CapturedLogs logs;
        auto reply = translate(raw, "6.2.1", results);
        QVERIFY(results.empty()); // never inside performTranslation
        QTRY_COMPARE(results.size(), size_t(1));
        QCOMPARE(std::get<QByteArray>(results.front()),
                 QByteArray("2023-11-14T22:13:20Z INFO Booted\n2023-11-14T22:13:25Z ERROR Sensor fault\n"));
        const auto received = m_service->translations().last();
        QCOMPARE(received.raw, raw);
        // The raw bytes travel as an octet-stream body, and the revision travels in the path.
        QCOMPARE(received.contentType, QByteArray("application/octet-stream"));
        QCOMPARE(received.firmwareRevision, QString("6.2.1"));
        // Progress reaches 1.0 once the answer has been delivered.
        QCOMPARE(reply->progress(), 1.0f);
        // The log line gives the byte count and the full URL, which is the base URL, then
        // "/api/v1/translate/", then the revision.
        QVERIFY(logs.contains("VaxonLogTranslatorInterface: Translate " + std::to_string(raw.size()) + " bytes with URL "
                              + m_server.baseUrl().toStdString() + "/api/v1/translate/6.2.1"));
    }

    void serverErrorBecomesNetworkErrorWithTheBodyAsDetail_data()
    {
        QTest::addColumn<QByteArray>("revision");
        QTest::addColumn<QString>("detail");
        // The service refuses an unknown revision with this body, and the body must come back as
        // the error's detail.
        QTest::newRow("unknown revision") << QByteArray("9.9") << "Unknown firmware revision 9.9";
    }
    void serverErrorBecomesNetworkErrorWithTheBodyAsDetail()
    {
        QFETCH(QByteArray, revision);
        QFETCH(QString, detail);
        std::vector<Result> results;
        auto reply = translate("\x01\x02", revision, results);
        QTRY_COMPARE(results.size(), size_t(1));
        const Error error = std::get<Error>(results.front());
        // A refusal is reported as NetworkError, with text that starts "Network error: " and the
        // server's body kept as the detail.
        QCOMPARE(error.errorCode(), VaxonError::NetworkError);
        QVERIFY(error.text().startsWith("Network error: "));
        QCOMPARE(error.detail(), detail);
    }

    void status500WithAShortBody()
    {
        // One injected 500 on this revision's path stands in for the service's own answer.
        m_server.injectFault({ServiceFault::Error, "/api/v1/translate/6.2.1", 500, 0, 1, "translator down"});
        std::vector<Result> results;
        auto reply = translate("\x01", "6.2.1", results);
        QTRY_COMPARE(results.size(), size_t(1));
        // The short body is passed on verbatim as the detail.
        QCOMPARE(std::get<Error>(results.front()).detail(), QString("translator down"));
    }

    void revisionIsOnePathSegment()
    {
        std::vector<Result> results;
        // A revision full of '/', '?' and '#' must not add path segments, a query or a fragment to
        // the request.
        auto reply = translate("\x01", "6.2.1/../../admin?x=1#f", results);
        QTRY_COMPARE(results.size(), size_t(1));
        const auto received = m_server.requests().last();
        // Each special character is percent-encoded inside the single segment, for example '/'
        // becomes %2F, '?' becomes %3F, '=' becomes %3D and '#' becomes %23.
        QCOMPARE(received.url.path(QUrl::FullyEncoded), QString("/api/v1/translate/6.2.1%2F..%2F..%2Fadmin%3Fx%3D1%23f"));
        QVERIFY(!received.url.hasQuery());
        // A plain revision is appended unchanged after the base URL.
        QCOMPARE(VaxonLogTranslatorInterface::translateUrl("6.2.1").toString(),
                 m_server.baseUrl() + "/api/v1/translate/6.2.1");
    }

    void offlineTranslationWaitsForTheNetwork()
    {
        NetworkSwitch network;
        NetworkSwitch::setAvailable(false);
        const int before = m_service->translations().size();
        std::vector<Result> results;
        auto reply = translate("offline bytes", "6.2.1", results);
        // After 50 ms with the network down, the service has received nothing and progress is
        // still 0.
        QTest::qWait(50);
        QCOMPARE(m_service->translations().size(), before);
        QCOMPARE(reply->progress(), 0.0f);
        // Turning the network back on releases the waiting request, which then goes out with the
        // same bytes.
        NetworkSwitch::setAvailable(true);
        QTRY_COMPARE(results.size(), size_t(1));
        QCOMPARE(m_service->translations().size(), before + 1);
        QCOMPARE(m_service->translations().last().raw, QByteArray("offline bytes"));
    }

    void cancelAndTimeoutNeverCallDone()
    {
        // Requests on this path are held unanswered, as heldRequests shows, so only a cancel or a
        // timeout can end them.
        m_server.injectFault({ServiceFault::Silence, "/api/v1/translate/6.2.1", 0, 0, 2});
        std::vector<Result> cancelled;
        auto reply = translate("\x01", "6.2.1", cancelled);
        QTRY_COMPARE(m_server.heldRequests(), 1);
        // Cancelling the first request must leave its callback uncalled.
        reply->cancel();

        std::vector<Result> timedOut;
        int timeouts = 0;
        auto second = translate("\x01", "6.2.1", timedOut);
        auto *async = qobject_cast<TranslationAsync *>(second.get());
        // The timeout is given in seconds: 30 becomes a 30000 ms interval on the reply's timer.
        second->setTimeout(30, [&] { ++timeouts; });
        QVERIFY(async->timeoutTimer().isActive());
        QCOMPARE(async->timeoutTimer().interval(), 30000);
        QTRY_COMPARE(m_server.heldRequests(), 2);
        // Emitting the timer's signal fires the timeout at once instead of after 30 s, and the
        // handler runs exactly once.
        emit async->timeoutTimer().timeout({});
        QCOMPARE(timeouts, 1);
        // Leaves room for any late delivery to show up before checking that neither callback ran.
        QTest::qWait(50);
        QVERIFY(cancelled.empty());
        QVERIFY(timedOut.empty());
    }

    void droppedHandleStillDeliversAndProgressFollowsTheTranslator()
    {
        ScriptedTranslator *translator = nullptr;
        std::vector<Result> results;
        // The factory keeps the translator it builds so that the test can drive it directly.
        auto reply = LogTranslatorInterface::performTranslation(
            "raw", "1.0.0", [&](Result r) { results.push_back(std::move(r)); },
            [&] { return translator = new ScriptedTranslator; });
        // performTranslation calls translateLogs once, before it returns.
        QCOMPARE(translator->calls, 1);
        translator->progressTo(0.25f);
        QCOMPARE(reply->progress(), 0.25f);
        translator->progressTo(0.75f);
        QCOMPARE(reply->progress(), 0.75f);
        std::weak_ptr<AsyncReply> weak = reply;
        // Drops the only handle held outside the reply.
        reply.reset();
        QVERIFY(!weak.expired()); // it holds itself until it ends
        emit translator->finished("text");
        QCOMPARE(results.size(), size_t(0)); // queued
        QTRY_COMPARE(results.size(), size_t(1));
        // Once the result is delivered the reply releases itself, so the weak pointer expires.
        QTRY_VERIFY(weak.expired());
    }

private:
    // The callback captures results by reference, so the vector must outlive every delivery; each
    // caller either waits for the delivery or checks the vector before it returns.
    std::shared_ptr<AsyncReply> translate(const QByteArray &raw, const QByteArray &revision, std::vector<Result> &results)
    {
        return LogTranslatorInterface::performTranslation(
            raw, revision, [&results](Result r) { results.push_back(std::move(r)); },
            [] { return new VaxonLogTranslatorInterface(createNetworkAccessManager()); });
    }

    LocalWebServices m_server;
    std::unique_ptr<LogTranslationService> m_service;
};

QTEST_MAIN(TestLogTranslator)
#include "tst_logtranslator.moc"
