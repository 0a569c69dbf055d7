/*
 * Tests the system tray controller that AppCore builds: the stored proxy mode and what it falls
 * back to, the tray icon and its menu, the three ways the window is shown again, the background
 * notification when the window is hidden, the licence text for each locale, and handlers that keep
 * going when the settings store refuses writes. Each test builds its own AppCore.
 * PersistentAppStateStorage is one object for the whole process, so a value saved before AppCore
 * is built is what the controller reads when it starts. The back end's undelivered list grows from
 * test to test, so tests compare against a count taken at their start.
 */
#include "app.h"
#include "appcore.h"
#include "controllers/ringpaircontroller.h"
#include "ring.h"
#include "logcapture.h"
#include "loggerinitializer.h"
#include "webservice/dashboardpropertyproviderinterface.h"
#include "webservice/orgloginresponsedata.h"
#include "constants.h"
#include "controllers/systemtraycontroller.h"
#include "desktop/hidbackend.h"
#include "eulareader.h"
#include "persistentappstatestorage.h"
#include "shelltestmain.h"
#include "sysnotify/notificationmanager.h"

#include <QAction>
#include <QSqlQuery>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QWindow>

// The tray controller on the real start-up objects, and the licence text.
class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void storedProxyModeOutOfRangeReadsAsPasskeyOverBluetooth_data();
    void storedProxyModeOutOfRangeReadsAsPasskeyOverBluetooth();
    void proxyModeIsStoredOnlyWhenItChanges();
    void trayIconAndMenu();
    void showActionShowsHiddenAndRaisesVisibleWindow();
    void hidingTheWindowOpensTheBackgroundNotificationMinimisingDoesNot();
    void licenceTextByLocale_data();
    void licenceTextByLocale();
    void storeFailuresInHandlersAreRefusedNotThrown();

private:
    // qobject_cast gives null if the manager instance is some other back end.
    static SysNotify::NotificationManagerWin32 *backEnd()
    {
        return qobject_cast<SysNotify::NotificationManagerWin32 *>(SysNotify::NotificationManager::instance());
    }
};

void TestTray::storedProxyModeOutOfRangeReadsAsPasskeyOverBluetooth_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("mode");
    // 9 and -1 are out of range and read as BrowserOverBle; 6 is in range and reads as
    // HidOverFIDO.
    QTest::newRow("9") << 9 << int(SystemTrayController::BrowserOverBle);
    QTest::newRow("-1") << -1 << int(SystemTrayController::BrowserOverBle);
    QTest::newRow("HID over FIDO") << 6 << int(SystemTrayController::HidOverFIDO);
}

void TestTray::storedProxyModeOutOfRangeReadsAsPasskeyOverBluetooth()
{
    QFETCH(int, stored);
    QFETCH(int, mode);
    // The mode is saved before AppCore is built because the controller reads it when it is
    // constructed.
    PersistentAppStateStorage::instance()->saveVariant(Constants::StoreKeys::ProxyMode, stored);
    AppCore core;
    QCOMPARE(int(core.sysTrayController().proxyMode()), mode);
    // A stored mode outside the offered list still has its label.
    QVERIFY(!SystemTrayController::proxyModeName(core.sysTrayController().proxyMode()).isEmpty());
}

void TestTray::proxyModeIsStoredOnlyWhenItChanges()
{
    // Setting BrowserOverBle emits nothing below, so a stored 1 reads as BrowserOverBle.
    PersistentAppStateStorage::instance()->saveVariant(Constants::StoreKeys::ProxyMode, 1);
    AppCore core;
    SystemTrayController &tray = core.sysTrayController();
    QSignalSpy changed(&tray, &SystemTrayController::proxyModeChanged);
    tray.setProxyMode(SystemTrayController::BrowserOverBle);
    QCOMPARE(changed.count(), 0);
    tray.setProxyMode(SystemTrayController::BrowserOverFIDO);
    QCOMPARE(changed.count(), 1);
    // The store holds BrowserOverFIDO as 5.
    QCOMPARE(PersistentAppStateStorage::instance()->queryVariant(Constants::StoreKeys::ProxyMode, 0).toInt(), 5);
    tray.resetProxyMode();
    QCOMPARE(int(tray.proxyMode()), int(SystemTrayController::BrowserOverBle));
    // With no HID factory set, only the two browser modes are offered.
    QCOMPARE(tray.availableProxyModes(),
             (QList<SystemTrayController::ProxyMode>{SystemTrayController::BrowserOverBle,
                                                     SystemTrayController::BrowserOverFIDO}));
    // With a virtual HID authenticator the HID modes are offered as well.
    HidBackend::setFactory([](QObject *parent) { return new DummyHid(parent); });
    // The offered list is worked out on each call, so setting the factory adds the HID modes in
    // between the browser modes.
    QCOMPARE(tray.availableProxyModes(),
             (QList<SystemTrayController::ProxyMode>{SystemTrayController::BrowserOverBle,
                                                     SystemTrayController::HidOverBle,
                                                     SystemTrayController::BrowserOverFIDO,
                                                     SystemTrayController::HidOverFIDO}));
    // Clearing the factory keeps later tests from seeing a HID back end.
    HidBackend::setFactory({});
}

void TestTray::trayIconAndMenu()
{
    AppCore core;
    SystemTrayController &tray = core.sysTrayController();
    QVERIFY(tray.trayIcon());
    QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Vaxon Application"));
    QVERIFY(!tray.trayIcon()->icon().isNull());
    // The controller registers its icon with the library, so notifications are shown through it.
    QCOMPARE(SysNotify::trayIcon(), tray.trayIcon());
    QCOMPARE(tray.showAction()->text(), QStringLiteral("&Show"));
    QCOMPARE(tray.quitAction()->text(), QStringLiteral("Quit"));
    QCOMPARE(tray.property("quitAction").value<QAction *>(), tray.quitAction());
    // The menu holds exactly two actions: show, then quit.
    QCOMPARE(tray.trayIcon()->contextMenu()->actions(), (QList<QAction *>{tray.showAction(), tray.quitAction()}));

    auto &notification = tray.minimizedNotification();
    QCOMPARE(notification.notificationId(), QStringLiteral("minimized_noti"));
    QCOMPARE(notification.title(), QStringLiteral("Vaxon"));
    QCOMPARE(notification.description(), QStringLiteral("Application is running in background"));
    QCOMPARE(notification.buttons().groupName(), QStringLiteral("minimized_noti_btns"));
    QCOMPARE(notification.buttons().buttonList(), QStringList{QStringLiteral("Bring back")});
    QCOMPARE(notification.buttons().buttonActions(), QStringList{QStringLiteral("bring-back")});
    QVERIFY(!notification.customIcon().isNull());
}

void TestTray::showActionShowsHiddenAndRaisesVisibleWindow()
{
    AppCore core;
    SystemTrayController &tray = core.sysTrayController();
    QWindow window;
    tray.setAppWindow(&window);
    QVERIFY(!window.isVisible());
    tray.showAction()->trigger();
    QVERIFY(window.isVisible());

    // "Bring back" from the notification does the same.
    window.hide();
    // The "bring-back" action, sent to the manager, reaches the tray notification's callback,
    // which shows the window.
    SysNotify::NotificationActionEvent bringBack(tray.minimizedNotification(), QStringLiteral("bring-back"));
    QCoreApplication::sendEvent(SysNotify::NotificationManager::instance(), &bringBack);
    QVERIFY(window.isVisible());

    // A double click on the icon too; other clicks do nothing.
    window.hide();
    // A single click (Trigger) leaves the window hidden; only DoubleClick shows it.
    emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window.isVisible());
    emit tray.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
}

void TestTray::hidingTheWindowOpensTheBackgroundNotificationMinimisingDoesNot()
{
    AppCore core;
    SystemTrayController &tray = core.sysTrayController();
    QWindow window;
    window.show();
    tray.setAppWindow(&window);
    // The count is taken here because the undelivered list keeps entries from earlier tests.
    const int before = backEnd()->undeliveredCount();

    window.showMinimized();
    // Reporting a minimised window opens no notification; only the hide that follows does.
    tray.appWindowVisChanged(QWindow::Minimized);
    window.hide();
    // Only the hide counts; its notification comes a second later.
    QCOMPARE(backEnd()->undeliveredCount(), before);
    // qWaitFor keeps the event loop running for up to ten seconds until the delayed notification
    // is added.
    QVERIFY(QTest::qWaitFor([&] { return backEnd()->undeliveredCount() > before; }, 10000));
    QCOMPARE(backEnd()->undeliveredCount(), before + 1);
    QCOMPARE(backEnd()->undelivered().last().description(), QStringLiteral("Application is running in background"));
    // With no tray the notification is kept and its handle is 0.
    QCOMPARE(tray.minimizedNotification().handle(), std::optional<qint32>(0));
}

void TestTray::licenceTextByLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("french");
    QTest::newRow("fr_CA") << "fr_CA" << true;
    // Only the exact "fr_CA" gives the French text; "fr" and the other spellings of the case get
    // the default text.
    QTest::newRow("fr") << "fr" << false;
    QTest::newRow("FR_ca") << "FR_ca" << false;
    QTest::newRow("fr_ca") << "fr_ca" << false;
    QTest::newRow("de") << "de" << false;
    QTest::newRow("en") << "en" << false;
}

void TestTray::licenceTextByLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, french);
    EulaReader reader;
    const QString text = reader.loadEula(locale);
    QVERIFY(!text.isEmpty());
    QCOMPARE(text.startsWith(QStringLiteral("APPLICATION DE BUREAU VAXON")), french);
    if (!french)
        QCOMPARE(text, reader.loadEula());
}

// The settings store refuses every write under three handlers (its table
// gone, as when the file is replaced while the program runs): each goes on
// with its change held for this run, nothing is thrown out of it, and the
// store logs the refusal once for all of them. Each used to end the process,
// and later to refuse with an exception caught in the handler.
void TestTray::storeFailuresInHandlersAreRefusedNotThrown()
{
    // AppCore is built before the table is renamed, so its start-up reads succeed.
    AppCore core;
    auto capture = std::make_shared<LogCapture>();
    LoggerInitializer::addSink(capture);
    // The guard removes the sink and renames the table back even if a check returns early, so
    // later tests use the real table.
    const auto cleanup = qScopeGuard([&] {
        LoggerInitializer::removeSink(capture);
        QSqlQuery(PersistentAppStateStorage::instance()->database)
            .exec(QStringLiteral("ALTER TABLE settings_away RENAME TO settings"));
    });
    // With the settings table renamed, every write to the store fails.
    QVERIFY(QSqlQuery(PersistentAppStateStorage::instance()->database)
                .exec(QStringLiteral("ALTER TABLE settings RENAME TO settings_away")));
    // rfind(start, 0) == 0 is true only when the line begins with start.
    const auto linesStartingWith = [&](const std::string &start) {
        int n = 0;
        for (const std::string &text : capture->texts())
            n += text.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    };
    const auto refusals = [&] {
        int n = 0;
        for (const std::string &text : capture->texts())
            n += text.find("refuses writes") != std::string::npos ? 1 : 0;
        return n;
    };

    // The tray's proxy mode: in force for this run.
    SystemTrayController &tray = core.sysTrayController();
    // A mode different from the current one is chosen, because a mode that does not change is not
    // written to the store.
    const auto mode = tray.proxyMode() == SystemTrayController::BrowserOverFIDO ? SystemTrayController::BrowserOverBle
                                                                                 : SystemTrayController::BrowserOverFIDO;
    tray.setProxyMode(mode);
    QCOMPARE(tray.proxyMode(), mode);

    // A sign-in: signed in for this run.
    OrgLoginResponseData response;
    response.accessCredential = "credential";
    response.userUuid = QUuid::createUuid();
    response.login = QStringLiteral("login");
    // Signing in tries a store write; the write is refused, but the signed-in state holds for this
    // run.
    core.app().accountStore()->userLoggedIn(response);
    QVERIFY(core.app().accountStore()->userIsLoggedIn());

    // An unpair: done for this run, without the controller's refusal.
    core.ringPairController().unpair();
    QVERIFY(core.ringPairController().lastError().text() != QStringLiteral("The device could not be unpaired"));

    // None of the handlers logged a caught exception, and the store logged one refusal for all
    // three failed writes.
    QCOMPARE(linesStartingWith("Caught exception: "), 0);
    QCOMPARE(refusals(), 1);
}

VAXON_SHELL_TEST_MAIN(TestTray)
#include "tst_tray.moc"
