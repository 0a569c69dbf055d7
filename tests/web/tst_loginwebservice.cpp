#include "services/accountservice.h"
#include "services/localwebservices.h"
#include "testaccountstore.h"
#include "webservice/loginwebservice.h"

#include <QJsonDocument>
#include <QJsonObject>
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
        QVERIFY(m_server.start() != 0);
        m_accounts = std::make_unique<AccountService>(m_server);
        m_accounts->addOrganization(AccountService::demoOrganization());
        m_store = std::make_shared<TestAccountStore>(m_server.baseUrl());
    }

    void lookupThenLoginDeliversTheAccountFields()
    {
        LoginWebService service(m_store);
        QSignalSpy found(&service, &LoginWebService::organizationFound);
        service.lookupOrganization("Pendravale Demo");
        QTRY_COMPARE(found.size(), 1);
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
        QCOMPARE(data.password, QString("demo-password"));
        QVERIFY(data.expiry > QDateTime::currentDateTimeUtc());
        const auto sent = QJsonDocument::fromJson(m_server.requests().last().body).object();
        QCOMPARE(sent.value("login").toString(), QString("demo@example.com"));
    }

    void refusalsCarryTheServicesMessage()
    {
        LoginWebService service(m_store);
        QSignalSpy lookupError(&service, &LoginWebService::organizationLookupError);
        service.lookupOrganization("Nobody & Co");
        QTRY_COMPARE(lookupError.size(), 1);
        QCOMPARE(lookupError.first().at(0).toString(), QString("No organization named Nobody & Co"));

        QSignalSpy loginError(&service, &LoginWebService::organizationLoginError);
        service.loginToOrganization({"demo@example.com", "wrong", "Pendravale Demo", AccountService::demoOrganization().uuid});
        QTRY_COMPARE(loginError.size(), 1);
        QCOMPARE(loginError.first().at(0).toString(), QString("Wrong login or password"));
    }

    void answersThatAreNotAnAccountAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("no token") << QByteArray("{\"user\":{\"uuid\":\"0b8e4f21-93c6-4a7d-b2e5-7c1d9a3f6e08\"},\"expiresAt\":\"2030-01-01T00:00:00Z\"}");
        QTest::newRow("no expiry") << QByteArray("{\"accessToken\":\"t\",\"user\":{\"uuid\":\"0b8e4f21-93c6-4a7d-b2e5-7c1d9a3f6e08\"}}");
    }
    void answersThatAreNotAnAccountAreRefused()
    {
        QFETCH(QByteArray, body);
        const auto parsed = LoginWebService::parseLoginAnswer(body, {"u", "p", "o", QUuid()});
        QVERIFY(std::holds_alternative<QString>(parsed));
        QVERIFY(std::holds_alternative<QString>(LoginWebService::parseLookupAnswer(body)));
    }

private:
    LocalWebServices m_server;
    std::unique_ptr<AccountService> m_accounts;
    std::shared_ptr<TestAccountStore> m_store;
};

QTEST_MAIN(TestLoginWebService)
#include "tst_loginwebservice.moc"
