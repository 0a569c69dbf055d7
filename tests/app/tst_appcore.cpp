/*
 * Tests App, the application's top-level state object, together with the screen-saver lock,
 * DeviceManager, Brain and Status. init removes both acceptance flags and builds a new
 * AppScreenSaver around a RecordingKeepAwake, keeping a raw pointer to the recorder so tests can
 * read the inhibit and release requests it received. Each test builds its own App over that screen
 * saver; App::instance points to the App that is alive. Log output goes to LogCapture, and logged
 * looks for an exact message.
 */
#include "app.h"
#include "brain.h"
#include "host/appscreensaver.h"
#include "host/freedesktopkeepawake.h"
#include "host/recordingkeepawake.h"
#include "logcapture.h"
#include "logging.h"
#include "persistentappstatestorage.h"
#include "idlelinks.h"
#include "ring.h"
#include "devicemanager.h"
#include "models/paireddevicesmodel.h"
#include "status.h"
#include "watchdog.h"
#include "webservice/dashboardpropertyprovider.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

class TestAppCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void freshInstallation();
    void acceptanceFlagsPersistAtOnce_data();
    void acceptanceFlagsPersistAtOnce();
    void pairStateNotifiesOnlyOnChange();
    void deviceCountsComeFromTheRegistry();
    void screenSaverLockIsCounted();
    void lockMovesWithItsHolder();
    void instanceLivesWithTheObject();
    void applicationStateReachesBrain();
    void statusPassesTextsOn();
    void keepAwakeWithoutTheServiceDoesNothing();

private:
    // Matches a whole log text exactly, not a substring.
    bool logged(const std::string &text) const
    {
        const auto texts = m_capture->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    QTemporaryDir m_dataHome;
    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
    std::shared_ptr<PersistentAppStateStorage> m_storage;
    RecordingKeepAwake *m_keepAwake = nullptr; // owned by m_screenSaver
    // It must outlive every App built on it. Apps are locals in the test bodies, so they are
    // destroyed first.
    std::unique_ptr<AppScreenSaver> m_screenSaver;
};

void TestAppCore::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("AppCoreTest"));
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("app", m_capture));
    m_storage = PersistentAppStateStorage::instance();
}

void TestAppCore::init()
{
    m_storage->removeKey(QStringLiteral("prefs.tosAccepted"));
    m_storage->removeKey(QStringLiteral("prefs.eulaAccepted"));
    auto keepAwake = std::make_unique<RecordingKeepAwake>();
    // The pointer is taken before the recorder is moved into the screen saver, which then owns it.
    m_keepAwake = keepAwake.get();
    m_screenSaver = std::make_unique<AppScreenSaver>(std::move(keepAwake));
    m_capture->clear();
}

void TestAppCore::freshInstallation()
{
    // With nothing stored, the App is unpaired, no terms are accepted, and one device may be
    // added.
    App app(*m_screenSaver);
    QVERIFY(logged("Application is not paired"));
    QCOMPARE(app.pairState(), App::Unpaired);
    QVERIFY(!app.isPaired());
    QVERIFY(!app.tosAccepted());
    QVERIFY(!app.eulaAccepted());
    QCOMPARE(app.pairedDeviceCount(), 0);
    QVERIFY(app.canAddDevice());
    QVERIFY(!app.hasMultipleDevices());
    QVERIFY(app.isUiActive());
    QVERIFY(app.useSplashAnimation());
    QCOMPARE(app.androidVersion(), -1);
    // uniqueId is the account store's device UUID, in its 36-character form.
    QCOMPARE(app.uniqueId(), DashboardPropertyProvider::instance()->deviceUUID());
    QCOMPARE(app.uniqueId().size(), 36);
    // Loading the flags writes nothing.
    QVERIFY(m_storage->querySettings(QStringLiteral("prefs.tosAccepted")).isEmpty());
    QVERIFY(m_storage->querySettings(QStringLiteral("prefs.eulaAccepted")).isEmpty());
}

void TestAppCore::acceptanceFlagsPersistAtOnce_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("key");
    QTest::newRow("terms of service") << QByteArray("tosAccepted") << QStringLiteral("prefs.tosAccepted");
    QTest::newRow("licence agreement") << QByteArray("eulaAccepted") << QStringLiteral("prefs.eulaAccepted");
}

void TestAppCore::acceptanceFlagsPersistAtOnce()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, key);
    {
        App app(*m_screenSaver);
        // As the licence page writes it.
        QVERIFY(app.setProperty(property.constData(), true));
        QCOMPARE(m_storage->queryVariant(key, QVariant()), QVariant(true));
    }
    {
        // A new App reads the stored value back. Setting it to false stores false rather than
        // removing the key.
        App restarted(*m_screenSaver);
        QCOMPARE(restarted.property(property.constData()).toBool(), true);
        QVERIFY(restarted.setProperty(property.constData(), false));
        QCOMPARE(m_storage->queryVariant(key, QVariant()), QVariant(false));
    }
    App again(*m_screenSaver);
    QCOMPARE(again.property(property.constData()).toBool(), false);
}

void TestAppCore::pairStateNotifiesOnlyOnChange()
{
    App app(*m_screenSaver);
    QSignalSpy changed(&app, &App::pairStateChanged);
    m_capture->clear();
    // Setting the current state again logs the request but emits nothing.
    app.setPairState(App::Unpaired);
    QCOMPARE(changed.count(), 0);
    QVERIFY(logged("SETTING PAIR STATE App::Unpaired"));

    // Without a device manager, the Paired state counts as one device and allows no further
    // device.
    app.setPairState(App::Paired);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<App::PairState>(), App::Paired);
    QVERIFY(app.isPaired());
    QCOMPARE(app.pairedDeviceCount(), 1);
    QVERIFY(!app.canAddDevice());
    QCOMPARE(app.property("isPaired").toBool(), true);
}

void TestAppCore::deviceCountsComeFromTheRegistry()
{
    App app(*m_screenSaver);
    IdleScanner scanner;
    IdleChannel channel;
    DeviceManager manager(app, scanner, channel);
    app.setDeviceManager(&manager);
    QCOMPARE(app.deviceManager(), &manager);
    QCOMPARE(app.pairedDevicesModel(), manager.pairedDevicesModel());
    QCOMPARE(app.property("pairedDevicesModel").value<PairedDevicesModel *>(), manager.pairedDevicesModel());
    QSignalSpy changed(&app, &App::pairStateChanged);

    // With one device another may be added; with two, canAddDevice turns false.
    QVERIFY(manager.addDevice());
    QCOMPARE(app.pairedDeviceCount(), 1);
    QVERIFY(app.canAddDevice());
    QVERIFY(!app.hasMultipleDevices());
    QVERIFY(manager.addDevice());
    // The count changed, the pair state did not: it is announced unchanged.
    QVERIFY(changed.count() >= 2);
    QCOMPARE(changed.last().at(0).value<App::PairState>(), app.pairState());
    QCOMPARE(app.pairedDeviceCount(), 2);
    QVERIFY(app.hasMultipleDevices());
    QVERIFY(!app.canAddDevice());

    // Switching the active device also re-emits pairStateChanged, exactly once.
    const int before = changed.count();
    manager.setActiveDeviceIndex(1);
    QCOMPARE(changed.count(), before + 1);

    // Detaching the manager makes the count follow the pair state again. The stored index is
    // removed so that a later manager starts from its default.
    app.setDeviceManager(nullptr);
    m_storage->removeKey(QStringLiteral("devicemanager.activeDeviceIndex"));
    QCOMPARE(app.pairedDevicesModel(), nullptr);
    QCOMPARE(app.pairedDeviceCount(), app.isPaired() ? 1 : 0);
}

void TestAppCore::screenSaverLockIsCounted()
{
    App app(*m_screenSaver);
    {
        // The first lock sends one inhibit request; nested locks only raise the count.
        App::ScreenSaverLock first = app.lockScreenSaver();
        QCOMPARE(m_keepAwake->requests(), QStringList({"inhibit"}));
        {
            App::ScreenSaverLock second = app.lockScreenSaver();
            QCOMPARE(m_screenSaver->lockCount(), 2);
        }
        // One holder let go: the host stays awake.
        QCOMPARE(m_screenSaver->lockCount(), 1);
        QVERIFY(m_keepAwake->inhibited());
        QCOMPARE(m_keepAwake->requests(), QStringList({"inhibit"}));
    }
    // Release is sent only when the last holder lets go and the count reaches zero.
    QCOMPARE(m_screenSaver->lockCount(), 0);
    QCOMPARE(m_keepAwake->requests(), QStringList({"inhibit", "release"}));
}

void TestAppCore::lockMovesWithItsHolder()
{
    App app(*m_screenSaver);
    App::ScreenSaverLock moved;
    {
        App::ScreenSaverLock taken = app.lockScreenSaver();
        // The move hands over the lock: destroying the moved-from object releases nothing, so the
        // count stays 1.
        moved = std::move(taken);
    }
    QCOMPARE(m_screenSaver->lockCount(), 1);
    // Unlocking by hand sends the release.
    moved.unlock();
    QCOMPARE(m_keepAwake->requests(), QStringList({"inhibit", "release"}));
}

void TestAppCore::instanceLivesWithTheObject()
{
    // No App exists yet, so the instance is null, and it is null again after the App is destroyed.
    QCOMPARE(App::instance(), nullptr);
    {
        App app(*m_screenSaver);
        QCOMPARE(App::instance(), &app);
    }
    QCOMPARE(App::instance(), nullptr);
}

void TestAppCore::applicationStateReachesBrain()
{
    App app(*m_screenSaver);
    Status status;
    IdleScanner scanner;
    IdleChannel channel;
    vaxon::Ring ring(app, scanner, channel);
    vaxon::Watchdog watchdog;
    Brain brain(status, ring, app, watchdog);
    QSignalSpy state(&app, &App::applicationStateChanged);

    // A long timeout with an empty callback, so only the armed state is observed.
    watchdog.arm(std::chrono::milliseconds(60000), [] {});
    // Going inactive leaves the watchdog armed; becoming active disarms it through Brain.
    app.onApplicationStateChanged(Qt::ApplicationInactive);
    QVERIFY(watchdog.isArmed());
    app.onApplicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(state.count(), 2);
    QCOMPARE(state.at(1).at(0).value<Qt::ApplicationState>(), Qt::ApplicationActive);
    QVERIFY(!watchdog.isArmed());
    // The same state again does nothing.
    watchdog.arm(std::chrono::milliseconds(60000), [] {});
    app.onApplicationStateChanged(Qt::ApplicationActive);
    QVERIFY(watchdog.isArmed());
    // Disarmed so the watchdog is not left armed when the test ends.
    watchdog.disarm();
}

void TestAppCore::statusPassesTextsOn()
{
    Status status;
    QSignalSpy shown(&status, &Status::displayNotification);
    // setNotify emits for empty texts too, and passes them on unchanged.
    status.setNotify(QStringLiteral("Error"), QStringLiteral("Login failed"));
    status.setNotify(QString(), QString());
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.at(0), QVariantList({QStringLiteral("Error"), QStringLiteral("Login failed")}));
    QCOMPARE(shown.at(1), QVariantList({QString(), QString()}));
}

void TestAppCore::keepAwakeWithoutTheServiceDoesNothing()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The test only applies when the session bus lacks the freedesktop screen-saver service, so it
    // is skipped where requests would reach a real service.
    if (bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QString::fromLatin1(FreedesktopKeepAwake::ServiceName)).value())
        QSKIP("This host has a screen-saver service");
    // With no recorder passed in, the screen saver uses the freedesktop backend. Repeated locks
    // must log the missing service only once.
    AppScreenSaver screenSaver;
    screenSaver.lock();
    screenSaver.unlock();
    screenSaver.lock();
    screenSaver.unlock();
    const auto texts = m_capture->texts();
    QCOMPARE(std::count(texts.begin(), texts.end(),
                        "No freedesktop screen-saver service on the session bus: keep-awake does nothing"),
             1);
}

// QTEST_MAIN creates the application object this build uses and runs every slot.
QTEST_MAIN(TestAppCore)
#include "tst_appcore.moc"
