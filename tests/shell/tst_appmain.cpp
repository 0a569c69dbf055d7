/*
 * Runs the program's start-up function app_main on the real application objects and checks what it
 * builds. The checks cover the root window, exit codes, the first page, root context properties,
 * registered QML types, and the way traced exceptions become failure reports. Tests hook in
 * through AppMainOptions: beforeEventLoop receives the engine and the AppCore once the root window
 * exists, the checks run there, and a queued QCoreApplication::exit then ends the loop with a
 * chosen code. One LogCapture sink, added in initTestCase and cleared before each test, lets
 * logged() count the lines of the current test.
 */
#include "appcore.h"
#include "credentialmanager.h"
#include "appmain.h"
#include "status.h"
#include "colorid.h"
#include "controllers/bugreportcontroller.h"
#include "controllers/failurereportcontroller.h"
#include "controllers/ringpaircontroller.h"
#include "controllers/systemtraycontroller.h"
#include "error.h"
#include "firstframegate.h"
#include "logcapture.h"
#include "persistentappstatestorage.h"
#include "app.h"
#include "devicemanager.h"
#include "ring.h"
#include "shelltestmain.h"
#include "staticqmlplugins.h"
#include "sysnotify/notificationmanager.h"
#include "tracecontext.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

#include "failurequeuereader.h"

// The start-up body as main() runs it, offscreen, on the real objects.
class TestAppMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Clearing here lets each test count only its own lines with logged().
    void init() { m_capture->clear(); }
    void startsAndEndsWithTheLoopsExitCode();
    void missingRootComponentEndsWithOneAfterTheMessage();
    void rootPropertiesChooseTheFirstPage();
    void firstPageLoadsNoOtherPage();
    void firstFrameComesBeforeWhatTheFirstPageDoesNotShow();
    void storedNotificationPermissionIsRestoredAndChangesAreStored();
    void rootContextHoldsTheObjectsForThePages();
    void ringIsThePrimaryRingWithoutDevices();
    void typesRegisteredForThePages_data();
    void typesRegisteredForThePages();
    void tracedExceptionsBecomeFailureReports();

private:
    // Counts captured lines equal to text in full, so a message logged twice gives 2 and a longer
    // line that contains it gives 0.
    int logged(const std::string &text) const;
    // Runs app_main; `check` runs once the root window is up, then the loop ends with `exitCode`.
    int runApp(const std::function<void(QQmlApplicationEngine &, AppCore &)> &check, int exitCode = 0);

    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
};

void TestAppMain::initTestCase()
{
    // The style is fixed before any engine exists, because a Qt Quick style must be chosen before
    // QML is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // One sink serves the whole run; it stays attached across tests and only init clears it.
    LoggerInitializer::addSink(m_capture);
}

int TestAppMain::logged(const std::string &text) const
{
    int count = 0;
    for (const auto &line : m_capture->texts())
        count += line == text ? 1 : 0;
    return count;
}

int TestAppMain::runApp(const std::function<void(QQmlApplicationEngine &, AppCore &)> &check, int exitCode)
{
    AppMainOptions options;
    // Runs once app_main has the root window. The exit is queued because exit() called before the
    // event loop starts has no effect; queued, it runs once the loop handles events, and the loop
    // then returns exitCode.
    options.beforeEventLoop = [&](QQmlApplicationEngine &engine, AppCore &core) {
        check(engine, core);
        QMetaObject::invokeMethod(qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    };
    // app_main returns the loop's exit code, which the tests compare with exitCode.
    return app_main(options);
}

void TestAppMain::startsAndEndsWithTheLoopsExitCode()
{
    bool windowShown = false;
    // A nonzero code shows the result came from the queued exit, not from a default 0.
    const int result = runApp(
        [&](QQmlApplicationEngine &engine, AppCore &core) {
            QCOMPARE(engine.rootObjects().size(), 1);
            QVERIFY(mainWindow());
            // The main window is the engine's single root object, and the tray controller holds
            // the same window.
            QCOMPARE(mainWindow(), engine.rootObjects().constFirst());
            QCOMPARE(core.sysTrayController().appWindow(), mainWindow());
            // Visibility is recorded inside the callback because the window is gone once app_main
            // returns, as the last check shows.
            windowShown = mainWindow()->isVisible();
        },
        7);
    QCOMPARE(result, 7);
    QVERIFY(windowShown);
    QCOMPARE(logged("Starting app in main"), 1);
    QCOMPARE(logged("application exiting with code = 7"), 1);
    QVERIFY(!mainWindow());
}

void TestAppMain::missingRootComponentEndsWithOneAfterTheMessage()
{
    QStringList messages;
    AppMainOptions options;
    // A root URL with no file behind it leaves the engine with no root object.
    options.rootUrl = QUrl(QStringLiteral("qrc:/qt/qml/VaxonApp/NoSuchWindow.qml"));
    // The message box is replaced by a recorder, so the title and text land in messages and no
    // dialog appears.
    options.showCriticalMessage = [&](const QString &title, const QString &text) { messages << title << text; };
    // beforeEventLoop must not run when there is no window; reaching it fails the test.
    options.beforeEventLoop = [](QQmlApplicationEngine &, AppCore &) { QFAIL("no event loop without a window"); };
    // The engine's warning about the missing file is expected, matched by the file name only.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("NoSuchWindow"));
    // With no window, app_main returns 1 without running the loop.
    QCOMPARE(app_main(options), 1);
    QCOMPARE(messages, QStringList({"Failure", "Application failed to initialize"}));
    QCOMPARE(logged("Application failed to initialize"), 1);
}

void TestAppMain::rootPropertiesChooseTheFirstPage()
{
    // The try-it mode's developer pages: the window starts on the page list
    // instead of the splash page.
    QString firstPage;
    AppMainOptions options;
    // enableDiagPage, set as an initial root property, makes the developer page list the first
    // page.
    options.rootProperties.insert(QStringLiteral("enableDiagPage"), true);
    options.beforeEventLoop = [&](QQmlApplicationEngine &engine, AppCore &) {
        QObject *root = engine.rootObjects().constFirst();
        QCOMPARE(root->property("enableDiagPage").toBool(), true);
        auto *stack = root->findChild<QObject *>(QStringLiteral("applicationStackView"));
        QVERIFY(stack);
        // currentItem may be null if the stack has no page yet; firstPage then stays empty and the
        // final compare fails.
        if (auto *page = stack->property("currentItem").value<QObject *>())
            firstPage = page->objectName();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    QCOMPARE(app_main(options), 0);
    QCOMPARE(firstPage, QStringLiteral("pageSelectorDebug"));
}

void TestAppMain::firstPageLoadsNoOtherPage()
{
    // The window is up on the splash page; the code of the pages it can lead
    // to has not been loaded (asked for now, each would still be loading).
    // The web engine's module comes with the support chat page only.
    QStringList loaded;
    QString firstPage;
    runApp([&](QQmlApplicationEngine &engine, AppCore &) {
        auto *stack = engine.rootObjects().constFirst()->findChild<QObject *>(QStringLiteral("applicationStackView"));
        if (auto *page = stack ? stack->property("currentItem").value<QObject *>() : nullptr)
            firstPage = page->objectName();
        for (const char *file : {"VaxonApp/HomePage.qml", "VaxonApp/HomePageRoute.qml", "VaxonApp/PairDeviceFlow.qml",
                 "VaxonApp/LanguageOnboarding.qml", "VaxonApp/EulaPage.qml", "VaxonApp/OtaFlow.qml",
                 "VaxonApp/SupportTab.qml", "VaxonApp/FactoryResetFlow.qml", "VaxonTutorials/JiraWidget.qml",
                 "VaxonTutorials/LedQuiz.qml"}) {
            // Each probe asks for a page asynchronously; a file still loading right after loadUrl
            // was not loaded before, while one not loading counts as loaded and fails the
            // empty-list compare.
            QQmlComponent probe(&engine);
            probe.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/") + QLatin1String(file)), QQmlComponent::Asynchronous);
            if (!probe.isLoading())
                loaded << QLatin1String(file);
        }
    });
    // With no root properties set, the first page is the splash page.
    QCOMPARE(firstPage, QStringLiteral("splashScreen"));
    QCOMPARE(loaded, QStringList());
}

void TestAppMain::firstFrameComesBeforeWhatTheFirstPageDoesNotShow()
{
    // The window draws its first frame with the background colour and the
    // font faces the splash page uses; the background's pictures and the
    // other faces come after it. The tray's preferences dialog is not built.
    QStringList atStart;
    QStringList whenOpened;
    // describe takes a snapshot: whether the first-frame gate is open, the status of two font
    // faces, the status of each picture under appBackground, and whether a preferences dialog
    // widget exists.
    const auto describe = [](QQmlApplicationEngine &engine) {
        QStringList state;
        state << (FirstFrameGate::instance()->isOpen() ? QStringLiteral("open") : QStringLiteral("closed"));
        QQmlComponent faces(&engine);
        // A small component built on the spot reads the two font loaders' status through the style
        // module.
        faces.setData("import QtQuick; import VaxonStyle as TS; QtObject {"
                      " property int medium: TS.Urbanist.medium.status;"
                      " property int bold: TS.Urbanist.bold.status }",
                      QUrl());
        // If the component cannot be created, -1 is recorded, which neither expected list
        // contains.
        std::unique_ptr<QObject> probe(faces.create());
        state << QStringLiteral("medium %1").arg(probe ? probe->property("medium").toInt() : -1)
              << QStringLiteral("bold %1").arg(probe ? probe->property("bold").toInt() : -1);
        auto *background = engine.rootObjects().constFirst()->findChild<QQuickItem *>(QStringLiteral("appBackground"));
        // With no appBackground item the loop runs over an empty list and adds no picture entries.
        for (QQuickItem *picture : background ? background->childItems() : QList<QQuickItem *>())
            state << QStringLiteral("picture %1").arg(picture->property("status").toInt());
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (const QWidget *window : windows) {
            // The dialog is found by object name among the top-level widgets; its presence would
            // add an entry that neither expected list holds.
            if (window->objectName() == QStringLiteral("DesktopAppSettingsController"))
                state << QStringLiteral("preferences dialog");
        }
        return state;
    };
    // context receives the connection and the timer, so both are dropped when this test function
    // returns.
    QObject context;
    AppMainOptions options;
    options.beforeEventLoop = [&](QQmlApplicationEngine &engine, AppCore &) {
        atStart = describe(engine);
        // The gate's opened signal takes the second snapshot and ends the loop with 0.
        connect(FirstFrameGate::instance(), &FirstFrameGate::opened, &context, [&] {
            whenOpened = describe(engine);
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        });
        // A gate that never opens ends the run (and fails below) instead of
        // holding the test until its time limit; far beyond any first frame.
        QTimer::singleShot(60000, &context, [] { QCoreApplication::exit(2); });
    };
    // 0 means the gate opened; exit code 2 from the timer fails here.
    QCOMPARE(app_main(options), 0);
    // FontLoader and Image status: 0 nothing asked for, 1 ready.
    QCOMPARE(atStart, QStringList({"closed", "medium 1", "bold 0", "picture 0", "picture 0"}));
    // By the time the gate opens, the bold face and both pictures are ready too.
    QCOMPARE(whenOpened, QStringList({"open", "medium 1", "bold 1", "picture 1", "picture 1"}));
}

void TestAppMain::storedNotificationPermissionIsRestoredAndChangesAreStored()
{
    auto store = PersistentAppStateStorage::instance();
    const QString key = QString::fromLatin1(AppCore::NotifyPermissionKey);
    // A stored true must be read back at start-up as permission already asked.
    store->saveVariant(key, true);
    runApp([&](QQmlApplicationEngine &, AppCore &) {
        QVERIFY(SysNotify::NotificationManager::instance()->notificationPermissionAsked());
        // Each change made through the manager is written to the same key. The defaults given to
        // queryVariant are the opposite of the expected value, so a missing key fails the compare.
        SysNotify::NotificationManager::instance()->setNotificationPermissionAsked(false);
        QCOMPARE(store->queryVariant(key, true).toBool(), false);
        SysNotify::NotificationManager::instance()->setNotificationPermissionAsked(true);
        QCOMPARE(store->queryVariant(key, false).toBool(), true);
    });
    // Each line appears exactly once: one at start-up for the restored value and one for each
    // change made above.
    QCOMPARE(logged("Notification permission already asked"), 1);
    QCOMPARE(logged("Notification permission asked notifier called - false"), 1);
    QCOMPARE(logged("Notification permission asked notifier called - true"), 1);
}

void TestAppMain::rootContextHoldsTheObjectsForThePages()
{
    runApp([&](QQmlApplicationEngine &engine, AppCore &core) {
        QQmlContext *context = engine.rootContext();
        for (const char *name : {"status", "ring", "brain", "app", "settings", "ColorId", "clipboard",
                                 "sysNotificationManager", "failureReportController", "bluetoothStateManager", "dialogManager",
                                 "sysTrayController", "navigationController", "deviceManager", "loginController",
                                 "registrationController"}) {
            // Each name must hold a non-null object; the name goes into the failure message.
            QVERIFY2(context->contextProperty(QLatin1String(name)).value<QObject *>(), name);
        }
        // EXTERNAL_RELEASE is a plain bool, not an object.
        QCOMPARE(context->contextProperty("EXTERNAL_RELEASE"), QVariant(true));
        QCOMPARE(context->contextProperty("vaxonAppImpl").value<QObject *>(), qApp);
        // These are the very objects AppCore holds, compared by pointer.
        QCOMPARE(context->contextProperty("status").value<QObject *>(), &core.status());
        QCOMPARE(context->contextProperty("ringPairController").value<QObject *>(), &core.ringPairController());
        QCOMPARE(context->contextProperty("bugReportController").value<QObject *>(), &core.bugReportController());
        QCOMPARE(context->contextProperty("credentialManager").value<QObject *>(), &core.credentialManager());
        QCOMPARE(context->contextProperty("sysNotificationManager").value<QObject *>(),
                 SysNotify::NotificationManager::instance());
        // FIDO and browser objects are not for the pages.
        QVERIFY(!context->contextProperty("fidoController").isValid());
    });
}

void TestAppMain::ringIsThePrimaryRingWithoutDevices()
{
    runApp([&](QQmlApplicationEngine &engine, AppCore &core) {
        QQmlContext *context = engine.rootContext();
        // With no devices, ring points to AppCore's primary ring.
        QCOMPARE(context->contextProperty("ring").value<QObject *>(), &core.primaryRing());
        QCOMPARE(context->contextProperty("deviceManager").value<QObject *>(), &core.deviceManager());

        // A device added becomes active and the pages follow it.
        vaxon::Ring *added = core.deviceManager().addDevice();
        QVERIFY(added);
        // The context property is updated in place, so reading it again shows the new device.
        QCOMPARE(context->contextProperty("ring").value<QObject *>(), added);
        QCOMPARE(core.app().pairedDeviceCount(), 1);

        // Once it is removed, the primary ring is "ring" again.
        QVERIFY(core.deviceManager().removeDevice(0));
        QCOMPARE(context->contextProperty("ring").value<QObject *>(), &core.primaryRing());
        QCOMPARE(core.app().pairedDeviceCount(), 0);
    });
}

void TestAppMain::typesRegisteredForThePages_data()
{
    // Each row is QML source and the error text expected when it is created; an empty error means
    // the object must be created.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("error");
    // The prefix shared by the rows that import the app's main QML module.
    const QString dravik = QStringLiteral("import QtQuick; import com.pendravale.dravik 1.0; ");
    // Uncreatable types report their own reason string, so checking the text shows which
    // registration was used.
    QTest::newRow("Ring") << dravik + "Ring {}" << "Uncreatable object";
    QTest::newRow("App") << dravik + "App {}" << "You have no right to create an App";
    QTest::newRow("Brain") << dravik + "Brain {}" << "You have no right to create a Brain";
    QTest::newRow("Status") << dravik + "Status {}" << "You have no right to create Status";
    QTest::newRow("ControllerId") << dravik + "ControllerId {}" << "Don't create a controllerId, use it as an enum!";
    QTest::newRow("TransitionId") << dravik + "TransitionId {}" << "Don't create a transitionId, use it as an enum!";
    QTest::newRow("Connection") << dravik + "Connection {}" << "You have no right to create a Connection";
    QTest::newRow("SystemTrayController") << dravik + "SystemTrayController {}" << "Uncreatable object";
    QTest::newRow("VaxonAppImpl") << dravik + "VaxonAppImpl {}" << "Uncreatable object";
    // StatusBar is creatable and its theme starts as Light, checked through the light property.
    QTest::newRow("StatusBar") << dravik + "StatusBar { property bool light: theme === StatusBar.Light }" << "";
    // Assigning theme fails because the property is read-only.
    QTest::newRow("StatusBar theme is read-only") << dravik + "StatusBar { theme: StatusBar.Dark }" << "read-only";
    // Battery and Bluetooth report Ring's reason string.
    QTest::newRow("Battery") << dravik + "Battery {}" << "You have no right to create a Ring";
    QTest::newRow("Bluetooth") << dravik + "Bluetooth {}" << "You have no right to create a Ring";
    for (const char *name : {"RingConnector", "ResetController", "BundleUpdateController", "FotaMetaLoader",
                             "FotaSemanticMetaLoader", "ReleaseImageLoader", "FirmwareChannelsModel",
                             "BackgroundFotaManager", "FirmwareDownloaderComponent", "FtsUpdaterComponent"})
        QTest::newRow(name) << dravik + name + " {}" << "Uncreatable object";
    // Known as a type, yet never made by a page: it has no default constructor.
    QTest::newRow("RingPairController") << dravik + "RingPairController {}" << "not creatable";
    // The discovery model is creatable and starts with no rows.
    QTest::newRow("RingDiscoveryModel") << dravik + "RingDiscoveryModel { property bool empty: rowCount() === 0 }"
                                        << "";
    // Brain reached through the brain module fails with the engine's own wording.
    QTest::newRow("Brain through brain") << "import QtQuick; import brain 1.0; Brain {}" << "cannot be created";
    // Every type the pages may name, used as a property type: one that is
    // not registered fails the component with "<name> is not a type".
    const auto declaring = [](const QString &module, const QStringList &names) {
        // declaring builds a QtObject with one null property per name, e.g. "property Ring
        // theRing: null;", so only type lookup is tested, not creation.
        QString source = QStringLiteral("import QtQuick; import %1 1.0; QtObject { ").arg(module);
        for (const QString &name : names)
            source += QStringLiteral("property %1 the%1: null; ").arg(name);
        return source + QLatin1Char('}');
    };
    QTest::newRow("every type of com.pendravale.dravik")
        << declaring(QStringLiteral("com.pendravale.dravik"),
                     {"Ring", "Battery", "Bluetooth", "App", "Brain", "Status", "StatusBar", "DialogManager",
                      "FailureReportController", "RingPairController", "ReportIssueModel", "ReportIssueMediaItem",
                      "RingConnector", "ResetController", "BundleUpdateController", "FotaMetaLoader",
                      "FotaSemanticMetaLoader", "ReleaseImageLoader", "FirmwareChannelsModel", "BackgroundFotaManager",
                      "RingDiscoveryModel", "LoginController", "RegistrationController", "Device",
                      "FirmwareDownloaderComponent", "FtsUpdaterComponent", "BluetoothStateManager",
                      "SystemTrayController", "VaxonAppImpl"})
        << "";
    QTest::newRow("every element type of brain")
        << declaring(QStringLiteral("brain"),
                     {"AsyncCommandDispatcher", "BatteryStateRefresh", "HorizontalSupportDbElement",
                      "LeafSupportDbElement", "PowerOffController", "RecentSearchesModel", "SupportDbElement",
                      "SupportDbModel", "SupportSearchModel", "XJ3RecoveryController", "VaxonSettings",
                      "UploadRingLogsController", "BundleUpdateController", "DeviceManager", "PairedDevicesModel",
                      "BackgroundFotaManager", "BluetoothStateManager", "BootloaderChannelsModel",
                      "BootloaderMetaLoader", "Brain", "BugReportController", "FidoConnector",
                      "FirmwareChannelsModel", "FirmwareDownloaderComponent", "FirmwareUpdaterInterface",
                      "FirmwareUpdaterSTM32", "FotaMetaLoader", "FotaNotificationManager", "FotaSemanticMetaLoader",
                      "FtsUpdaterComponent", "LogDownloaderComponent", "LoggingConnector", "LoginController",
                      "NavigationController", "RegistrationController", "ReleaseImageLoader", "ReportIssueMediaItem",
                      "ReportIssueModel", "ResetConnector", "ResetController", "RingConnector",
                      "RingConnectorWithAccessRequest", "RingDiscoveryModel", "RingPairController",
                      "DiduRovuvuvOverazozi", "SecureElementChannelsModel", "SecureElementMetaLoader",
                      "SecureElementUpdater", "StateQueryConnector", "SystemTrayController", "Battery", "Bluetooth",
                      "Device", "Ring"})
        << "";
    // brain and ring are context properties; typing them as Brain and Device checks that the
    // objects fit those types.
    QTest::newRow("brain device and controller types")
        << "import QtQuick; import brain 1.0; QtObject { property Brain core: brain; property Device link: ring; "
           "property LogDownloaderComponent logs: null; property bool known: core !== null && link !== null }"
        << "";
    // ControllerId.SysTray must equal 10; the other enum values only have to resolve.
    QTest::newRow("enums") << dravik + "QtObject { property int sysTray: ControllerId.SysTray; "
                                       "property int slide: TransitionId.SlideRight; "
                                       "property int connected: Connection.Connected }"
                           << "";
    QTest::newRow("NotificationObject")
        << "import com.pendravale.dravik.sysnotify 1.0; NotificationObject { category: NotificationEnums.Reminder }"
        << "";
    // NotificationEnums only holds enums and cannot be created.
    QTest::newRow("NotificationEnums") << "import com.pendravale.dravik.sysnotify 1.0; NotificationEnums {}"
                                       << "Uncreatable object";
    QTest::newRow("brain.sysnotify singleton")
        << "import QtQuick; import brain.sysnotify 1.0; Item { property bool asked: NotificationManager.notificationPermissionAsked }"
        << "";
    QTest::newRow("DialogManager") << dravik + "DialogManager {}" << "Uncreatable object";
    QTest::newRow("LoginController") << dravik + "LoginController {}" << "Uncreatable object";
    QTest::newRow("RegistrationController") << dravik + "RegistrationController {}" << "Uncreatable object";
    QTest::newRow("ReportIssueModel") << dravik + "ReportIssueModel {}" << "Uncreatable object";
    QTest::newRow("login flow states")
        << "import QtQuick; import brain 1.0; QtObject { property bool loginIdle: loginController.flowState === "
           "LoginController.Nothing && !registrationController.registrationInProgress }"
        << "";
    // The DialogManager singleton and the dialogManager context property must be one object.
    QTest::newRow("one dialog manager")
        << "import QtQuick; import brain 1.0; QtObject { property bool sameDialogManager: DialogManager === dialogManager }"
        << "";
    // A fresh controller starts idle and disconnected, with a connector.
    QTest::newRow("UploadRingLogsController")
        << "import QtQuick; import brain 1.0; UploadRingLogsController { property bool idle: "
           "controllerState === UploadRingLogsController.Nothing && statusString === 'Disconnected' "
           "&& connector !== null }"
        << "";
    QTest::newRow("bugReportController")
        << "import QtQuick; import brain 1.0; QtObject { property bool idle: bugReportController.issueId === '' "
           "&& !bugReportController.connectionInProgress && bugReportController.reportAttachments !== null }"
        << "";
    // credentialManager is reached without any import; with an empty model, get(0) gives undefined
    // fields.
    QTest::newRow("credentialManager")
        << "import QtQuick; QtObject { property bool idle: !credentialManager.busy && !credentialManager.hasError "
           "&& credentialManager.model.count === 0 && credentialManager.totalRPCount === -1 "
           "&& credentialManager.state === 0 && credentialManager.model.get(0).rpId === undefined }"
        << "";
    QTest::newRow("BugReportController") << "import QtQuick; import brain 1.0; BugReportController {}" << "cannot be created";
    // A one-leaf tree searched for "charge" gives one result, and TutorialIndex.str('k', 'v') must
    // give back 'v'.
    QTest::newRow("support search")
        << "import QtQuick; import brain 1.0; QtObject { property bool idle: search.resultCount === 1 "
           "&& recent.rowCount() >= 0 && TutorialIndex.str('k', 'v') === 'v'; "
           "property SupportDbModel tree: SupportDbModel { LeafSupportDbElement { title: 'Charge the ring' } } "
           "property SupportSearchModel search: SupportSearchModel { sourceModel: tree; searchText: 'charge' } "
           "property RecentSearchesModel recent: RecentSearchesModel {} }"
        << "";
    // With no paired ring, the background update manager is Unpaired and has no update version.
    QTest::newRow("background update check")
        << "import QtQuick; import brain 1.0; QtObject { property bool known: "
           "bundleUpdateController.bgFotaManager.state === BackgroundFotaManager.Unpaired "
           "&& bundleUpdateController.bgFotaManager.firmwareUpdateVersion === '' }"
        << "";
    // LightBlue and PrimaryBlue must be the same colour, and Royal must match the colour checked
    // in the test body.
    QTest::newRow("ColorId") << "import QtQuick; QtObject { property bool same: ColorId.LightBlue === ColorId.PrimaryBlue;"
                                " property color royal: ColorId.Royal }"
                             << "";
}

void TestAppMain::typesRegisteredForThePages()
{
    QFETCH(QString, source);
    QFETCH(QString, error);
    // Each row runs a whole app_main, so every type registered during start-up is visible to the
    // component.
    runApp([&](QQmlApplicationEngine &engine, AppCore &) {
        QQmlComponent component(&engine);
        component.setData(source.toUtf8(), QUrl(QStringLiteral("qrc:/test.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (error.isEmpty()) {
            QVERIFY2(object, qPrintable(component.errorString()));
            // Only rows that declare a property have it checked; property() returns an invalid
            // value for a name the object lacks.
            if (object->property("same").isValid()) {
                QCOMPARE(object->property("same").toBool(), true);
                QCOMPARE(object->property("royal").value<QColor>(), QColor("#260E34"));
            }
            if (object->property("sameDialogManager").isValid())
                QCOMPARE(object->property("sameDialogManager").toBool(), true);
            if (object->property("loginIdle").isValid())
                QCOMPARE(object->property("loginIdle").toBool(), true);
            if (object->property("light").isValid())
                QCOMPARE(object->property("light").toBool(), true);
            if (object->property("sysTray").isValid())
                QCOMPARE(object->property("sysTray").toInt(), 10);
            if (object->property("idle").isValid())
                QCOMPARE(object->property("idle").toBool(), true);
            if (object->property("known").isValid())
                QCOMPARE(object->property("known").toBool(), true);
            if (object->property("asked").isValid())
                QCOMPARE(object->property("asked").toBool(), true);
        } else {
            // An expected error needs creation to fail and the error text to contain the row's
            // message.
            QVERIFY(!object);
            QVERIFY2(component.errorString().contains(error), qPrintable(component.errorString()));
        }
    });
}

void TestAppMain::tracedExceptionsBecomeFailureReports()
{
    runApp([&](QQmlApplicationEngine &, AppCore &core) {
        FailureReportController &reports = core.failureReportController();
        // The exception never leaves the lambda, so any report comes from VAXON_THROW itself at
        // the moment of the throw.
        const auto throwTraced = [] {
            try {
                VAXON_THROW(std::runtime_error("disk on fire"));
            } catch (const std::runtime_error &) {
            }
        };

        // No issue in progress (the start sequence may have begun one for the
        // pairing flow of an unpaired app): exactly one new report.
        reports.clearCurrentIssue();
        throwTraced();
        // With no issue open, the throw queues one new report with the exception text under the
        // "Exception" key.
        QList<FailureObject> queued = queuedFailureReports();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.constFirst().keyValues.value("title"), QStringLiteral("Exception in application"));
        QCOMPARE(queued.constFirst().description, QStringLiteral("Exception thrown by application outside ring flow"));
        QCOMPARE(queued.constFirst().keyValues.value("Exception"), QStringLiteral("disk on fire"));
        // The report goes straight to the queue and leaves no current issue open.
        QVERIFY(!FailureReportController::currentIssue());

        // A flow's issue only gains the key; the flow reports it.
        reports.beginIssue(QStringLiteral("Pairing failed"));
        throwTraced();
        // Still one queued report: with an issue open, the exception only adds its text to that
        // issue.
        QCOMPARE(queuedFailureReports().size(), 1);
        QCOMPARE(FailureReportController::currentIssue()->keyValues.value("Exception"), QStringLiteral("disk on fire"));
        QCOMPARE(FailureReportController::currentIssue()->keyValues.value("title"), QStringLiteral("Pairing failed"));
        reports.clearCurrentIssue();

        // A worker thread: the log line only.
        std::unique_ptr<QThread> worker(QThread::create(throwTraced));
        worker->start();
        worker->wait();
        QCOMPARE(queuedFailureReports().size(), 1);
        QVERIFY(!FailureReportController::currentIssue());
    });
    QCOMPARE(logged("Can't upload report. Exception occured from worker thread"), 1);
}

// Runs the tests inside the shell test main(), which sets up the application object and the
// temporary folders.
VAXON_SHELL_TEST_MAIN(TestAppMain)
#include "tst_appmain.moc"
