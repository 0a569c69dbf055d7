/*
 * Tests the local web services directly with a plain network manager. It covers multipart form
 * parsing, the sealed-block cipher, log record translation, the organisation lookup and login API,
 * the authorize endpoint's refusal of bad bodies, and injected faults. The services are built once
 * in initTestCase on one server and keep their state across tests, so counts such as the login
 * list add up over the run. The helpers send a request, wait for it to finish and check the HTTP
 * status, then parse the JSON body.
 */
#include "services/accountservice.h"
#include "services/localwebservices.h"
#include "services/logtranslationservice.h"
#include "services/multipartform.h"
#include "services/popscipher.h"
#include "services/popsservice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace vaxon::sim;

// The local web services themselves: what they accept and refuse.
class TestLocalServices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start() != 0);
        // The services are built on the server only after start has succeeded.
        m_accounts = std::make_unique<AccountService>(m_server);
        m_accounts->addOrganization(AccountService::demoOrganization());
        m_pops = std::make_unique<PopsService>(m_server);
        m_translation = std::make_unique<LogTranslationService>(m_server);
    }

    void multipartParsing_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("parts"); // -1: refused
        QTest::addColumn<QByteArray>("firstBody");
        // The CRLF before the closing boundary belongs to the delimiter, so the part's body ends
        // at line2.
        const QByteArray ok = "--XB\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
                              "Content-Type: application/octet-stream\r\n\r\nline1\r\nline2\r\n--XB--\r\n";
        QTest::newRow("one part") << QByteArray("multipart/form-data; boundary=XB") << ok << 1
                                  << QByteArray("line1\r\nline2");
        QTest::newRow("quoted boundary") << QByteArray("multipart/form-data; boundary=\"XB\"") << ok << 1
                                         << QByteArray("line1\r\nline2");
        // A missing boundary, a non-multipart type or a body without its closing delimiter is
        // refused. A form holding only the closing delimiter parses to zero parts.
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << ok << -1 << QByteArray();
        QTest::newRow("not multipart") << QByteArray("application/json") << ok << -1 << QByteArray();
        QTest::newRow("unterminated") << QByteArray("multipart/form-data; boundary=XB")
                                      << QByteArray("--XB\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nabc")
                                      << -1 << QByteArray();
        QTest::newRow("empty form") << QByteArray("multipart/form-data; boundary=XB") << QByteArray("--XB--") << 0
                                    << QByteArray();
    }
    void multipartParsing()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, parts);
        QFETCH(QByteArray, firstBody);
        const auto parsed = parseMultipartForm(contentType, body);
        // has_value must match whether the row expects parsing to succeed.
        QCOMPARE(parsed.has_value(), parts >= 0);
        if (!parsed)
            return;
        QCOMPARE(parsed->size(), parts);
        if (parts > 0) {
            QCOMPARE(parsed->first().body, firstBody);
            QCOMPARE(parsed->first().fileName.value_or(""), QByteArray("a.txt"));
        }
    }

    void cipherRefusesTamperedAndMalformedBlocks()
    {
        PopsCipher cipher;
        // The second argument is associated data, and open checks it together with the ciphertext
        // and tag.
        const SealedBlock block = cipher.seal("secret", "XJ3-0001");
        QCOMPARE(cipher.open(block).value_or(""), QByteArray("secret"));
        // Each copy changes one thing: a flipped ciphertext bit, different associated data, a tag
        // one byte short, and finally a different 32-byte key. open must refuse each of them.
        SealedBlock tampered = block;
        tampered.ciphertext[0] = char(tampered.ciphertext[0] ^ 1);
        QVERIFY(!cipher.open(tampered));
        SealedBlock otherAad = block;
        otherAad.aad = "XJ3-0002";
        QVERIFY(!cipher.open(otherAad));
        SealedBlock shortTag = block;
        shortTag.tag.chop(1);
        QVERIFY(!cipher.open(shortTag));
        QVERIFY(!PopsCipher(QByteArray(32, '\1')).open(block));
    }

    void translationOfRecords()
    {
        // The record at time zero prints in UTC as the epoch. The two bytes left after it come out
        // as a truncated-record line.
        const QByteArray raw = LogTranslationService::encodeRecord(0, 3, "low battery") + QByteArray("\x01\x02", 2);
        QCOMPARE(LogTranslationService::translate(raw),
                 QByteArray("1970-01-01T00:00:00Z WARN low battery\n[truncated record]\n"));
    }

    void organisationLookupAndLogin()
    {
        // A lower-case, URL-encoded name still finds the organisation, so lookup ignores case; an
        // unknown name answers 404.
        QJsonObject found = getJson("/api/v1/organizations/lookup?name=pendravale%20demo", 200);
        QCOMPARE(found.value("name").toString(), QString("Pendravale Demo"));
        getJson("/api/v1/organizations/lookup?name=Nobody", 404);
        const QString loginPath = "/api/v1/organizations/" + found.value("uuid").toString() + "/login";
        const QJsonObject wrong = postJson(loginPath, {{"login", "demo@example.com"}, {"password", "nope"}}, 401);
        QCOMPARE(wrong.value("message").toString(), QString("Wrong login or password"));
        const QJsonObject ok = postJson(loginPath, {{"login", "demo@example.com"}, {"password", "demo-password"}}, 200);
        QVERIFY(m_accounts->acceptsToken(ok.value("accessToken").toString().toLatin1()));
        QVERIFY(QDateTime::fromString(ok.value("expiresAt").toString(), Qt::ISODateWithMs) > QDateTime::currentDateTimeUtc());
        QCOMPARE(ok.value("user").toObject().value("email").toString(), QString("demo@example.com"));
        // Both attempts in this test are recorded, the refused one first. The count assumes no
        // other test here logs in.
        QCOMPARE(m_accounts->logins().size(), 2);
        QVERIFY(!m_accounts->logins().first().accepted);
        // An organisation id that is not a UUID answers 404 rather than 401.
        postJson("/api/v1/organizations/not-a-uuid/login", {{"login", "x"}, {"password", "y"}}, 404);
    }

    void popsServiceRefusesUnreadableBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("nonsense");
        // Each row breaks the body at a different stage, from text that is not JSON to a
        // well-formed block that cannot be opened. Each must get 400 and raise the rejected count
        // by exactly one.
        QTest::newRow("no request") << QByteArray("{\"meta\":{}}");
        QTest::newRow("bad base64") << QByteArray(
            "{\"meta\":{},\"request\":{\"nonce\":\"!!\",\"ciphertext\":\"AA==\",\"tag\":\"AA==\"}}");
        QTest::newRow("random block") << QByteArray(
            "{\"meta\":{},\"request\":{\"nonce\":\"AAAAAAAAAAAAAAAA\",\"ciphertext\":\"AAAA\",\"tag\":"
            "\"AAAAAAAAAAAAAAAAAAAAAA==\"}}");
    }
    void popsServiceRefusesUnreadableBodies()
    {
        QFETCH(QByteArray, body);
        const int rejected = m_pops->rejectedRequests();
        QNetworkRequest request(QUrl(m_server.baseUrl() + PopsService::AuthorizePath));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_manager.post(request, body);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        QCOMPARE(m_pops->rejectedRequests(), rejected + 1);
        reply->deleteLater();
    }

    void faultsAnswerWithStatusBodyOrNothing()
    {
        // The Error fault makes the next request to this path answer with the given status and
        // body instead of the route's own.
        m_server.injectFault({ServiceFault::Error, "/api/v1/organizations/lookup", 502, 0, 1, "<html>"});
        QNetworkReply *reply = m_manager.get(QNetworkRequest(QUrl(m_server.baseUrl() + "/api/v1/organizations/lookup")));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 502);
        QCOMPARE(reply->readAll(), QByteArray("<html>"));
        reply->deleteLater();
    }

private:
    QJsonObject getJson(const QString &path, int status)
    {
        QNetworkReply *reply = m_manager.get(QNetworkRequest(QUrl(m_server.baseUrl() + path)));
        return finish(reply, status);
    }
    QJsonObject postJson(const QString &path, const QJsonObject &body, int status)
    {
        QNetworkRequest request(QUrl(m_server.baseUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(m_manager.post(request, QJsonDocument(body).toJson()), status);
    }
    QJsonObject finish(QNetworkReply *reply, int status)
    {
        // Waits at most five seconds. deleteLater only schedules deletion for a later event loop
        // pass, so the reply can still be read below.
        QTest::qWaitFor([&] { return reply->isFinished(); }, 5000);
        reply->deleteLater();
        // A reply without an HTTP status yields 0 here, which fails any expected status.
        const int got = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (got != status)
            QTest::qFail(qPrintable(QStringLiteral("HTTP %1, expected %2").arg(got).arg(status)), __FILE__, __LINE__);
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    LocalWebServices m_server;
    QNetworkAccessManager m_manager;
    // The services are declared after the server, so they are destroyed before it.
    std::unique_ptr<AccountService> m_accounts;
    std::unique_ptr<PopsService> m_pops;
    std::unique_ptr<LogTranslationService> m_translation;
};

QTEST_MAIN(TestLocalServices)
#include "tst_localservices.moc"
