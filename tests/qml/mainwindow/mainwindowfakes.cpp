// Root-context objects of the main window for the mainwindow test area only:
// the real Settings (its store lives in the run's own data folder) and QML
// stand-ins for the core objects whose real classes need devices or are not
// built yet. Links the pages open are captured instead of reaching a browser.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>
#include <QUrl>
#include <QtQml/qqml.h>

#include "mainwindow/mainwindowfakes.h"
#include "qmltestsetup.h"
#include "../shared/pagetranslations.h"
#include "../shared/primaryringcore.h"
#include "settings.h"
#include "statusbar.h"

namespace {

// Stand-ins, each a plain QML object with the members the window uses and
// counters of what it was asked.
const char *const FakeRootObjects = R"(
import QtQuick
QtObject {
    property QtObject app: QtObject {
        property bool isPaired: false
        property bool eulaAccepted: false
        property bool tosAccepted: false
        property bool useSplashAnimation: true
        property QtObject deviceManager: null
        property bool hasMultipleDevices: false
        property bool canAddDevice: true
        property int androidVersion: -1
        property string uniqueId: "log-0001"
        property var pairedDevicesModel: null
        property int hideSystemSplashCalls: 0
        property int homeScreenEnteredCalls: 0
        property int homeScreenExitedCalls: 0
        function hideSystemSplash() { hideSystemSplashCalls += 1 }
        function homeScreenEntered() { homeScreenEnteredCalls += 1 }
        function homeScreenExited() { homeScreenExitedCalls += 1 }
    }
    // The primary device: none here; the device tab's tests hand it a device
    // through app.deviceManager.activeDevice.
    property QtObject ring: null
    property QtObject clipboard: QtObject {
        property string text: ""
        function setText(value) { text = value }
    }
    property QtObject ringPairController: QtObject {
        property bool pendingUnifiedUpdateAfterPair: false
        property var calls: []
        signal pairingComplete()
        function record(name) { calls = calls.concat([name]) }
        function beginFlow() { record("beginFlow") }
        function terminateFlow() { record("terminateFlow") }
        function beginFlowForSecondDevice() { record("beginFlowForSecondDevice") }
        function unpair() { record("unpair") }
        function unpairDeviceBySerial(serial) { record("unpairDeviceBySerial " + serial) }
        function consumePendingUnifiedUpdateAfterPair() {
            pendingUnifiedUpdateAfterPair = false
            record("consumePendingUnifiedUpdateAfterPair")
        }
    }
    property QtObject bluetoothStateManager: QtObject { property int bluetoothState: 4 }
    property QtObject bundleUpdateController: QtObject {
        property int flowState: 0
        property int secureElementFlowState: 0
        property bool secureElementRecoveryMode: false
        // What the update flows read and call.
        property bool bundleUpdateSelected: true
        property bool bootloaderUpdateSelected: true
        property bool firmwareUpdateSelected: true
        property bool secureElementUpdateSelected: true
        property bool bootloaderUpdatePending: false
        property bool firmwareUpdatePending: false
        property bool secureElementUpdatePending: false
        property string updateVersion: ""
        property string secureElementTargetVersion: ""
        property real secureElementProgress: 0
        property string updaterHint: ""
        property var lastError: ({ errorCode: 0, text: "" })
        property bool skipSafetyChecks: false
        property bool mfgUpdate: false
        property bool mfgImageAvailable: false
        property bool channelRefreshPending: false
        property QtObject updaterComponent: QtObject { property real updateProgress: 0 }
        property QtObject metaLoader: QtObject { property bool useDevKeys: false }
        property QtObject firmwareChannels: ListModel {
            property bool refreshingModel: false; property bool onlyRanked: true
            property int selectedChannelIndex: -1; function refreshChannels() {}
        }
        property QtObject bundleChannels: ListModel {
            property bool refreshingModel: false; property bool onlyRanked: true
            property int selectedChannelIndex: -1; function refreshChannels() {}
        }
        property QtObject bootloaderChannels: ListModel {
            property bool refreshingModel: false; property bool onlyRanked: true
            property int selectedChannelIndex: -1; function refreshChannels() {}
        }
        property QtObject secureElementChannels: ListModel {
            property bool refreshingModel: false
            property int selectedChannelIndex: -1; function refreshChannels() {}
        }
        property QtObject ringConnector: QtObject { property var discoveryModel: null }
        property QtObject bundleDeviceInfo: QtObject {
            property bool loading: false
            property bool hasSnapshot: false
            property string statusText: ""
            property string sourceLabel: ""
            property string firmwareVersion: ""
            property string bootloaderVersion: ""
            property string fidoAppletVersion: ""
            property string pivAppletVersion: ""
        }
        signal bootloaderUpdateComplete()
        function enterFirmwareUpdateCheck() {}
        property int finishCalls: 0
        function finishFirmwareUpdateCheck() { ++finishCalls }
        function startUpdateClick() {}
        function startSecureElementUpdate(autoStart) {}
        function startSecureElementUpdateClick(allow) {}
        function refreshPreferences() {}
        function exitPreferences() {}
        function requestBundleDeviceInfo() {}
        property QtObject bgFotaManager: QtObject {
            property int state: 0
            property string updateTargetSerial: ""
        }
    }
    property QtObject status: QtObject { signal displayNotification(string title, string text) }
    property QtObject dialogManager: QtObject {
        property Item dialogOwner: null
        property int openDialogs: 0
        function dialogOpen() { openDialogs += 1 }
        function dialogClosed() { openDialogs -= 1 }
    }
    property QtObject vaxonAppImpl: QtObject { signal navigateBackTriggered() }
    // The passkey manager and the report controller as an idle core holds them.
    property QtObject credentialManager: QtObject {
        property bool admin: false
        property bool busy: false
        property string errorMessage: ""
        property bool hasError: false
        property int state: 0
        property int totalRPCount: -1
        property int discoveredRPCount: -1
        property int currentRPIndex: -1
        property int totalRPCredCount: -1
        property int currentRPCredIndex: -1
        property QtObject model: QtObject {
            property int count: 0
            property bool loading: false
            function get(index) { return ({}) }
            function getCredentialIdHex(index) { return "" }
        }
        signal credentialsEnumerated()
        signal credentialDeleted()
        signal operationFailed(string error)
        signal shorePowerRequired()
        signal seVersionRequired()
        function checkPermissions() {}
        function enumerateCredentials() {}
        function cancel() {}
        function clearError() {}
        function disconnect() {}
        function requestAdminPermissions() {}
        function deleteCredential(index) {}
        function clearIdentityStore() {}
    }
    property QtObject bugReportController: QtObject {
        property string issueDescription: ""
        property string email: ""
        property var reportAttachments: []
        property string issueId: ""
        property string errorReason: ""
        property real downloadProgress: 0
        property real uploadProgress: 0
        property bool connectionInProgress: false
        property QtObject loggingConnector: QtObject {
            property string connectorHint: ""
            property ListModel discoveryModel: ListModel {
                    readonly property int ringCount: count
                    signal firstElementAdded()
                }
            signal connectingToDevice(string deviceName)
        }
        signal logDownloadFailed(string reason)
        signal logDownloadFinished()
        signal issueReportFailed()
        signal issueReportFinished()
        function beginBugReport() {}
        function closeBugReport() {}
        function commitIssueDescription() {}
        function appendUrl(url) {}
        function removeUrl(url) {}
        function startLogDownload() {}
        function stopLogDownload() {}
        function ringLogDeviceChosen(name) {}
        function commitToUpload() {}
        function startLogUpload() {}
    }
}
)";

// The connectivity signals the window follows, driven by the tests.
class FakeConnectivity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool offlineMode READ offlineMode NOTIFY offlineModeChanged)

public:
    using QObject::QObject;
    // Reads the flag, which starts as true, so the window begins offline until a test switches it.
    bool offlineMode() const { return m_offlineMode; }
    // A test calls this from QML to go on or offline; the property itself has no WRITE, so this is
    // its only setter.
    Q_INVOKABLE void setOfflineMode(bool offline)
    {
        // Returns early on an unchanged value, so the NOTIFY signal fires only on real changes.
        // For example, calling setOfflineMode(true) at start emits nothing, while
        // setOfflineMode(false) stores false and emits offlineModeChanged(false).
        if (offline == m_offlineMode)
            return;
        m_offlineMode = offline;
        emit offlineModeChanged(offline);
    }

signals:
    // Carries the new value, which handlers of the property's NOTIFY signal receive as
    // newOfflineMode.
    void offlineModeChanged(bool newOfflineMode);
    void networkAvailableChanged(bool newNetworkAvailable);
    void networkRequestBlockedByOfflineMode();

private:
    // Starts as true, so pages that depend on connectivity show their offline state first.
    bool m_offlineMode = true;
};

// Receives what Qt.openUrlExternally hands to the desktop.
class OpenedLinks : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList urls READ urls NOTIFY urlsChanged)

public:
    using QObject::QObject;
    QStringList urls() const { return m_urls; }
    // Emits urlsChanged even when the list is already empty, so bindings on urls re-evaluate after
    // every clear.
    Q_INVOKABLE void clear()
    {
        m_urls.clear();
        emit urlsChanged();
    }

public slots:
    // A slot because QDesktopServices::setUrlHandler calls the handler method by name with a const
    // QUrl &. "open" is the name passed there, so renaming it stops the capture.
    void open(const QUrl &url)
    {
        // Links are stored as text in the order they were opened, and duplicates are kept: opening
        // the same link twice gives two entries.
        m_urls.append(url.toString());
        emit urlsChanged();
    }

signals:
    void urlsChanged();

private:
    QStringList m_urls;
};

// Lets a test change a root-context value the pages read once (EXTERNAL_RELEASE).
class RootContextControl : public QObject
{
    Q_OBJECT

public:
    // Holds the root context without owning it; the engine is the parent, and the engine owns that
    // context.
    RootContextControl(QQmlContext *context, QObject *parent) : QObject(parent), m_context(context) {}
    // Lets a test flip EXTERNAL_RELEASE, which this area starts as false, or set any other
    // root-context name.
    Q_INVOKABLE void set(const QString &name, const QVariant &value) { m_context->setContextProperty(name, value); }

private:
    QQmlContext *m_context;
};

// Matches any argument that contains "mainwindow" anywhere, with no leading slash, so other areas
// whose paths contain that word get this world too.
void setUpMainWindowFakes(QQmlEngine *engine)
{
    if (QCoreApplication::arguments().join(QLatin1Char(' ')).contains(QLatin1String("mainwindow")))
        vaxon::test::setUpMainWindowWorld(engine);
}

} // namespace

// Registers the StatusBar type before any QML that imports it is loaded, then makes the primary
// ring core, and only then publishes the root-context objects. It is called once per engine, since
// the type registration, the URL handlers and the destroyed connection are added again on each
// call.
void vaxon::test::setUpMainWindowWorld(QQmlEngine *engine)
{
    // The shell registers the status bar in the app; the window makes one.
    qmlRegisterType<StatusBar>("com.pendravale.dravik", 1, 0, "StatusBar");

    // The shipping-mode page makes its own controller on the primary ring.
    PrimaryRingCore::ensure(engine);

    // Built the same way as the other areas' objects: the QML is compiled from the string, and the
    // created root is handed to the engine as its owner.
    QQmlContext *context = engine->rootContext();
    QQmlComponent component(engine);
    component.setData(FakeRootObjects, QUrl(QStringLiteral("qrc:/mainwindowfakes/FakeRootObjects.qml")));
    QObject *fakes = component.create();
    // create() returns null when the QML fails to compile, and the assertion then shows the
    // component's error text.
    Q_ASSERT_X(fakes, "mainwindow fakes", qPrintable(component.errorString()));
    fakes->setParent(engine);
    // Publishes eleven objects under their property names. ring is null in the document, so pages
    // see a null ring until a test provides a device through app.deviceManager.activeDevice.
    // dialogManager here is the QML object with its open-dialog counter, not the real dialog
    // manager.
    for (const char *name : {"app", "ringPairController", "bluetoothStateManager", "bundleUpdateController",
                             "status", "dialogManager", "vaxonAppImpl", "ring", "clipboard", "credentialManager",
                             "bugReportController"})
        context->setContextProperty(QString::fromLatin1(name), fakes->property(name).value<QObject *>());
    // Settings is the real singleton, so whatever pages write to it persists in the run's data
    // folder.
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    // Starts as false here; tests that need the external build switch it through rootContext.set.
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), false);
    // Tests read counters, such as finishCalls and the pairing calls list, through this root
    // object.
    context->setContextProperty(QStringLiteral("fakes"), fakes);

    // Starts offline; tests drive it with setOfflineMode, and its parent is the engine.
    context->setContextProperty(QStringLiteral("fakeConnectivity"), new FakeConnectivity(engine));
    context->setContextProperty(QStringLiteral("rootContext"), new RootContextControl(context, engine));
    context->setContextProperty(QStringLiteral("pageTranslations"), new PageTranslations(engine));

    // The shell's main sets the program's version; the splash page shows it.
    QCoreApplication::setApplicationVersion(QStringLiteral("6.5.1"));

    // Parented to the engine, so the handler lives exactly as long as the engine.
    auto *links = new OpenedLinks(engine);
    // Only these three schemes are captured; a link with any other scheme goes to the platform's
    // default handling.
    const QStringList schemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto")};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, links, "open");
    // The engine announces its end before its children (the handler) go.
    QObject::connect(engine, &QObject::destroyed, [schemes] {
        // Runs from destroyed, while the handler still exists. Without it, QDesktopServices would
        // keep pointing at the deleted OpenedLinks after the engine's children are destroyed. The
        // scheme list is captured by value, so it outlives this function.
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    });
    // Tests read openedLinks.urls to check which links a page tried to open, and call clear
    // between cases.
    context->setContextProperty(QStringLiteral("openedLinks"), links);
}

VAXON_QML_TEST_SETUP(setUpMainWindowFakes);

#include "mainwindowfakes.moc"
