import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as Style
import VaxonControls
import VaxonPlatform
import VaxonTutorials
import brain
import com.pendravale.dravik
import "AppMain.js" as JS

// The application window and page router: one stack view, every page created
// from a component declared here, the start sequence, the Bluetooth gate in
// front of the maintenance flows, the offline dialog, back/quit handling and
// the failure-report drawer of internal builds. Pages created from these
// components reach the ids and functions below by name.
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
    readonly property alias quitTimer: quitMiniNotifier.timer
    readonly property alias offlineDialog: airplaneModeDialog
    readonly property alias failureDrawer: issueReportedDrawer
    readonly property alias notificationDialog: notifyDialog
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

    function backButtonQuit() { quitMiniNotifier.openOrQuit() }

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
    Component {
        id: languageOnboardingPage
        LanguageOnboarding {
            onContinueClicked: {
                settings.languageOnboardingCompleted = true
                main.pushLicenceOrPairing()
            }
        }
    }
    Component {
        id: bluetoothAccessScreenForPairedState
        BluetoothAccessScreen {
            onBluetoothGoodToGo: applicationStackView.replace(factoryResetFlow)
            onBluetoothAbort: main.doCloseFactorResetFlow()
        }
    }
    Component {
        id: bluetoothAccessScreenForOta
        BluetoothAccessScreen {
            onBluetoothGoodToGo: applicationStackView.replace(otaFlow)
            onBluetoothAbort: main.doCloseOtaFlow()
        }
    }
    Component {
        id: bluetoothAccessBundleUpdate
        BluetoothAccessScreen {
            onBluetoothGoodToGo: applicationStackView.replace(bundleUpdateFlow)
            onBluetoothAbort: main.doCloseOtaFlow()
        }
    }
    Component {
        id: bluetoothAccessScreenForSecureElementUpdate
        BluetoothAccessScreen {
            onBluetoothGoodToGo: applicationStackView.replace(main.secureElementFlowComponent(),
                { "autoStartWhenReady": main.secureElementAutoStartWhenReady })
            onBluetoothAbort: main.doCloseSecureElementUpdateFlow()
        }
    }
    Component {
        id: homePage
        HomePage {
            onUnpairRingClicked: {
                ringPairController.unpair()
                app.tosAccepted = false
                applicationStackView.replace(ringUnpairedPage)
            }
            onUnpairDeviceClicked: (deviceIndex, serialNumber) => {
                ringPairController.unpairDeviceBySerial(serialNumber)
                if (app.deviceManager && app.deviceManager.deviceCount === 0) {
                    app.tosAccepted = false
                    applicationStackView.replace(ringUnpairedPage)
                }
            }
            onSwitchDeviceClicked: deviceIndex => app.deviceManager.activeDeviceIndex = deviceIndex
            onAddSecondDeviceClicked: {
                ringPairController.beginFlowForSecondDevice()
                applicationStackView.push(pairDeviceFlowPage)
            }
            onFirmwareUpdateClicked: main.doEnterOtaFlow()
            onBundleUpdateClicked: main.enterBundleUpdateFlow()
            onFactoryResetClicked: main.enterFactoryResetFlow()
            onFactoryResetDeviceClicked: (deviceIndex, serialNumber) => {
                const devices = app.deviceManager
                if (devices) {
                    let index = deviceIndex
                    if (serialNumber !== "" && devices.indexOfDevice(serialNumber) >= 0)
                        index = devices.indexOfDevice(serialNumber)
                    if (index >= 0 && index < devices.deviceCount)
                        devices.activeDeviceIndex = index
                }
                main.enterFactoryResetFlow()
            }
            onNotificationSettingsClicked: applicationStackView.replace(notificationPrefsPage)
            onLanguageSettingsClicked: applicationStackView.replace(languageSettingsPage)
            onPasskeyManagementClicked: applicationStackView.replace(passkeyManagementPage)
        }
    }
    Component {
        id: ringUnpairedPage
        RingConnectionStatusPage {
            objectName: "ringUnpairedPage"
            mainTitleAlignment: Text.AlignHCenter
            mainTitle: qsTr("Device unpaired")
            topReason: ""
            middleIcon: "resources/app/Type-Success.png"
            bottomReason: qsTr("You can always pair your device again")
            bottomAlignment: Text.AlignHCenter
            buttonTitle: qsTr("Got it")
            onButtonClicked: applicationStackView.replace(splashPage)
        }
    }
    Component {
        id: eulaPage
        EulaPage {
            onContinueClicked: applicationStackView.push(pairDeviceFlowPage)
        }
    }
    Component {
        id: pairDeviceFlowPage
        PairDeviceFlow {
            onPairingFlowComplete: applicationStackView.replace(allDonePage, {}, QQC.StackView.PushTransition)
        }
    }
    Component {
        id: allDonePage
        AllDonePage {
            onFinished: JS.doEnterHomeScreen()
            onOpenTutorial: JS.doOpenTutorialAfterFts()
        }
    }
    Component { id: allSetPage; AllSetPage {} }
    Component {
        id: otaFlow
        OtaFlow {
            onCloseFlow: main.doCloseOtaFlow()
            onSupportClicked: main.launchSupportPage()
            onRequestSecureElementStage: main.doEnterSecureElementUpdateFlow(false, true)
        }
    }
    Component {
        id: bundleUpdateFlow
        BundleUpdateFlow {
            onCloseFlow: main.doCloseOtaFlow()
        }
    }
    Component {
        id: secureElementUpdateFlow
        SecureElementUpdateFlow {
            supportRecoverySelectionMode: false
            onCloseFlow: main.doCloseSecureElementUpdateFlow()
            onSupportClicked: main.launchSupportPage()
        }
    }
    Component {
        id: secureElementUpdateFlowSupport
        SecureElementUpdateFlow {
            supportRecoverySelectionMode: true
            onCloseFlow: main.doCloseSecureElementUpdateFlow()
            onSupportClicked: main.launchSupportPage()
        }
    }
    Component {
        id: factoryResetFlow
        FactoryResetFlow {
            onCloseFlow: main.doCloseFactorResetFlow()
            onUserLoggedOut: {
                app.tosAccepted = false
                applicationStackView.replace(splashPage)
            }
            onSupportClicked: main.launchSupportPage()
        }
    }
    Component {
        id: notificationPrefsPage
        NotificationPrefs { onBackButtonClicked: JS.doEnterHomeScreenWithTransition(QQC.StackView.PopTransition) }
    }
    Component {
        id: languageSettingsPage
        LanguageSettings { onBackButtonClicked: JS.doEnterHomeScreenWithTransition(QQC.StackView.PopTransition) }
    }
    Component {
        id: passkeyManagementPage
        PasskeyManagement { onBackButtonClicked: JS.doEnterHomeScreenWithTransition(QQC.StackView.PopTransition) }
    }
    Component {
        id: supportTabPageUnpaired
        SupportTab {
            onCloseSupportTab: applicationStackView.replace(splashPage, { "displaySplash": false })
            onFactoryResetClicked: main.enterFactoryResetFlow()
        }
    }
    Component { id: reportIssueFlowPage; ReportIssueFlow { onPageClosed: applicationStackView.pop() } }
    Component {
        id: ledQuizPage
        LedQuiz {
            onFinished: applicationStackView.pop()
            onSeeRingPatternLegend: applicationStackView.push(ziveZarududEdidezIziv)
        }
    }
    Component {
        id: ziveZarududEdidezIziv
        ZiveZarududEdidezIziv {
            onClose: applicationStackView.pop()
            onOpenSymbolsLegend: applicationStackView.push(symbolsLegend)
        }
    }
    Component { id: symbolsLegend; SymbolsLegend { onClose: applicationStackView.pop() } }
    Component { id: checkBatteryLevel; BatteryCheckTutorial {} }
    Component { id: fingerprintVerificationTutorial; FingerprintVerificationTutorial {} }
    Component { id: fidoAuthenticatorTutorial; FidoAuthenticatorTutorial {} }
    // Declared for the how-to-start overview; nothing opens it.
    Component { id: howToStartUsingYourRing; HowToStartUsingYourRing {} }
    Component {
        id: turnOnBluetoothTutorial
        TurnOnBluetoothTutorial {
            onClose: applicationStackView.pop()
            // "Check if the device is set up": the home page's device tab shows
            // the paired device's state; without one the button is hidden.
            deviceCheckAvailable: app.isPaired
            onRingSetupTutorial: doEnterHomeScreenWithTransition(QQC.StackView.PopTransition)
            onAuthTutorial: applicationStackView.push(authTutorialPage)
            onRingChargeTutorial: applicationStackView.push(chargeTutorialPage)
        }
    }
    Component {
        id: authTutorialPage
        AuthTutorial {
            onClose: applicationStackView.pop()
            onGoToSupport: main.launchSupportPage()
        }
    }
    Component {
        id: chargeTutorialPage
        ChargeTutorial {
            onClose: applicationStackView.pop()
            onGoToSupport: main.launchSupportPage()
        }
    }
    Component {
        id: xj3RecoveryMode
        XJ3RecoveryMode {
            onClosePage: applicationStackView.pop()
            onRequestSecureElementStage: Qt.callLater(main.doEnterSecureElementUpdateFlow, true, false)
        }
    }
    Component { id: shippingMode; PowerOff { onCloseFlow: applicationStackView.pop() } }
    Component { id: zoraRiraruPage; ZoraRiraru { onClosePage: main.closeRingLoggingPage() } }
    Component { id: jiraWidget; JiraWidget { onBack: applicationStackView.pop(QQC.StackView.Immediate) } }
    Component { id: pageSelectorDebug; DeveloperPageList {} }

    // Components only the developer page list opens.
    Component { id: controlTestingView; ControlTesting {} }
    Component { id: pathSelectionPage; PathSelectionPage {} }
    Component { id: pathSelectionIntro; PathSelectionIntro {} }
    Component { id: placeRingOnCharger; PlaceRingOnCharger {} }
    Component { id: ringAuthPage; RingAuthPage {} }
    Component { id: ringDiscoveryPage; RingDiscoveryPage {} }
    Component { id: connectingRingXj3; ConnectingRingXJ3Screen {} }
    Component {
        id: deviceConnectPage
        Style.Page {
            DeviceConnectPage { anchors.fill: parent; topBarVisible: true }
        }
    }
    Component { id: fingerprintScanSelector; FingerprintScanSelector {} }
    Component { id: ringVerificationComplete; RingVerificationCompleteFTS {} }
    Component { id: patternScreen; PatternScreen {} }
    Component { id: fingerprintScanPage; FingerprintScanPage {} }
    Component { id: storingToSecureElement; StoringToSecureElement {} }
    Component { id: putYourRingOnFts; PutOnYourRingFTS {} }
    Component { id: ringConnectedScreen; RingConnectionStatusPage {} }
    Component {
        id: ringConnectionErrorScreen
        RingConnectionStatusPage {
            mainTitle: qsTr("We couldn’t connect with your ring")
            topReason: ""
            middleIcon: "resources/app/Type-Fail.png"
            bottomReason: Style.HtmlWrapper.wrapText(qsTr("Make sure:<ul><li>your ring is charged and near your mobile</li>")
                + qsTr("<li>you turned on Bluetooth on your mobile</li>")
                + qsTr("<li>power saving mode is not enabled on your mobile</li></ul>"))
            buttonTitle: qsTr("Try again")
        }
    }
    Component {
        id: fingerprintSavedPage
        RingConnectionStatusPage {
            mainTitleAlignment: Text.AlignHCenter
            bottomAlignment: Text.AlignHCenter
            mainTitle: qsTr("Fingerprint saved!")
            topReason: ""
            middleIcon: "resources/app/Type-Success.png"
            bottomReason: qsTr("Your fingerprint is now securely stored within the device.<br/><br/><b>You can now pair your ring with the phone.</b>")
            buttonTitle: qsTr("Pair my ring")
        }
    }
    Component { id: otaPage; OtaPage {} }
    Component { id: otaPreferences; OtaPreferences {} }
    Component {
        id: factoryResetPage
        FactoryResetPage {
            onResetComplete: applicationStackView.replace(splashPage)
            onResetCancelled: applicationStackView.pop()
        }
    }
    Component {
        id: factoryResetSpinnerTest
        FactoryResetSpinner {
            statusText: qsTr("Connecting to the device...")
            hintText: qsTr("Please connect ring") + "\n" + qsTr("to a charge cable")
        }
    }
    Component { id: registrationTutorialForSetup; RegistrationTutorial { onFinished: JS.doEnterHomeScreen() } }
    Component {
        id: loginTutorialForReg
        LoginTutorial {
            onFinished: JS.doEnterHomeScreen()
            onGoToSupport: main.launchSupportPage()
        }
    }
    Component {
        id: howToEnableNfcTutorial
        NfcTutorial {
            onClose: applicationStackView.pop()
            onAuthTutorial: applicationStackView.push(authTutorialPage)
            onGoToSupport: main.launchSupportPage()
        }
    }
    Component {
        id: supportChat
        SupportChat { onCloseChat: applicationStackView.pop(QQC.StackView.PopTransition) }
    }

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
                if (!busy && airplaneModeDialog.pendingBackNavigation)
                    airplaneModeDialog.popBackFromOfflineDialog()
            }
        }

        Item {
            id: vkbRect
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: InputMethodHelper.applicationBottomMargin
        }

        Style.Drawer {
            id: issueReportedDrawer
            objectName: "issueReportedDrawer"
            parent: mainAppContentItem
            edge: Qt.TopEdge
            width: mainAppContentItem.width
            readonly property alias text: issueReportedDrawerLabel.text
            readonly property alias autoCloseTimer: issueReportedDrawerColAutoCloseTimer

            Column {
                id: drawerColumn
                width: parent.width
                padding: 16
                Style.Label {
                    id: issueReportedDrawerLabel
                    width: drawerColumn.width - 32
                    wrapMode: Text.WordWrap
                }
            }
            Timer {
                id: issueReportedDrawerColAutoCloseTimer
                interval: 1000
                onTriggered: issueReportedDrawer.close()
            }
        }

        // Internal builds only: report uploads show in the top drawer.
        Connections {
            target: main.externalRelease ? null : main.failureReports
            function onReportSentForInternalApp(reportId) {
                issueReportedDrawerColAutoCloseTimer.stop()
                issueReportedDrawer.modal = true
                issueReportedDrawerLabel.text = qsTr("Failure reported: ") + reportId
                issueReportedDrawer.open()
            }
            function onReportBeingUploadedForInternalApp() {
                issueReportedDrawer.modal = false
                issueReportedDrawerLabel.text = qsTr("Uploading failure report. Please wait")
                issueReportedDrawer.open()
                issueReportedDrawerColAutoCloseTimer.start()
            }
        }
    }

    Item {
        id: applicationPopupParent
        objectName: "applicationPopupParent"
        anchors.fill: parent
    }
    Binding { target: dialogManager; property: "dialogOwner"; value: applicationPopupParent }

    DravikNotifyDialog { id: notifyDialog; objectName: "notifyDialog" }

    MessageDlg {
        id: airplaneModeDialog
        objectName: "airplaneModeDialog"
        title: qsTr("No internet connection")
        description: qsTr("Check your connection to continue.")
        buttons: [qsTr("OK")]

        property bool pendingBackNavigation: false

        onButtonClicked: buttonIndex => {
            if (buttonIndex !== 0)
                return
            pendingBackNavigation = true
            popBackFromOfflineDialog()
        }

        function updaterWorksOnDevice() {
            const working = [BundleUpdateController.ConnectingToRing, BundleUpdateController.UpdateInProgress,
                             BundleUpdateController.ConfirmingUpdate, BundleUpdateController.BootloaderUpdateInProgress]
            return working.indexOf(bundleUpdateController.flowState) >= 0
                    || working.indexOf(bundleUpdateController.secureElementFlowState) >= 0
        }

        // Leaves the page that needed the network, once the stack is at rest.
        function popBackFromOfflineDialog() {
            if (applicationStackView.busy) {
                pendingBackNavigation = true
                return
            }
            pendingBackNavigation = false
            // An updater at work on the device needs no network: closing the
            // flow then would stop the update half way, so it stays.
            if (updaterWorksOnDevice())
                return
            if (bundleUpdateController.flowState !== 0) {
                main.doCloseOtaFlow()
                return
            }
            if (bundleUpdateController.secureElementFlowState !== 0) {
                // As the flow's own ways out do: the run ends with the flow,
                // so nothing keeps searching (or keeps the computer awake).
                bundleUpdateController.finishFirmwareUpdateCheck()
                main.doCloseSecureElementUpdateFlow()
                return
            }
            const page = applicationStackView.currentItem
            // Flows that only talk to the device (factory reset, shipping
            // mode) have nothing to lose offline: they stay open.
            if (page && page.needsNetwork === false)
                return
            if (page && typeof page.closeFlow === "function") {
                page.closeFlow()
                return
            }
            if (applicationStackView.depth > 1) {
                applicationStackView.pop(QQC.StackView.PopTransition)
                return
            }
            if (app.isPaired)
                JS.doEnterHomeScreenWithTransition(QQC.StackView.PopTransition)
            else
                applicationStackView.replace(splashPage, {}, QQC.StackView.PushTransition)
        }
    }

    Connections {
        target: main.connectivity
        function onNetworkRequestBlockedByOfflineMode() {
            if (!airplaneModeDialog.visible)
                airplaneModeDialog.open()
        }
        function onOfflineModeChanged(newOfflineMode) {
            if (!newOfflineMode && airplaneModeDialog.visible)
                airplaneModeDialog.close()
        }
        function onNetworkAvailableChanged(newNetworkAvailable) {
            if (newNetworkAvailable && !main.connectivity.offlineMode && airplaneModeDialog.visible)
                airplaneModeDialog.close()
        }
    }

    Connections {
        target: status
        function onDisplayNotification(title, text) { notifyDialog.displayNotification(title, text) }
    }

    Connections {
        target: vaxonAppImpl
        function onNavigateBackTriggered() {
            console.debug("Mouse back button pressed")
            main.goBackOnCurrentPage()
        }
    }

    StatusBar { id: statusBar }

    MiniNotifier { id: miniLoginNotifier; objectName: "miniLoginNotifier"; parent: QQC.Overlay.overlay }

    AppRegistrationUi {}

    LoginPopup { id: loginPopup }

    MiniNotifier {
        id: quitMiniNotifier
        objectName: "quitMiniNotifier"
        parent: QQC.Overlay.overlay
        text: qsTr("Press Back again to quit")

        readonly property alias timer: quitTimer

        Timer {
            id: quitTimer
            objectName: "quitTimer"
            interval: 2000
        }

        function openOrQuit() {
            if (quitTimer.running) {
                main.quitApplication()
                return
            }
            openView()
            quitTimer.start()
        }
    }
}
