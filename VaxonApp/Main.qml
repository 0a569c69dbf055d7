import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as Style
import VaxonControls
import VaxonPlatform
import VaxonTutorials
import brain
import com.pendravale.dravik
import "AppMain.js" as JS

// The application window and page router: one stack view, every page named
// here, the start sequence, the Bluetooth gate in front of the maintenance
// flows, the offline dialog, back/quit handling and the failure-report drawer
// of internal builds. Pages the stack view makes from these names reach the
// ids, names and functions below by name.
QQC.ApplicationWindow {
    id: main
    objectName: "main"

    width: 393
    height: 852
    minimumWidth: 200
    minimumHeight: 200
    visible: true
    visibility: settings.isIOS ? QQC.ApplicationWindow.FullScreen : QQC.ApplicationWindow.AutomaticVisibility
    title: "Vaxon"
    background: Style.VaxonAppBackground {}

    property int notchTop: 0
    property bool enableDiagPage: false
    property bool secureElementSupportRecoveryMode: false
    property bool secureElementAutoStartWhenReady: false

    // The core's objects the window listens to; tests may put stand-ins here.
    property QtObject connectivity: ConnectivityManager
    property QtObject failureReports: FailureReportController
    property bool externalRelease: EXTERNAL_RELEASE
    property var quitApplication: function () { Qt.quit() }

    readonly property alias stackView: applicationStackView
    readonly property alias quitTimer: quitTimer
    // Made the first time they are needed; null until then.
    readonly property alias offlineDialog: offlineDialogLoader.item
    readonly property alias failureDrawer: failureDrawerLoader.item
    readonly property alias notificationDialog: noticeDialogLoader.item
    readonly property alias loginPopup: loginPopupLoader.item
    readonly property alias loginToast: loginToastLoader.item
    readonly property int statusBarTheme: statusBar.theme

    Binding { target: InputMethodHelper; property: "devicePixelRatio"; value: main.screen ? main.screen.devicePixelRatio : 1 }
    Binding { target: InputMethodHelper; property: "screenHeight"; value: main.height }

    // Keeps the primary device's battery state fresh from its advertisements
    // while the home page is in front; follows "ring" when the shell replaces it.
    BatteryStateRefresh {
        id: batteryStateRefresh
        objectName: "batteryStateRefresh"
        ringDevice: ring
    }
    readonly property alias batteryRefresh: batteryStateRefresh

    Component.onCompleted: {
        console.info("ApplicationWindow Component.onCompleted")
    }

    // ---- functions every page may call ----

    // Back once shows the quit toast; Back again within 2 s quits.
    function backButtonQuit() {
        if (quitTimer.running) {
            main.quitApplication()
            return
        }
        madePopup(quitToastLoader).openView()
        quitTimer.start()
    }

    // The item of a loader of a popup made on first use, made now if not yet.
    function madePopup(loader) {
        loader.active = true
        return loader.item
    }

    function maybeLaunchPendingUnifiedUpdateAfterPair() {
        if (!ringPairController.pendingUnifiedUpdateAfterPair)
            return
        ringPairController.consumePendingUnifiedUpdateAfterPair()
        doEnterOtaFlow()
    }

    function doEnterHomeScreen() { JS.doEnterHomeScreen() }
    function doEnterHomeScreenWithTransition(transition) { JS.doEnterHomeScreenWithTransition(transition) }
    function doOpenTutorialAfterFts() { JS.doOpenTutorialAfterFts() }

    function pushLanguageOrLicenceOrPairing() {
        if (!settings.languageOnboardingCompleted)
            applicationStackView.push(languageOnboardingPage)
        else
            pushLicenceOrPairing()
    }

    function pushLicenceOrPairing() {
        if (!app.eulaAccepted)
            applicationStackView.push(eulaPage, { "language": settings.currentLanguage })
        else
            applicationStackView.push(pairDeviceFlowPage)
    }

    // The Bluetooth gate: the flow itself, or its access screen while Bluetooth is off.
    function throughBluetoothGate(flow, properties, accessScreen) {
        if (bluetoothStateManager.bluetoothState !== BluetoothStateManager.PoweredOn)
            applicationStackView.replace(accessScreen, {}, QQC.StackView.PushTransition)
        else
            applicationStackView.replace(flow, properties, QQC.StackView.PushTransition)
    }

    function launchUnpairedSupportPage() {
        applicationStackView.replace(applicationStackView.get(0), supportTabPageUnpaired)
    }
    function launchPairedSupportPage() {
        applicationStackView.replace(applicationStackView.get(0), homePage, { "entryTabIndex": 1 })
    }
    function launchSupportPage() {
        if (app.isPaired)
            launchPairedSupportPage()
        else
            launchUnpairedSupportPage()
    }
    function enterFactoryResetFlow() {
        throughBluetoothGate(factoryResetFlow, {}, bluetoothAccessScreenForPairedState)
    }
    function doEnterOtaFlow() {
        throughBluetoothGate(otaFlow, {}, bluetoothAccessScreenForOta)
    }
    function enterBundleUpdateFlow() {
        throughBluetoothGate(bundleUpdateFlow, {}, bluetoothAccessBundleUpdate)
    }
    function secureElementFlowComponent() {
        return secureElementSupportRecoveryMode ? secureElementUpdateFlowSupport : secureElementUpdateFlow
    }
    function doEnterSecureElementUpdateFlow(fromSupportMenu, autoStartWhenReady) {
        secureElementSupportRecoveryMode = !!fromSupportMenu
        secureElementAutoStartWhenReady = !!autoStartWhenReady
        bundleUpdateController.secureElementRecoveryMode = secureElementSupportRecoveryMode
        console.info("[SE] Enter flow. fromSupportMenu=", fromSupportMenu,
                     "recoveryMode=", secureElementSupportRecoveryMode,
                     "autoStartWhenReady=", secureElementAutoStartWhenReady)
        throughBluetoothGate(secureElementFlowComponent(), { "autoStartWhenReady": secureElementAutoStartWhenReady },
                             bluetoothAccessScreenForSecureElementUpdate)
    }
    function homeOr(unpairedAction) {
        if (app.isPaired)
            doEnterHomeScreenWithTransition(QQC.StackView.PopTransition)
        else
            unpairedAction()
    }
    function doCloseOtaFlow() {
        doEnterHomeScreenWithTransition(QQC.StackView.PopTransition)
    }
    function doCloseSecureElementUpdateFlow() {
        secureElementSupportRecoveryMode = false
        secureElementAutoStartWhenReady = false
        bundleUpdateController.secureElementRecoveryMode = false
        homeOr(launchUnpairedSupportPage)
    }
    function doCloseFactorResetFlow() {
        homeOr(function () {
            app.tosAccepted = false
            applicationStackView.replace(splashPage)
        })
    }
    function openSupportChat() { applicationStackView.push(jiraWidget, {}, QQC.StackView.Immediate) }
    function openXJ3RecoveryPage() { applicationStackView.push(xj3RecoveryMode) }
    function openShipingMode() { applicationStackView.push(shippingMode) }
    function openRingLoggingPage() { applicationStackView.replace(zoraRiraruPage) }
    function closeRingLoggingPage() { homeOr(launchUnpairedSupportPage) }
    function replaceApplicationTopPush(newView) { applicationStackView.replace(newView) }

    // The back action of the Back key and of the mouse's back button.
    function goBackOnCurrentPage() {
        if (applicationStackView.busy)
            return
        const page = applicationStackView.currentItem
        if (page && typeof page.goBack === "function")
            page.goBack()
    }

    // ---- page components ----
    // The first page is declared here; every other page is named by its file
    // (or by a route file that adds what the window sets on it and where its
    // requests lead), so its code loads when it first opens, not before the
    // first frame. The stack view makes the page in this window's context.

    Component {
        id: splashPage
        SplashScreen {
            onSplashFinished: {
                if (!settings.languageOnboardingCompleted)
                    applicationStackView.push(languageOnboardingPage)
                else
                    JS.doEnterHomeScreen()
            }
            onLetsGetStartedClicked: main.pushLanguageOrLicenceOrPairing()
        }
    }
    readonly property string languageOnboardingPage: Qt.resolvedUrl("LanguageOnboardingPageRoute.qml")
    readonly property string bluetoothAccessScreenForPairedState: Qt.resolvedUrl("BluetoothAccessScreenForPairedStateRoute.qml")
    readonly property string bluetoothAccessScreenForOta: Qt.resolvedUrl("BluetoothAccessScreenForOtaRoute.qml")
    readonly property string bluetoothAccessBundleUpdate: Qt.resolvedUrl("BluetoothAccessBundleUpdateRoute.qml")
    readonly property string bluetoothAccessScreenForSecureElementUpdate: Qt.resolvedUrl("BluetoothAccessScreenForSecureElementUpdateRoute.qml")
    readonly property string homePage: Qt.resolvedUrl("HomePageRoute.qml")
    readonly property string ringUnpairedPage: Qt.resolvedUrl("RingUnpairedPageRoute.qml")
    readonly property string eulaPage: Qt.resolvedUrl("EulaPageRoute.qml")
    readonly property string pairDeviceFlowPage: Qt.resolvedUrl("PairDeviceFlowPageRoute.qml")
    readonly property string allDonePage: Qt.resolvedUrl("AllDonePageRoute.qml")
    readonly property string allSetPage: Qt.resolvedUrl("AllSetPage.qml")
    readonly property string otaFlow: Qt.resolvedUrl("OtaFlowRoute.qml")
    readonly property string bundleUpdateFlow: Qt.resolvedUrl("BundleUpdateFlowRoute.qml")
    readonly property string secureElementUpdateFlow: Qt.resolvedUrl("SecureElementUpdateFlowRoute.qml")
    readonly property string secureElementUpdateFlowSupport: Qt.resolvedUrl("SecureElementUpdateFlowSupportRoute.qml")
    readonly property string factoryResetFlow: Qt.resolvedUrl("FactoryResetFlowRoute.qml")
    readonly property string notificationPrefsPage: Qt.resolvedUrl("NotificationPrefsPageRoute.qml")
    readonly property string languageSettingsPage: Qt.resolvedUrl("LanguageSettingsPageRoute.qml")
    readonly property string passkeyManagementPage: Qt.resolvedUrl("PasskeyManagementPageRoute.qml")
    readonly property string supportTabPageUnpaired: Qt.resolvedUrl("SupportTabPageUnpairedRoute.qml")
    readonly property string reportIssueFlowPage: Qt.resolvedUrl("ReportIssueFlowPageRoute.qml")
    readonly property string ledQuizPage: Qt.resolvedUrl("LedQuizPageRoute.qml")
    readonly property string ziveZarududEdidezIziv: Qt.resolvedUrl("ZiveZarududEdidezIzivRoute.qml")
    readonly property string symbolsLegend: Qt.resolvedUrl("SymbolsLegendRoute.qml")
    readonly property string checkBatteryLevel: Qt.resolvedUrl("../VaxonTutorials/BatteryCheckTutorial.qml")
    readonly property string fingerprintVerificationTutorial: Qt.resolvedUrl("../VaxonTutorials/FingerprintVerificationTutorial.qml")
    readonly property string fidoAuthenticatorTutorial: Qt.resolvedUrl("../VaxonTutorials/FidoAuthenticatorTutorial.qml")
    // Declared for the how-to-start overview; nothing opens it.
    readonly property string howToStartUsingYourRing: Qt.resolvedUrl("../VaxonTutorials/HowToStartUsingYourRing.qml")
    readonly property string turnOnBluetoothTutorial: Qt.resolvedUrl("TurnOnBluetoothTutorialRoute.qml")
    readonly property string authTutorialPage: Qt.resolvedUrl("AuthTutorialPageRoute.qml")
    readonly property string chargeTutorialPage: Qt.resolvedUrl("ChargeTutorialPageRoute.qml")
    readonly property string xj3RecoveryMode: Qt.resolvedUrl("Xj3RecoveryModeRoute.qml")
    readonly property string shippingMode: Qt.resolvedUrl("ShippingModeRoute.qml")
    readonly property string zoraRiraruPage: Qt.resolvedUrl("ZoraRiraruPageRoute.qml")
    readonly property string jiraWidget: Qt.resolvedUrl("JiraWidgetRoute.qml")
    readonly property string pageSelectorDebug: Qt.resolvedUrl("DeveloperPageList.qml")

    // Pages only the developer page list opens.
    readonly property string controlTestingView: Qt.resolvedUrl("ControlTesting.qml")
    readonly property string pathSelectionPage: Qt.resolvedUrl("PathSelectionPage.qml")
    readonly property string pathSelectionIntro: Qt.resolvedUrl("PathSelectionIntro.qml")
    readonly property string placeRingOnCharger: Qt.resolvedUrl("PlaceRingOnCharger.qml")
    readonly property string ringAuthPage: Qt.resolvedUrl("RingAuthPage.qml")
    readonly property string ringDiscoveryPage: Qt.resolvedUrl("RingDiscoveryPage.qml")
    readonly property string connectingRingXj3: Qt.resolvedUrl("ConnectingRingXJ3Screen.qml")
    readonly property string deviceConnectPage: Qt.resolvedUrl("DeviceConnectPageRoute.qml")
    readonly property string fingerprintScanSelector: Qt.resolvedUrl("FingerprintScanSelector.qml")
    readonly property string ringVerificationComplete: Qt.resolvedUrl("RingVerificationCompleteFTS.qml")
    readonly property string patternScreen: Qt.resolvedUrl("PatternScreen.qml")
    readonly property string fingerprintScanPage: Qt.resolvedUrl("FingerprintScanPage.qml")
    readonly property string storingToSecureElement: Qt.resolvedUrl("StoringToSecureElement.qml")
    readonly property string putYourRingOnFts: Qt.resolvedUrl("PutOnYourRingFTS.qml")
    readonly property string ringConnectedScreen: Qt.resolvedUrl("RingConnectionStatusPage.qml")
    readonly property string ringConnectionErrorScreen: Qt.resolvedUrl("RingConnectionErrorScreenRoute.qml")
    readonly property string fingerprintSavedPage: Qt.resolvedUrl("FingerprintSavedPageRoute.qml")
    readonly property string otaPage: Qt.resolvedUrl("OtaPage.qml")
    readonly property string otaPreferences: Qt.resolvedUrl("OtaPreferences.qml")
    readonly property string factoryResetPage: Qt.resolvedUrl("FactoryResetPageRoute.qml")
    readonly property string factoryResetSpinnerTest: Qt.resolvedUrl("FactoryResetSpinnerTestRoute.qml")
    readonly property string registrationTutorialForSetup: Qt.resolvedUrl("RegistrationTutorialForSetupRoute.qml")
    readonly property string loginTutorialForReg: Qt.resolvedUrl("LoginTutorialForRegRoute.qml")
    readonly property string howToEnableNfcTutorial: Qt.resolvedUrl("HowToEnableNfcTutorialRoute.qml")
    readonly property string supportChat: Qt.resolvedUrl("SupportChatRoute.qml")

    // The developer page list's entries, in order.
    readonly property var demoViews: [
        ["controlTestingView", controlTestingView], ["splashPage", splashPage], ["jiraWidget", jiraWidget],
        ["homePage", homePage], ["fidoAuthenticatorTutorial", fidoAuthenticatorTutorial],
        ["fingerprintVerificationTutorial", fingerprintVerificationTutorial],
        ["fingerprintScanSelector", fingerprintScanSelector], ["putYourRingOnFts", putYourRingOnFts],
        ["factoryResetSpinner", factoryResetSpinnerTest], ["registrationTutorialForSetup", registrationTutorialForSetup],
        ["loginTutorialForReg", loginTutorialForReg], ["supportChat", supportChat], ["xj3RecoveryMode", xj3RecoveryMode],
        ["zoraRiraruPage", zoraRiraruPage], ["howToEnableNfcTutorial", howToEnableNfcTutorial],
        ["authTutorialPage", authTutorialPage], ["chargeTutorialPage", chargeTutorialPage],
        ["turnOnBluetoothTutorial", turnOnBluetoothTutorial], ["symbolsLegend", symbolsLegend],
        ["ziveZarududEdidezIziv", ziveZarududEdidezIziv], ["checkBatteryLevel", checkBatteryLevel],
        ["ringDiscoveryPage", ringDiscoveryPage], ["pathSelectionPage", pathSelectionPage],
        ["pathSelectionIntro", pathSelectionIntro], ["placeRingOnCharger", placeRingOnCharger],
        ["ringConnectedScreen", ringConnectedScreen], ["ringConnectionErrorScreen", ringConnectionErrorScreen],
        ["patternScreen", patternScreen], ["ringVerificationComplete", ringVerificationComplete],
        ["fingerprintScanPage", fingerprintScanPage], ["fingerprintSavedPage", fingerprintSavedPage],
        ["ringAuthPage", ringAuthPage], ["otaPage", otaPage], ["ringUnpairedPage", ringUnpairedPage],
        ["factoryResetPage", factoryResetPage], ["eulaPage", eulaPage], ["pairDeviceFlowPage", pairDeviceFlowPage],
        ["storingToSecureElement", storingToSecureElement], ["otaPreferences", otaPreferences], ["otaFlow", otaFlow],
        ["factoryResetFlow", factoryResetFlow], ["notificationPrefsPage", notificationPrefsPage],
        ["languageSettingsPage", languageSettingsPage], ["passkeyManagementPage", passkeyManagementPage],
        ["supportTabPageUnpaired", supportTabPageUnpaired], ["reportIssueFlowPage", reportIssueFlowPage],
        ["allDonePage", allDonePage], ["allSetPage", allSetPage], ["ledQuizPage", ledQuizPage],
        ["deviceConnectPage", deviceConnectPage], ["connectingRingXj3", connectingRingXj3],
        ["secureElementUpdateFlow", secureElementUpdateFlow], ["bundleUpdateFlow", bundleUpdateFlow]
    ]

    // ---- fixed elements ----

    Item {
        id: mainAppContentItem
        anchors.fill: parent
        anchors.topMargin: main.notchTop

        Style.StackView {
            id: applicationStackView
            objectName: "applicationStackView"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: vkbRect.top
            focus: true
            initialItem: main.enableDiagPage ? pageSelectorDebug : splashPage

            Keys.onReleased: event => {
                if (event.key === Qt.Key_Back) {
                    event.accepted = true
                    main.goBackOnCurrentPage()
                }
            }
            onBusyChanged: {
                const dialog = offlineDialogLoader.item
                if (!busy && dialog && dialog.pendingBackNavigation)
                    dialog.popBackFromOfflineDialog()
            }
        }

        Item {
            id: vkbRect
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: InputMethodHelper.applicationBottomMargin
        }

        // Internal builds only: report uploads show in the top drawer.
        Connections {
            target: main.externalRelease ? null : main.failureReports
            function onReportSentForInternalApp(reportId) { main.madePopup(failureDrawerLoader).showReported(reportId) }
            function onReportBeingUploadedForInternalApp() { main.madePopup(failureDrawerLoader).showUploading() }
        }
    }

    Item {
        id: applicationPopupParent
        objectName: "applicationPopupParent"
        anchors.fill: parent
    }
    Binding { target: dialogManager; property: "dialogOwner"; value: applicationPopupParent }

    // Popups that show only on some event, made the first time they are
    // needed: their code and pictures cost nothing before the first frame.
    Loader { id: offlineDialogLoader; active: false; source: "OfflineDialog.qml" }
    Loader { id: noticeDialogLoader; active: false; source: "NoticeDialog.qml" }
    Loader { id: quitToastLoader; active: false; source: "QuitToast.qml" }
    Loader { id: failureDrawerLoader; active: false; source: "FailureReportDrawer.qml" }

    Connections {
        target: main.connectivity
        function onNetworkRequestBlockedByOfflineMode() {
            const dialog = main.madePopup(offlineDialogLoader)
            if (!dialog.visible)
                dialog.open()
        }
        function onOfflineModeChanged(newOfflineMode) {
            const dialog = offlineDialogLoader.item
            if (!newOfflineMode && dialog && dialog.visible)
                dialog.close()
        }
        function onNetworkAvailableChanged(newNetworkAvailable) {
            const dialog = offlineDialogLoader.item
            if (newNetworkAvailable && !main.connectivity.offlineMode && dialog && dialog.visible)
                dialog.close()
        }
    }

    Connections {
        target: status
        function onDisplayNotification(title, text) { main.madePopup(noticeDialogLoader).displayNotification(title, text) }
    }

    Connections {
        target: vaxonAppImpl
        function onNavigateBackTriggered() {
            console.debug("Mouse back button pressed")
            main.goBackOnCurrentPage()
        }
    }

    StatusBar { id: statusBar }

    AppRegistrationUi {}

    // The sign-in dialog and its toast show only when the login controller
    // asks: made the first time it does, not for the first frame. Once the
    // dialog exists it follows the controller itself.
    Loader { id: loginPopupLoader; active: false; sourceComponent: Component { LoginPopup { parent: main.contentItem } } }
    Loader { id: loginToastLoader; active: false; sourceComponent: Component { MiniNotifier { objectName: "miniLoginNotifier"; parent: QQC.Overlay.overlay } } }

    Connections {
        target: loginPopupLoader.active || typeof loginController === "undefined" ? null : loginController
        function onRequestLoginPopup() { main.madePopup(loginPopupLoader).open() }
        function onUserLoggedInChanged() { main.madePopup(loginPopupLoader).announceLoginState() }
    }

    Timer {
        id: quitTimer
        objectName: "quitTimer"
        interval: 2000
    }
}
