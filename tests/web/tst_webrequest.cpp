// How requests to the maker's services go out: redirects only within the
// origin asked, an overall deadline against a server that trickles, and
// bodies in the log without private fields and never whole.

#include "services/localwebservices.h"
#include "services/supportservice.h"
#include "settings.h"
#include "testaccountstore.h"
#include "webservice/answerforlog.h"
#include "webservice/answerlimit.h"
#include "webservice/asyncreply.h"
#include "webservice/dashboardloggerwebservice.h"
#include "webservice/loginwebservice.h"
#include "webservice/logtranslator.h"
#include "webservice/protectedoperationsservice.h"
#include "webservice/reportissuewebservice.h"
#include "webservice/webrequest.h"
#include "webtestsupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace vaxon::sim;
using namespace std::chrono_literals;

namespace {

// An answer that sends its status line and headers at once, then its body
// one byte at a time, a byte every 100 ms (far below any no-data limit).
struct Trickle
{
    static constexpr qint64 BodySize = 100000;
    std::shared_ptr<qint64> sent = std::make_shared<qint64>(0);

    ServiceAnswer answer() const
    {
        ServiceAnswer answer;
        answer.rawAnswer = [sent = sent](QTcpSocket *socket) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(BodySize) + "\r\n\r\n");
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, sent] {
                if (*sent < BodySize && socket->write("x", 1) == 1)
                    ++*sent;
            });
            timer->start(100);
        };
        return answer;
    }
};

// An answer without a length far beyond any answer limit: it goes out a piece
// at a time as the client takes it, and ends only when the client closes the
// connection (or when all of it went).
struct Flood
{
    static constexpr qint64 Piece = 64 * 1024;
    static constexpr qint64 BodySize = 64 * 1024 * 1024;
    std::shared_ptr<qint64> sent = std::make_shared<qint64>(0);

    ServiceAnswer answer() const
    {
        ServiceAnswer answer;
        answer.rawAnswer = [sent = sent](QTcpSocket *socket) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            const auto more = [socket, sent] {
                if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                if (*sent >= BodySize) {
                    socket->disconnectFromHost();
                    return;
                }
                *sent += std::max<qint64>(0, socket->write(QByteArray(Piece, 'x')));
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
        };
        return answer;
    }
};

// A redirect to the location, with nothing after it.
ServiceAnswer redirectTo(int status, const QString &location)
{
    ServiceAnswer answer;
    answer.rawAnswer = [status, location](QTcpSocket *socket) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Redirect\r\nLocation: " + location.toUtf8()
                      + "\r\nContent-Length: 0\r\n\r\n");
    };
    return answer;
}

// Counts what one reply calls back.
struct Outcome
{
    int handled = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QUrl url;

    std::function<void(QNetworkReply *)> handler()
    {
        return [this](QNetworkReply *reply) {
            ++handled;
            error = reply->error();
            body = reply->readAll();
            url = reply->url();
        };
    }
};

} // namespace

class TestWebRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_asked.start() != 0);
        QVERIFY(m_other.start() != 0);
        for (LocalWebServices *server : {&m_asked, &m_other})
            server->addRoute("GET", "/answer", [](const auto &) { return ServiceAnswer{200, "the answer"}; });
        m_support = std::make_unique<SupportService>(m_other);
    }

    // ------------------------------------------------------------ log

    void bodiesInTheLogShowNoPrivateField_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("release answer unchanged")
            << QByteArray("{\"id\":7,\"name\":\"Stable\",\"model\":{\"name\":\"2\"},\"version\":\"6.5.0\"}")
            << "{\"id\":7,\"name\":\"Stable\",\"model\":{\"name\":\"2\"},\"version\":\"6.5.0\"}";
        QTest::newRow("support request")
            << QByteArray("{\"title\":\"t\",\"description\":\"It blinks red\","
                          "\"tags\":{\"email\":\"user@example.com\",\"area\":\"x\"}}")
            << "{\"title\":\"t\",\"description\":\"(13 chars)\","
               "\"tags\":{\"email\":\"(16 chars)\",\"area\":\"x\"}}";
        QTest::newRow("sign-in answer")
            << QByteArray("{\"accessToken\":\"abc.def\", \"first_name\" : \"Dana\","
                          "\"Password\":\"p\\\"w\",\"pin\":1234,\"login\":\"d\"}")
            << "{\"accessToken\":\"(7 chars)\", \"first_name\" : \"(4 chars)\","
               "\"Password\":\"(4 chars)\",\"pin\":\"(4 chars)\",\"login\":\"(1 chars)\"}";
        QTest::newRow("account members")
            << QByteArray("{\"emailAddress\":\"dana@example.com\",\"phoneNumber\":\"+15551234567\","
                          "\"userId\":\"u-829\",\"apiKey\":\"k-77\",\"key\":\"SR-1\"}")
            << "{\"emailAddress\":\"(16 chars)\",\"phoneNumber\":\"(12 chars)\","
               "\"userId\":\"(5 chars)\",\"apiKey\":\"(4 chars)\",\"key\":\"SR-1\"}";
        QTest::newRow("not JSON") << QByteArray("Bad gateway\n") << "Bad gateway\n";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void bodiesInTheLogShowNoPrivateField()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        QCOMPARE(QString::fromStdString(vaxon::web::bodyForLog(body)), logged);
    }

    void largeBodiesShowTheirStartAndSize_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("hidden");
        const QByteArray notes(4 * 1024 * 1024, 'n');
        QTest::newRow("several MiB of release notes")
            << QByteArray("{\"id\":7,\"releaseNotes\":\"" + notes + "\"}") << "{\"id\":7,\"releaseNotes\":\"nnn"
            << QString();
        // The e-mail runs past the part of the body that is looked at: what
        // is shown of it is still only its length.
        const QByteArray mail = "someone@example.org" + QByteArray(5000, 'm');
        QTest::newRow("private value cut off") << QByteArray("{\"email\":\"" + mail + "\"}") << "{\"email\":\"("
                                               << "someone@example.org";
    }
    void largeBodiesShowTheirStartAndSize()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, start);
        QFETCH(QString, hidden);
        const QString logged = QString::fromStdString(vaxon::web::bodyForLog(body));
        QVERIFY2(logged.startsWith(start), qPrintable(logged.left(80)));
        QVERIFY2(logged.endsWith(QStringLiteral("… [%1 bytes]").arg(body.size())), qPrintable(logged.right(40)));
        QVERIFY(logged.size() <= vaxon::web::LoggedBodyLimit + 30);
        if (!hidden.isEmpty())
            QVERIFY(!logged.contains(hidden));
    }

    // ------------------------------------------------------------ answer limit

    // Every client of the request layer stops an answer at its limit and
    // reports it as its own failure, never reading the whole answer.
    void everyClientStopsAnAnswerOverItsLimit_data()
    {
        const QString tooLarge =
            QStringLiteral("the answer is larger than %1 bytes").arg(vaxon::web::DefaultAnswerLimit);
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("failure");
        QTest::newRow("organization look-up") << "lookup" << "Invalid answer from the sign-in service";
        QTest::newRow("sign-in") << "signIn" << "Invalid answer from the sign-in service";
        QTest::newRow("protected operations: authorize") << "authorize" << "Invalid response: " + tooLarge;
        QTest::newRow("protected operations: notify") << "notify" << "Invalid response: " + tooLarge;
        QTest::newRow("log translator") << "translator" << "Malformed response from server / " + tooLarge;
        QTest::newRow("dashboard logger") << "dashboardLogger" << "upload failed";
        QTest::newRow("support request") << "supportRequest" << "Malformed response from server / " + tooLarge;
    }
    void everyClientStopsAnAnswerOverItsLimit()
    {
        QFETCH(QString, client);
        QFETCH(QString, failure);
        LocalWebServices server;
        QVERIFY(server.start() != 0);
        Flood flood;
        server.addPrefixRoute("GET", "/", [flood](const auto &) { return flood.answer(); });
        server.addPrefixRoute("POST", "/", [flood](const auto &) { return flood.answer(); });
        const QByteArray base = server.baseUrl().toUtf8();
        qputenv(Settings::PopsServiceVariable, base);
        qputenv(VaxonLogTranslatorInterface::LogServiceVariable, base);
        const auto store = std::make_shared<TestAccountStore>(server.baseUrl());
        CapturedLogs logs;

        QString outcome;
        const auto record = [&outcome](const QString &text) { outcome = text; };
        std::unique_ptr<QObject> running;
        std::shared_ptr<AsyncReply> translation;
        if (client == "lookup" || client == "signIn") {
            auto *service = new LoginWebService(store);
            running.reset(service);
            connect(service, &LoginWebService::organizationLookupError, this, record);
            connect(service, &LoginWebService::organizationLoginError, this, record);
            if (client == "lookup")
                service->lookupOrganization("Pendravale Demo");
            else
                service->loginToOrganization({"demo@example.com", "pw", "Pendravale Demo", QUuid::createUuid()});
        } else if (client == "authorize" || client == "notify") {
            auto *service = new ProtectedOperationsService(createNetworkAccessManager());
            running.reset(service);
            connect(service, &ProtectedOperationsService::authorizationFailed, this, record);
            connect(service, &ProtectedOperationsService::notificationFailed, this, record);
            const QByteArray block(16, '\x22');
            if (client == "authorize")
                service->authorize(block, {}, block, block, "Windows", "12", "Vaxon", "6.5.1", "Bluetooth", {});
            else
                service->notify(block, {}, block, block, "Windows", "12", "Vaxon", "6.5.1", "Bluetooth", {});
        } else if (client == "translator") {
            translation = LogTranslatorInterface::performTranslation(
                "\x01", "6.2.1",
                [&outcome](std::variant<Error, QByteArray> result) {
                    if (const auto *error = std::get_if<Error>(&result))
                        outcome = error->text() + " / " + error->detail();
                    else
                        outcome = QStringLiteral("translated %1 bytes").arg(std::get<QByteArray>(result).size());
                },
                [] { return new VaxonLogTranslatorInterface(createNetworkAccessManager()); });
        } else if (client == "dashboardLogger") {
            auto *logger = new DashboardLoggerWebService(store);
            running.reset(logger);
            connect(logger, &CloudLoggerInterface::uploadFailed, this, [&outcome] { outcome = "upload failed"; });
            connect(logger, &CloudLoggerInterface::uploadFinished, this, [&outcome] { outcome = "upload finished"; });
            logger->upload("a log block");
        } else {
            auto *upload = new ReportIssueWebService(store, createNetworkAccessManager());
            running.reset(upload);
            upload->setBaseUrl(server.baseUrl());
            connect(upload, &ReportIssueWebService::uploadFailed, this,
                    [&outcome](const Error &error) { outcome = error.text() + " / " + error.detail(); });
            connect(upload, &ReportIssueWebService::uploadFinished, this, [&outcome] { outcome = "sent"; });
            upload->upload();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.isEmpty(), 60000);
        QCOMPARE(outcome, failure);
        QVERIFY(logs.containsPrefix(spdlog::level::err, "Answer of 127.0.0.1 holds "));
        QVERIFY2(*flood.sent < Flood::BodySize, qPrintable(QString::number(*flood.sent)));
        qunsetenv(Settings::PopsServiceVariable);
        qunsetenv(VaxonLogTranslatorInterface::LogServiceVariable);
    }

    // Answers as the log shows them: their shape and sizes, whatever they quote.
    void answersInTheLogShowOnlyTheirShape_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("empty") << QByteArray() << "empty";
        QTest::newRow("plain text") << QByteArray("No user dana@example.com") << "not JSON (24 bytes)";
        QTest::newRow("JSON text alone") << QByteArray("\"dana@example.com\"") << "not JSON (18 bytes)";
        QTest::newRow("kinds of values")
            << QByteArray(R"({"a":"dana@example.com","b":42,"c":true,"d":null,"e":[],"f":{}})")
            << "{a: text(16), b: number, c: bool, d: null, e: [], f: {}} (63 bytes)";
        QTest::newRow("names that are not identifiers")
            << QByteArray(R"({"dana@example.com":1,"two words":2,"9lives":3})")
            << "{name(6): number, name(16): number, name(9): number} (47 bytes)";
        QTest::newRow("deep nesting")
            << QByteArray(R"({"a":{"b":{"c":{"d":"x"},"l":[1,2]}}})")
            << "{a: {b: {c: {1 member}, l: [2 items]}}} (37 bytes)";
        QTest::newRow("array of one") << QByteArray(R"([["x"]])") << "[1 item: [1 item: text(1)]] (7 bytes)";
        QTest::newRow("many members")
            << QByteArray(R"({"m1":1,"m2":2,"m3":3,"m4":4,"m5":5,"m6":6,"m7":7,"m8":8,"m9":9,"m10":10})")
            << "{m1: number, m10: number, m2: number, m3: number, m4: number, m5: number, m6: number, m7: number, "
               "… 2 more} (73 bytes)";
    }
    void answersInTheLogShowOnlyTheirShape()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        QCOMPARE(QString::fromStdString(vaxon::web::answerForLog(body)), logged);
    }

    void longAnswersShowABoundedShape()
    {
        QByteArray members;
        for (int i = 0; i < 200; ++i)
            members += QStringLiteral(R"("member%1":[{"deep":{"deeper":"dana@example.com"}}],)").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
        QByteArray nested = "[" + QByteArray(100, '[') + QByteArray(100, ']') + "]";
        for (const QByteArray &body : {"{" + members + "\"end\":0}", nested,
                                       QByteArray(vaxon::web::DefaultAnswerLimit + 1, 'x')}) {
            const QString logged = QString::fromStdString(vaxon::web::answerForLog(body));
            QVERIFY2(logged.size() <= vaxon::web::LoggedShapeLimit + 32, qPrintable(logged));
            QVERIFY(logged.endsWith(QStringLiteral(" (%1 bytes)").arg(body.size())));
            QVERIFY(!logged.contains(QLatin1Char('@')));
        }
    }

    // A failed reply shows where it went without its query, never Qt's text.
    void failedRepliesShowNoQuery()
    {
        m_asked.addRoute("GET", "/refused", [](const auto &) { return ServiceAnswer{403, "{}"}; });
        Outcome outcome;
        std::string logged;
        auto reply = AsyncReplyFactory::get(QNetworkRequest(QUrl(m_asked.baseUrl() + "/refused?name=dana%40example.com")),
                                            [&](QNetworkReply *reply) {
                                                logged = vaxon::web::replyErrorForLog(reply);
                                                outcome.handler()(reply);
                                            });
        QTRY_COMPARE(outcome.handled, 1);
        QCOMPARE(QString::fromStdString(logged), "ContentAccessDenied (201), HTTP 403 [127.0.0.1/refused]");
        QCOMPARE(vaxon::web::lengthForLog("dana@example.com"), std::string("(16 chars)"));
    }

    // ------------------------------------------------------------ redirects

    void lookupFollowsRedirectsOnlyWithinItsOrigin_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<int>("status");
        QTest::newRow("302 within the origin") << true << 302;
        QTest::newRow("307 within the origin") << true << 307;
        QTest::newRow("302 to another port") << false << 302;
        QTest::newRow("307 to another port") << false << 307;
    }
    void lookupFollowsRedirectsOnlyWithinItsOrigin()
    {
        QFETCH(bool, sameOrigin);
        QFETCH(int, status);
        const QString target = (sameOrigin ? m_asked.baseUrl() : m_other.baseUrl()) + QStringLiteral("/answer");
        m_asked.addRoute("GET", "/moved", [status, target](const auto &) { return redirectTo(status, target); });
        const qsizetype otherBefore = m_other.requests().size();

        Outcome outcome;
        auto reply = AsyncReplyFactory::get(QNetworkRequest(QUrl(m_asked.baseUrl() + "/moved")), outcome.handler());
        QTRY_COMPARE(outcome.handled, 1);
        if (sameOrigin) {
            QCOMPARE(outcome.error, QNetworkReply::NoError);
            QCOMPARE(outcome.body, QByteArray("the answer"));
        } else {
            QVERIFY(outcome.error != QNetworkReply::NoError);
            QVERIFY(outcome.body.isEmpty());
        }
        QCOMPARE(m_other.requests().size(), otherBefore);
    }

    void supportRequestIsNeverPostedToAnotherHost()
    {
        LocalWebServices asked;
        QVERIFY(asked.start() != 0);
        const QString elsewhere = m_other.baseUrl() + QString::fromLatin1(SupportService::RequestsPath);
        asked.addRoute("POST", SupportService::RequestsPath,
                       [elsewhere](const auto &) { return redirectTo(307, elsewhere); });
        ReportIssueWebService upload(std::make_shared<TestAccountStore>(asked.baseUrl()), createNetworkAccessManager());
        upload.setBaseUrl(asked.baseUrl());
        upload.setDescription("It blinks red");
        upload.setEmail("user@example.com");
        QSignalSpy failed(&upload, &ReportIssueWebService::uploadFailed);
        QSignalSpy finished(&upload, &ReportIssueWebService::uploadFinished);
        const qsizetype otherBefore = m_other.requests().size();
        upload.upload();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(asked.requestsTo(SupportService::RequestsPath).size(), 1);
        QCOMPARE(m_other.requests().size(), otherBefore); // the report went nowhere else
    }

    // ------------------------------------------------------------ deadline

    void tricklingAnswerEndsAtTheDeadline_data()
    {
        QTest::addColumn<bool>("post");
        QTest::newRow("look-up") << false;
        QTest::newRow("post") << true;
    }
    void tricklingAnswerEndsAtTheDeadline()
    {
        QFETCH(bool, post);
        Trickle trickle;
        m_asked.addRoute("GET", "/slow", [trickle](const auto &) { return trickle.answer(); });
        m_asked.addRoute("POST", "/slow", [trickle](const auto &) { return trickle.answer(); });
        QNetworkRequest request(QUrl(m_asked.baseUrl() + "/slow"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Silence would end it after 30 s; a byte comes every 100 ms.
        const vaxon::web::RequestLimits limits{30s, 1s};
        CapturedLogs logs;

        Outcome outcome;
        std::shared_ptr<AsyncReply> lookup;
        QPointer<QNetworkReply> posted;
        if (post) {
            posted = vaxon::web::post(*createNetworkAccessManager(), request, QByteArray("{}"), limits);
            connect(posted, &QNetworkReply::finished, this, [&outcome, reply = posted] { outcome.handler()(reply); });
        } else {
            vaxon::web::applyRequestPolicy(request, limits);
            lookup = AsyncReplyFactory::get(request, outcome.handler());
        }
        QTRY_VERIFY(*trickle.sent > 0);
        // Far beyond the deadline; the whole answer would take 10000 s.
        QTRY_COMPARE_WITH_TIMEOUT(outcome.handled, 1, 60000);
        QCOMPARE(outcome.error, QNetworkReply::OperationCanceledError);
        QVERIFY(*trickle.sent < Trickle::BodySize);
        QVERIFY(logs.containsPrefix(spdlog::level::warn, "Request to 127.0.0.1 not finished after 1000 ms"));
        if (posted)
            posted->deleteLater();
    }

private:
    LocalWebServices m_asked;
    LocalWebServices m_other;
    std::unique_ptr<SupportService> m_support;
};

QTEST_MAIN(TestWebRequest)
#include "tst_webrequest.moc"
