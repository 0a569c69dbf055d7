/*
 * Drives the sign-in controller through its flow states against a local account service, with a
 * test account store installed as the dashboard provider. initTestCase builds the app, ring and
 * brain once, and every test builds its own controller on them. init signs the store out, so each
 * test starts logged out. Faults injected into the server hold or break the controller's requests;
 * init does not clear faults, so tests that leave one behind clear it themselves. Tests that
 * shorten the token lifetime set it back, since the account service is shared.
 */
#include "app.h"
#include "brain.h"
#include "controllers/logincontroller.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "idlelinks.h"
#include "ring.h"
#include "services/accountservice.h"
#include "services/localwebservices.h"
#include "status.h"
#include "testaccountstore.h"
#include "watchdog.h"
#include "webservice/dashboardpropertyprovider.h"
#include "webtestsupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace vaxon::sim;

// Sign-in flow and session refresh against the local account service.
class TestLoginController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start() != 0);
        m_accounts = std::make_unique<AccountService>(m_server);
        m_accounts->addOrganization(AccountService::demoOrganization());
        // A user whose login is not the e-mail address the service reports.
        m_accounts->addOrganization({QStringLiteral("Pendravale Staff"), QUuid::createUuid(),
                                     {{QStringLiteral("dana"), QStringLiteral("staff-password"), QUuid::createUuid(),
                                       QStringLiteral("dana@example.org"), QStringLiteral("Dana"),
                                       QStringLiteral("Staff")}}});
        // The store points at the local server and is installed through useInstance; the tests
        // read the session back from it.
        m_store = std::make_shared<TestAccountStore>(m_server.baseUrl());
        DashboardPropertyProvider::useInstance(m_store);
        // App, ring and brain are built in this order because each takes the ones before it.
        m_app = std::make_unique<App>(m_screenSaver);
        m_ring = std::make_unique<vaxon::Ring>(*m_app, m_scanner, m_channel);
        m_brain = std::make_unique<Brain>(m_status, *m_ring, *m_app, m_watchdog);
    }
    void cleanupTestCase()
    {
        // Torn down in reverse order of creation.
        m_brain.reset();
        m_ring.reset();
        m_app.reset();
    }
    void init() { m_store->deauthorizeUser(); }

    void loginStoresTheAccountAndArmsTheRefresh()
    {
        LoginController login(m_status, *m_ring, *m_app, *m_brain);
        login.onControllerInit();
        login.openLoginDialog();
        QCOMPARE(login.flowState(), LoginController::DisplayingDialog);
        login.setOrgName("Pendravale Demo");
        login.setUserName("demo@example.com");
        login.setPassword("demo-password");
        QSignalSpy dismissed(&login, &LoginController::dimissLoginPopup);
        // Login completes through the event loop, so QTRY waits until the controller reports the
        // user logged in.
        login.proceedLogin();
        QTRY_VERIFY(login.userLoggedIn());
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(login.flowState(), LoginController::Nothing);
        // A successful login clears the typed password and closes the dialog exactly once.
        QVERIFY(login.password().isEmpty());
        QVERIFY(m_store->userIsLoggedIn());
        QCOMPARE(m_store->userEmail(), QString("demo@example.com"));
        // The stored credential is one the account service itself issued.
        QVERIFY(m_accounts->acceptsToken(m_store->accessCredential()));
        QCOMPARE(login.refreshTimer().objectName(), QString("AuthVaxonRefresh"));
        QVERIFY(login.refreshTimer().isActive());
        QCOMPARE(login.refreshTimer().interval(), int(LoginController::MaxRefreshWaitMs)); // 10 days ahead
    }

    void wrongPasswordShowsTheServicesMessage()
    {
        QSignalSpy notices(&m_status, &Status::displayNotification);
        LoginController login(m_status, *m_ring, *m_app, *m_brain);
        login.onControllerInit();
        login.openLoginDialog();
        login.setOrgName("Pendravale Demo");
        login.setUserName("demo@example.com");
        login.setPassword("wrong");
        login.proceedLogin();
        // The service's refusal text goes into the notification body under an Error title, and the
        // dialog stays open for another try.
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).toString(), QString("Error"));
        QCOMPARE(notices.first().at(1).toString(), QString("Could not login: Wrong login or password"));
        QCOMPARE(login.flowState(), LoginController::DisplayingDialog);
        QVERIFY(!login.userLoggedIn());
    }

    // Cancelling in any open state drops the typed password; a cancel with
    // nothing open changes nothing.
    void cancelForgetsTheTypedPassword_data()
    {
        QTest::addColumn<bool>("proceed");
        QTest::newRow("displaying dialog") << false;
        QTest::newRow("looking up the organisation") << true;
    }
    void cancelForgetsTheTypedPassword()
    {
        QFETCH(bool, proceed);
        // Silence leaves the next request unanswered, so proceedLogin leaves the controller
        // waiting in LookingUpOrg.
        m_server.injectFault({ServiceFault::Silence, {}, 0, 0, 1});
        LoginController login(m_status, *m_ring, *m_app, *m_brain);
        login.onControllerInit();
        login.openLoginDialog();
        login.setOrgName("Pendravale Demo");
        login.setUserName("demo@example.com");
        login.setPassword("typed-secret");
        if (proceed) {
            login.proceedLogin();
            QCOMPARE(login.flowState(), LoginController::LookingUpOrg);
        }
        QSignalSpy passwordChanges(&login, &LoginController::passwordChanged);
        QSignalSpy dismissed(&login, &LoginController::dimissLoginPopup);
        login.cancelLogin();
        QCOMPARE(login.flowState(), LoginController::Nothing);
        QVERIFY(login.password().isEmpty());
        // Cancel clears the password with exactly one passwordChanged signal and one dismissal.
        QCOMPARE(passwordChanges.size(), 1);
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(login.userName(), QString("demo@example.com")); // only the secret goes
        m_server.clearFaults();
    }

    void refreshSignsInAgainAndAFailedOneIsReArmed()
    {
        m_accounts->setTokenLifetime(3600);
        LoginController login(m_status, *m_ring, *m_app, *m_brain);
        login.onControllerInit();
        login.openLoginDialog();
        login.setOrgName("Pendravale Demo");
        login.setUserName("demo@example.com");
        login.setPassword("demo-password");
        login.proceedLogin();
        QTRY_VERIFY(login.userLoggedIn());
        const QByteArray first = m_store->accessCredential();
        const int logins = m_accounts->logins().size();
        // A refresh signs in again, which yields a new credential and one more login record.
        login.issueVaxonRefresh();
        QTRY_VERIFY(m_store->accessCredential() != first);
        QCOMPARE(m_accounts->logins().size(), logins + 1);
        QVERIFY(login.refreshTimer().isActive());

        // A 503 on the next request makes the refresh fail. The timer is then re-armed with the
        // retry interval instead of stopping.
        m_server.injectFault({ServiceFault::Error, {}, 503, 0, 1});
        login.issueVaxonRefresh();
        QTRY_COMPARE(login.refreshTimer().interval(), LoginController::RefreshRetryMs);
        QVERIFY(login.refreshTimer().isActive());
        // Restores the ten-day lifetime that later tests rely on.
        m_accounts->setTokenLifetime(10 * 24 * 3600);
    }

    // The refresh signs in as the user did: with the login, not the e-mail.
    void refreshSignsInWithTheStoredLogin()
    {
        m_accounts->setTokenLifetime(3600);
        LoginController login(m_status, *m_ring, *m_app, *m_brain);
        signInAsStaff(login);
        const QByteArray first = m_store->accessCredential();
        login.issueVaxonRefresh();
        QTRY_VERIFY(m_store->accessCredential() != first);
        // The last login record carries the stored login, not the e-mail address, and it was
        // accepted.
        QCOMPARE(m_accounts->logins().last().login, QString("dana"));
        QVERIFY(m_accounts->logins().last().accepted);
        QVERIFY(login.userLoggedIn());
        m_accounts->setTokenLifetime(10 * 24 * 3600);
    }

    // A refused refresh is not tried again with the same password: the
    // dialog opens with the stored login for the user to sign in anew.
    void aRefusedRefreshAsksToSignInAgain()
    {
        LoginController login(m_status, *m_ring, *m_app, *m_brain);
        signInAsStaff(login);
        QSignalSpy asked(&login, &LoginController::requestLoginPopup);
        const int logins = m_accounts->logins().size();
        // The refusal quotes the login and the address: neither reaches the
        // log, the refresh's line gives the message's length.
        const QByteArray message = "Wrong password for dana (dana@example.org)";
        // The Error fault answers the refresh with 401 and a JSON message that quotes both the
        // login and the address.
        m_server.injectFault({ServiceFault::Error, {}, 401, 0, 1, "{\"message\":\"" + message + "\"}"});
        CapturedLogs logs;
        login.issueVaxonRefresh();
        QTRY_COMPARE(asked.size(), 1);
        // No captured line may carry these fragments of the address or the login.
        const QString leaked = logs.privateLine({"example.org", "(dana"});
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
        // Only the message's length is logged; this message is 42 characters long.
        QVERIFY(logs.contains("Could not refresh session cookie: (" + std::to_string(message.size()) + " chars)"));
        // The dialog reopens with the stored organisation and login but no password. The refresh
        // timer stays stopped until the user signs in again.
        QCOMPARE(login.flowState(), LoginController::DisplayingDialog);
        QCOMPARE(login.userName(), QString("dana"));
        QCOMPARE(login.orgName(), QString("Pendravale Staff"));
        QVERIFY(login.password().isEmpty());
        QVERIFY(!login.refreshTimer().isActive());
        QCOMPARE(m_accounts->logins().size(), logins); // the refused try never reached the accounts
        m_server.clearFaults();
        login.cancelLogin();
    }

private:
    // Signs in as the staff user and waits for success; callers rely on being logged in
    // afterwards.
    void signInAsStaff(LoginController &login)
    {
        login.onControllerInit();
        login.openLoginDialog();
        login.setOrgName("Pendravale Staff");
        login.setUserName("dana");
        login.setPassword("staff-password");
        login.proceedLogin();
        QTRY_VERIFY(login.userLoggedIn());
    }

    LocalWebServices m_server;
    std::unique_ptr<AccountService> m_accounts;
    // Shared with the dashboard provider installed in initTestCase.
    std::shared_ptr<TestAccountStore> m_store;
    Status m_status;
    IdleScanner m_scanner;
    IdleChannel m_channel;
    std::unique_ptr<vaxon::Ring> m_ring;
    // Declared before m_app, which is built with it.
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    vaxon::Watchdog m_watchdog;
    std::unique_ptr<App> m_app;
    std::unique_ptr<Brain> m_brain;
};

QTEST_MAIN(TestLoginController)
#include "tst_logincontroller.moc"
