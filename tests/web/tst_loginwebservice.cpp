/*
 * Exercises the sign-in client LoginWebService against an in-process AccountService that
 * LocalWebServices hosts. initTestCase starts the server once, registers the demo organization and
 * builds a shared TestAccountStore on the server's base URL, and the signal-driven tests each
 * build their own LoginWebService over that store. Answers arrive asynchronously as signals:
 * QSignalSpy records them and QTRY_COMPARE waits for them. The tests cover a lookup followed by a
 * login, refusals, keeping typed names out of the log, and the static parsers turning away
 * malformed answers.
 */
#include "services/accountservice.h"
#include "services/localwebservices.h"
#include "testaccountstore.h"
#include "webservice/loginwebservice.h"
#include "webtestsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace vaxon::sim;

// The sign-in client against the local account service.
class TestLoginWebService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A return of 0 counts as a failed start; every later step needs the server's base URL.
        QVERIFY(m_server.start() != 0);
        // The account service answers on m_server; acceptsToken later confirms that the login
        // returned a token it issued.
        m_accounts = std::make_unique<AccountService>(m_server);
        m_accounts->addOrganization(AccountService::demoOrganization());
        m_store = std::make_shared<TestAccountStore>(m_server.baseUrl());
    }

    void lookupThenLoginDeliversTheAccountFields()
    {
        LoginWebService service(m_store);
        QSignalSpy found(&service, &LoginWebService::organizationFound);
        service.lookupOrganization("Pendravale Demo");
        // QTRY_COMPARE keeps the event loop running until the signal arrives or its timeout runs
        // out.
        QTRY_COMPARE(found.size(), 1);
        // The signal's first argument carries the lookup result as a QVariant, and its uuid feeds
        // the login below, which ties the two calls together.
        const auto organization = found.first().at(0).value<OrgLookupResponse>();
        QCOMPARE(organization.organizationUuid, AccountService::demoOrganization().uuid);

        QSignalSpy success(&service, &LoginWebService::organizationLoginSuccess);
        service.loginToOrganization({"demo@example.com", "demo-password", "Pendravale Demo", organization.organizationUuid});
        QTRY_COMPARE(success.size(), 1);
        const auto data = success.first().at(0).value<OrgLoginResponseData>();
        QVERIFY(m_accounts->acceptsToken(data.accessCredential));
        QCOMPARE(data.userUuid, AccountService::demoOrganization().users.first().uuid);
        QCOMPARE(data.email, QString("demo@example.com"));
        QCOMPARE(data.firstName, QString("Dana"));
        QCOMPARE(data.organizationName, QString("Pendravale Demo"));
        QCOMPARE(data.login, QString("demo@example.com"));
        // The response data echoes the credentials the caller sent, next to the fields the server
        // returned.
        QCOMPARE(data.password, QString("demo-password"));
        QVERIFY(data.expiry > QDateTime::currentDateTimeUtc());
        // The login was the latest request, so last() is its post; this checks that the login went
        // into the JSON body.
        const auto sent = QJsonDocument::fromJson(m_server.requests().last().body).object();
        QCOMPARE(sent.value("login").toString(), QString("demo@example.com"));
    }

    void refusalsCarryTheServicesMessage()
    {
        LoginWebService service(m_store);
        QSignalSpy lookupError(&service, &LoginWebService::organizationLookupError);
        // The "&" in the name has to survive query encoding for the service's message to quote the
        // name intact.
        service.lookupOrganization("Nobody & Co");
        QTRY_COMPARE(lookupError.size(), 1);
        QCOMPARE(lookupError.first().at(0).toString(), QString("No organization named Nobody & Co"));

        QSignalSpy loginError(&service, &LoginWebService::organizationLoginError);
        // Only the password differs from the successful login, so this error text comes from the
        // service's refusal.
        service.loginToOrganization({"demo@example.com", "wrong", "Pendravale Demo", AccountService::demoOrganization().uuid});
        QTRY_COMPARE(loginError.size(), 1);
        QCOMPARE(loginError.first().at(0).toString(), QString("Wrong login or password"));
    }

    // What the user typed (an e-mail address as the organisation's name, a
    // name with blanks) reaches no log line in any form: not in the lines of
    // its own, not through Qt's error text that quotes the look-up's query, not
    // through an answer that quotes it. The lines stay, with the length.
    void typedNamesStayOutOfTheLog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        // Status 0 injects nothing and lets the service refuse with 404. Its message "No
        // organization named " plus the 23-character address is 22+23 = 45 characters, and the
        // body adds 12 bytes before it and 2 after it, 59 in all, so the log shows only these
        // counts.
        QTest::newRow("e-mail address, refused by the service")
            << "dana.moreau@example.com" << 0 << QByteArray()
            << "ContentNotFoundError (203), HTTP 404 [127.0.0.1/api/v1/organizations/lookup] - {message: text(45)} "
               "(59 bytes)";
        // "Nobody & Co" has 11 characters, so the message is 22+11 = 33 characters and the body
        // 12+33+2 = 47 bytes.
        QTest::newRow("name with blanks, refused by the service")
            << "Nobody & Co" << 0 << QByteArray()
            << "ContentNotFoundError (203), HTTP 404 [127.0.0.1/api/v1/organizations/lookup] - {message: text(33)} "
               "(47 bytes)";
        // A 502 whose plain-text body is 28+23 = 51 bytes is logged only as "not JSON" with its
        // size, never its text.
        QTest::newRow("e-mail address, quoted in a plain-text failure")
            << "dana.moreau@example.com" << 502 << QByteArray("upstream gave no answer for dana.moreau@example.com")
            << "UnknownServerError (499), HTTP 502 [127.0.0.1/api/v1/organizations/lookup] - not JSON (51 bytes)";
    }
    void typedNamesStayOutOfTheLog()
    {
        QFETCH(QString, typed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        // A status of 0 means the real service answers; any other status installs one error answer
        // on the lookup path.
        if (status != 0)
            m_server.injectFault({ServiceFault::Error, LoginWebService::LookupPath, status, 0, 1, body});
        // Created before the service so that it records every line the lookup writes.
        CapturedLogs logs;
        LoginWebService service(m_store);
        QSignalSpy lookupError(&service, &LoginWebService::organizationLookupError);
        service.lookupOrganization(typed);
        QTRY_COMPARE(lookupError.size(), 1);
        // Every word of it, however it was encoded on the way.
        QStringList words = typed.split(QRegularExpression("[^A-Za-z]+"), Qt::SkipEmptyParts);
        words.removeIf([](const QString &word) { return word.size() < 4; });
        QString leaked = logs.privateLine(words);
        // A non-empty result is the leaking line, and it is printed as the failure message.
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
        // The log keeps the event and the name's length: 23 characters for the address, 11 for
        // "Nobody & Co".
        QVERIFY(logs.contains(QStringLiteral("Looking up organization (%1 chars)").arg(typed.size()).toStdString()));
        QVERIFY2(logs.contains("Organization lookup failed: " + failure.toStdString()), qPrintable(failure));

        // The login goes out under the same name, and its refusal quotes it.
        m_server.injectFault({ServiceFault::Error, {}, 401, 0, 1, "{\"message\":\"No user " + typed.toUtf8() + "\"}"});
        QSignalSpy loginError(&service, &LoginWebService::organizationLoginError);
        // The typed text is both the login and the organization name, so either field could leak
        // it.
        service.loginToOrganization({typed, "pw", typed, AccountService::demoOrganization().uuid});
        QTRY_COMPARE(loginError.size(), 1);
        leaked = logs.privateLine(words);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
        QVERIFY(logs.contains(QStringLiteral("Signing in to organization (%1 chars)").arg(typed.size()).toStdString()));
        // Only a prefix is checked, up to the organizations path; the level must be warn.
        QVERIFY(logs.containsPrefix(spdlog::level::warn, "Organization login failed: AuthenticationRequiredError (204), "
                                                         "HTTP 401 [127.0.0.1/api/v1/organizations/"));
    }

    void answersThatAreNotAnAccountAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Each row fails in its own way: a body that is not JSON, a body with no accessToken, and
        // a body with no expiresAt.
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("no token") << QByteArray("{\"user\":{\"uuid\":\"0b8e4f21-93c6-4a7d-b2e5-7c1d9a3f6e08\"},\"expiresAt\":\"2030-01-01T00:00:00Z\"}");
        QTest::newRow("no expiry") << QByteArray("{\"accessToken\":\"t\",\"user\":{\"uuid\":\"0b8e4f21-93c6-4a7d-b2e5-7c1d9a3f6e08\"}}");
    }
    void answersThatAreNotAnAccountAreRefused()
    {
        QFETCH(QByteArray, body);
        // A static parse with no network involved; a failure comes back as the QString alternative
        // of the variant.
        const auto parsed = LoginWebService::parseLoginAnswer(body, {"u", "p", "o", QUuid()});
        QVERIFY(std::holds_alternative<QString>(parsed));
        // None of these bodies is a valid lookup answer either.
        QVERIFY(std::holds_alternative<QString>(LoginWebService::parseLookupAnswer(body)));
    }

private:
    // Started once in initTestCase and shared by every test, so the requests() history grows
    // across tests.
    LocalWebServices m_server;
    std::unique_ptr<AccountService> m_accounts;
    std::shared_ptr<TestAccountStore> m_store;
};

QTEST_MAIN(TestLoginWebService)
#include "tst_loginwebservice.moc"
