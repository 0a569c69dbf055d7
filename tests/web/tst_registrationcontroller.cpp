// When the ring registration check runs and what it concludes, with the real
// application objects, the process store and a sign-in against the local
// account service.

#include "app.h"
#include "brain.h"
#include "controllers/logincontroller.h"
#include "controllers/registrationcontroller.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "idlelinks.h"
#include "persistentappstatestorage.h"
#include "ring.h"
#include "semanticversion.h"
#include "services/accountservice.h"
#include "services/localwebservices.h"
#include "sourcerevision.h"
#include "status.h"
#include "testaccountstore.h"
#include "watchdog.h"
#include "webtestsupport.h"

#include <QBluetoothDeviceInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vaxon::sim;

namespace {
// Process-store keys for the stored build hash, application version and ring key; init removes all
// three so each test starts with nothing stored.
const QString HashKey = QStringLiteral("software.hash");
const QString VersionKey = QStringLiteral("software.version");
const QString RingKey = QStringLiteral("software.ringreg");
// Concluding log lines of a check; a ring key is the serial, a dot, then the firmware revision, as
// in XJ3-1A2B.2.4.1.
const std::string Matches = "Stored ring XJ3-1A2B.2.4.1 matches updated ring XJ3-1A2B.2.4.1";
const std::string UpdateRequired = "Update ring pairing on server is required";
const std::string NotPaired = "Application not paired. Nothing left to do";
} // namespace

class TestRegistrationController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dataHome.isValid());
        // The store instance is taken only after XDG_DATA_HOME points at the temporary directory,
        // so its files land there.
        qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
        // 6.5.1 must equal the version column in storedRingKeyDecides for the stored data to count
        // as current.
        QCoreApplication::setApplicationVersion("6.5.1");
        QVERIFY(m_server.start() != 0);
        m_accounts = std::make_unique<AccountService>(m_server);
        m_accounts->addOrganization(AccountService::demoOrganization());
        m_account = std::make_shared<TestAccountStore>(m_server.baseUrl());
        // Installs the test account store as the shared provider that the application objects
        // read.
        DashboardPropertyProvider::useInstance(m_account);
        m_store = PersistentAppStateStorage::instance();
        m_app = std::make_unique<App>(m_screenSaver);
        m_ring = std::make_unique<vaxon::Ring>(*m_app, m_scanner, m_channel);
        // Serial XJ3-1A2B with firmware 2.4.1 yields the ring key XJ3-1A2B.2.4.1 that the tests
        // expect.
        m_ring->setBondAddress(vaxon::Address("XJ3-1A2B", QBluetoothDeviceInfo()));
        m_ring->setFirmwareRevision("2.4.1");
        m_brain = std::make_unique<Brain>(m_status, *m_ring, *m_app, m_watchdog);
    }
    void cleanupTestCase()
    {
        // Reset in reverse order of construction, because the brain refers to the ring and app,
        // and the ring to the app.
        m_brain.reset();
        m_ring.reset();
        m_app.reset();
    }
    void init()
    {
        // Back to unpaired and no stored keys, so no decision carries over from the previous test.
        m_app->setPairState(App::Unpaired);
        for (const QString &key : {HashKey, VersionKey, RingKey})
            m_store->removeKey(key);
    }

    void firstCheckAfterStartUpWithNothingStoredGoesNoFurther()
    {
        CapturedLogs logs;
        RegistrationController registration(m_status, *m_ring, *m_app, *m_brain);
        // The timer stays idle until onControllerInit is called.
        QVERIFY(!registration.checkTimer().isActive()); // nothing runs before the start-up call
        registration.onControllerInit();
        QCOMPARE(registration.checkTimer().objectName(), QString("CheckRegistrationTimer"));
        QVERIFY(registration.checkTimer().isSingleShot());
        // Single-shot with CheckDelayMs, so the check runs once, a fixed delay after start-up.
        QCOMPARE(registration.checkTimer().interval(), RegistrationController::CheckDelayMs);
        QSignalSpy checked(&registration.checkTimer(), &QTimer::timeout);
        QTRY_COMPARE(checked.size(), 1);
        // With nothing stored, the check stops before the paired and unpaired branches, so neither
        // line is logged.
        QVERIFY(!logs.contains(NotPaired));
        QVERIFY(!logs.contains("Application is paired. Check if we need to update ring"));
    }

    void storedRingKeyDecides_data()
    {
        // Rows combine pair state with a stored build hash, version and ring key; the stored ring
        // key decides only when hash and version match the running build.
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("storedKey");
        QTest::addColumn<QString>("expected"); // the concluding line, or empty for none

        // SourceRevision identifies the running build, so storing it means the data came from this
        // build.
        const QByteArray build(vaxon::SourceRevision);
        QTest::newRow("same ring and firmware") << true << build << QByteArray("6.5.1")
                                                << QByteArray("XJ3-1A2B.2.4.1") << QString::fromStdString(Matches);
        QTest::newRow("nothing stored for the ring")
            << true << build << QByteArray("6.5.1") << QByteArray() << QString::fromStdString(UpdateRequired);
        // Only the firmware differs (2.4.0 stored, 2.4.1 current), so the server pairing must be
        // updated.
        QTest::newRow("older firmware stored") << true << build << QByteArray("6.5.1")
                                               << QByteArray("XJ3-1A2B.2.4.0")
                                               << QString::fromStdString(UpdateRequired);
        QTest::newRow("not paired") << false << build << QByteArray("6.5.1") << QByteArray("XJ3-1A2B.2.4.1")
                                    << QString::fromStdString(NotPaired);
        // A 40-character hash unlike the running build's makes the check conclude nothing.
        QTest::newRow("stored by another build") << true << QByteArray(40, 'f') << QByteArray("6.5.1")
                                                 << QByteArray("XJ3-1A2B.2.4.1") << QString();
        // 6.5.0 stored against 6.5.1 running also ends without a conclusion.
        QTest::newRow("stored by another version") << true << build << QByteArray("6.5.0")
                                                   << QByteArray("XJ3-1A2B.2.4.1") << QString();
    }

    void storedRingKeyDecides()
    {
        QFETCH(bool, paired);
        QFETCH(QByteArray, hash);
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, storedKey);
        QFETCH(QString, expected);

        m_app->setPairState(paired ? App::Paired : App::Unpaired);
        m_store->saveSettings(HashKey, hash);
        m_store->saveSettings(VersionKey, version);
        m_store->saveSettings(RingKey, storedKey);
        RegistrationController registration(m_status, *m_ring, *m_app, *m_brain);
        // The key is derived from the ring alone, regardless of what is stored.
        QCOMPARE(registration.ringRegistrationKey(), QByteArray("XJ3-1A2B.2.4.1"));
        QSignalSpy finished(&registration, &RegistrationController::registrationFinished);
        CapturedLogs logs;
        // Runs the check directly, without going through the timer.
        registration.recheckRegistration();
        const auto texts = logs.texts();
        // Exactly the expected concluding line is logged, and for rows with an empty expectation
        // none of the three.
        for (const std::string &line : {Matches, UpdateRequired, NotPaired})
            QCOMPARE(logs.contains(line), expected.toStdString() == line);
        // With no registration in progress, the finished signal is not emitted.
        QVERIFY(finished.isEmpty()); // nothing was in progress
        QVERIFY(!registration.registrationInProgress());
    }

    void unpairingForgetsTheStoredRingKey()
    {
        RegistrationController registration(m_status, *m_ring, *m_app, *m_brain);
        // onControllerInit connects the controller to pair-state changes; going unpaired then
        // clears the stored ring key.
        registration.onControllerInit();
        m_app->setPairState(App::Paired);
        m_store->saveSettings(RingKey, "XJ3-1A2B.2.4.1");
        m_app->setPairState(App::Unpaired);
        QVERIFY(m_store->querySettings(RingKey).isEmpty());
        // Never stored: no error.
        m_app->setPairState(App::Paired);
        m_app->setPairState(App::Unpaired);
        // After an unpairing with nothing stored, the key is absent rather than merely empty.
        QVERIFY(!m_store->hasKey(RingKey));
    }

    void triggersCollapseIntoOneCheck()
    {
        m_app->setPairState(App::Paired);
        RegistrationController registration(m_status, *m_ring, *m_app, *m_brain);
        registration.onControllerInit();
        QSignalSpy checked(&registration.checkTimer(), &QTimer::timeout);
        CapturedLogs logs;
        // Three changes within the delay each log a deferral but share one pending timer; ending
        // on 2.4.1 restores the starting revision.
        for (const char *revision : {"2.4.2", "2.4.3", "2.4.1"})
            m_ring->setFirmwareRevision(revision);
        const auto texts = logs.texts();
        QCOMPARE(std::count(texts.begin(), texts.end(), "Defer ring registration update"), 3);
        QTRY_COMPARE(checked.size(), 1);
        // After the single timeout, no second check is pending.
        QVERIFY(!registration.checkTimer().isActive()); // no second check is pending
    }

    void firmwareChangeWhileUnpairedIsIgnored()
    {
        RegistrationController registration(m_status, *m_ring, *m_app, *m_brain);
        registration.onControllerInit();
        // Stopping the start-up timer isolates the reaction to firmware changes; init left the app
        // unpaired.
        registration.checkTimer().stop();
        CapturedLogs logs;
        m_ring->setFirmwareRevision("2.4.9");
        // Restores the revision for the tests that follow.
        m_ring->setFirmwareRevision("2.4.1");
        QVERIFY(logs.contains("We're not paired. Ignore"));
        QVERIFY(!registration.checkTimer().isActive());
    }

    void signingInStartsACheckAndSigningOutDoesNot()
    {
        LoginController login(m_status, *m_ring, *m_app, *m_brain);
        login.onControllerInit();
        RegistrationController registration(m_status, *m_ring, *m_app, *m_brain);
        registration.onControllerInit();
        // Stopped, so an active timer afterwards can only come from the sign-in.
        registration.checkTimer().stop();

        login.openLoginDialog();
        login.setOrgName("Pendravale Demo");
        login.setUserName("demo@example.com");
        login.setPassword("demo-password");
        login.proceedLogin();
        QTRY_VERIFY(login.userLoggedIn());
        // Checked as soon as sign-in is seen, before the delay could elapse.
        QVERIFY(registration.checkTimer().isActive());

        // Stopped again, so an active timer after logout could only come from the logout.
        registration.checkTimer().stop();
        login.logoutUser();
        QTRY_VERIFY(!login.userLoggedIn());
        QVERIFY(!registration.checkTimer().isActive());
    }

private:
    // Declared first, so the temporary directory outlives every object that writes into it.
    QTemporaryDir m_dataHome;
    LocalWebServices m_server;
    std::unique_ptr<AccountService> m_accounts;
    std::shared_ptr<TestAccountStore> m_account;
    std::shared_ptr<PersistentAppStateStorage> m_store;
    Status m_status;
    IdleScanner m_scanner;
    IdleChannel m_channel;
    // The screen saver takes ownership of a recording keep-awake instead of the platform one.
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    vaxon::Watchdog m_watchdog;
    // Built in initTestCase and reset in cleanupTestCase in reverse order.
    std::unique_ptr<App> m_app;
    std::unique_ptr<vaxon::Ring> m_ring;
    std::unique_ptr<Brain> m_brain;
};

QTEST_MAIN(TestRegistrationController)
#include "tst_registrationcontroller.moc"
