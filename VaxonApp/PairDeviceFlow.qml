import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as Style
import VaxonControls
import brain
import com.pendravale.dravik

// The set-up and pairing of a ring or an Orvalet stick. The flow keeps no
// state of its own: it shows the page of the pairing controller's current
// screen, turns each page signal into one controller call, and shows the
// controller's error dialogs. Back inside the flow is a controller slot that
// chooses the pop transition, never a pop of the inner stack.
//
// The main window's names (applicationStackView, splashPage, main,
// ziveZarududEdidezIziv) are reached from the context the flow is created in.
Style.Page {
    id: flow
    objectName: "pairDeviceFlow"

    signal pairingFlowComplete()

    readonly property alias stackView: stackView
    readonly property alias errorDialog: pairErrorMessage
    readonly property alias popsDialog: popsApiFailureMessage

    function goBack() {
        if (stackView.busy)
            return
        const page = stackView.currentItem
        if (page && typeof page.goBack === "function")
            page.goBack()
    }

    function screenIdToObject(newScreenId) {
        switch (newScreenId) {
        case RingPairController.BluetoothAccessScreen: return bluetoothAccessScreen
        case RingPairController.RingTypeSelectionScreen: return ringTypeSelectionScreen
        case RingPairController.PathSelectionScreen: return pathSelectionScreen
        case RingPairController.FindingYourPinScreen: return findingYourPin
        case RingPairController.PathSelectionIntroScreen: return pathSelectionIntro
        case RingPairController.BluetoothOffScreen: return bluetoothOffErrorScreen
        case RingPairController.PlaceRingOnChargerScreen: return placeRingOnChargerNewScreen
        case RingPairController.PairingYourRingScreen: return pairingYourRing
        case RingPairController.DeviceSelectionScreenXJ3: return deviceDialogXj3
        case RingPairController.ConnectingRingScreenXJ3: return connectingRingScreenXJ3
        case RingPairController.ConnectedIntroScreen: return ringConnectedScreen
        case RingPairController.OtaScreen: return otaForSetupScreen
        case RingPairController.ColorCodeScreen: return colorPatternScreen
        case RingPairController.RingVerificationCompleteScreen: return ringVerificationComplete
        case RingPairController.SelectFingerScreen: return fingerprintScanSelector
        case RingPairController.PutYourRingOnFts: return putYourRingOnFts
        case RingPairController.FpScanScreen: return fpScanScreen
        case RingPairController.SecureElementCommitScreen: return storingToSecureElement
        case RingPairController.SecureElementCommitCompleteScreen: return fingerprintSavedPage
        case RingPairController.AuthRingScreenXJ3: return authDireZodiXJ3
        case RingPairController.RingVerificationCompleteExistingScreen: return ringVerificationCompleteExisting
        case RingPairController.RingLookupTimeout: return deviceLookupTimeout
        case RingPairController.ConnectionFailureScreen: return connectionErrorPage
        case RingPairController.NotificationPermissionScreen: return notificationPermissionForSetupPage
        default: return dummyPage
        }
    }

    function transitionIdToStackView(transitionId) {
        switch (transitionId) {
        case TransitionId.SlideLeft: return QQC.StackView.PushTransition
        case TransitionId.SlideRight: return QQC.StackView.PopTransition
        default: return QQC.StackView.Immediate
        }
    }

    function connectionBottomErrorReason(errorDetail) {
        const colour = Style.VaxonStyleDefs.neutralWhiteT85
        const code = errorDetail ? errorDetail.errorCode : -1
        if (code === VaxonErrorCodes.PairingError) {
            return qsTr("<font color=\"%1\">\n"
                        + "    Could not pair with device. Please make sure you\n"
                        + "    entered correct PIN. If problem persists, make\n"
                        + "    sure device was unpaired in system Bluetooth Preferences.\n"
                        + "    </font>").arg(colour)
        }
        if (code === VaxonErrorCodes.StaleBond) {
            return qsTr("<font color=\"%1\">\n"
                        + "    Please unpair the device from system Bluetooth Preferences\n"
                        + "    and try again.\n"
                        + "    </font>").arg(colour)
        }
        return qsTr("Make sure:<font color=\"%1\"><ul>\n"
                    + "    <li>your device is charged and near your mobile</li>\n"
                    + "    <li>you turned on Bluetooth on your mobile</li>\n"
                    + "    <li>power saving mode is not enabled on your mobile</li></ul></font>").arg(colour)
    }

    // The main window's stack replaces the whole flow with the splash page.
    function leaveToSplash() {
        applicationStackView.replace(splashPage, { "displaySplash": false }, QQC.StackView.PopTransition)
    }

    function closeOpenDialog() {
        if (typeof dialogManager !== "undefined" && dialogManager)
            dialogManager.closeCurrentDialog()
    }

    Component.onCompleted: ringPairController.beginFlow()
    Component.onDestruction: ringPairController.terminateFlow()

    Connections {
        target: ringPairController
        function onScreenIdChanged(newScreenId, transitionId) {
            stackView.replace(flow.screenIdToObject(newScreenId), {}, flow.transitionIdToStackView(transitionId))
        }
        function onPairingComplete() { flow.pairingFlowComplete() }
        function onShowErrorDialog(title, message, type) {
            flow.closeOpenDialog()
            pairErrorMessage.title = title
            pairErrorMessage.description = message
            // Decided by the controller's own text: other failures carry the
            // same error code.
            pairErrorMessage.deviceAlreadyPaired =
                    title === qsTranslate("RingPairController", "Device already paired")
            pairErrorMessage.buttons = pairErrorMessage.deviceAlreadyPaired
                    ? [qsTr("OK")] : [qsTr("Try again"), qsTr("Cancel")]
            pairErrorMessage.open()
        }
        function onShowPopsFailureDialog(title, message) {
            flow.closeOpenDialog()
            popsApiFailureMessage.title = title
            popsApiFailureMessage.description = message
            popsApiFailureMessage.open()
        }
    }

    Style.StackView {
        id: stackView
        objectName: "flowStack"
        anchors.fill: parent
    }

    // Title and detail may carry a device's or a server's text: plain text.
    MessageDlg {
        id: pairErrorMessage
        objectName: "pairErrorMessage"
        property bool deviceAlreadyPaired: false
        textFormat: Text.PlainText
        buttons: [qsTr("Try again"), qsTr("Cancel")]
        onButtonClicked: function (buttonIndex) {
            if (deviceAlreadyPaired || buttonIndex !== 0)
                ringPairController.cancelPairing()
            else
                ringPairController.retryPairing()
        }
    }

    MessageDlg {
        id: popsApiFailureMessage
        objectName: "popsApiFailureMessage"
        textFormat: Text.PlainText
        buttons: [qsTr("OK")]
        onButtonClicked: {
            ringPairController.acknowledgePopsFailure()
        }
    }

    Component {
        id: dummyPage
        Item { objectName: "emptyFlowPage" }
    }

    Component {
        id: bluetoothAccessScreen
        BluetoothAccessScreen {
            background: Item {}
            onBluetoothAbort: flow.leaveToSplash()
            onBluetoothGoodToGo: ringPairController.bluetoothApproved()
        }
    }

    Component {
        id: ringTypeSelectionScreen
        RingTypeSelectionPage {
            background: Item {}
            onRingTypeSelected: ringPairController.ringXjSelected()
            onGoBackClicked: applicationStackView.pop()
        }
    }

    Component {
        id: pathSelectionScreen
        PathSelectionPage {
            background: Item {}
            onNewRingChosen: ringPairController.newRingSetup()
            onExistingRingChosen: ringPairController.existingRingSetup()
            onBack: ringPairController.ringTypeSelectionBack()
        }
    }

    Component {
        id: findingYourPin
        FindingYourPin {
            background: Item {}
            onGoBackClicked: ringPairController.findingYourPinBack()
            onGotItClicked: ringPairController.findingYourPinNext()
        }
    }

    Component {
        id: pathSelectionIntro
        PathSelectionIntro {
            background: Item {}
            onBackClicked: ringPairController.pathSelectionIntroCancel()
            onNextClicked: ringPairController.pairNewRingIntroNext()
            onRightLightLegendRequested: applicationStackView.push(ziveZarududEdidezIziv)
        }
    }

    Component {
        id: bluetoothOffErrorScreen
        BluetoothAccessScreen {
            objectName: "bluetoothOffScreen"
            background: Item {}
            bluetoothOffTitle: qsTr("Oops, it looks like Bluetooth is off")
            bluetoothOffDescription: qsTr("To continue and connect to your device, please turn Bluetooth on in your phone Settings.")
            bluetoothOffButton: qsTr("Enable Bluetooth")
            bluetoothOffIcon: Qt.resolvedUrl("resources/app/Type-Bluetooth-Inactive.png")
            closeAppButtonVisible: true
            onBluetoothAbort: flow.leaveToSplash()
            onBluetoothGoodToGo: ringPairController.bluetoothPowerOk()
        }
    }

    Component {
        id: placeRingOnChargerNewScreen
        PlaceRingOnCharger {
            onBackClicked: ringPairController.placeRingOnChargerCancel()
            onDoneClicked: ringPairController.placeRingOnChargerNext()
        }
    }

    Component {
        id: pairingYourRing
        PairingYourRing {
            background: Item {}
            onGoBackClicked: ringPairController.connectToPowerCancel()
            onGotItClicked: ringPairController.connectToPowerNext()
            onOpenSettingsClicked: Qt.callLater(function () { bluetoothStateManager.openPairingSettingsDialog() })
        }
    }

    Component {
        id: deviceDialogXj3
        Style.Page {
            objectName: "deviceSelectionPage"
            background: Item {}
            QQC.StackView.onActivated: {
                console.info("Trigger connect for pairing")
                ringPairController.connectForPairing()
            }
            DeviceConnectPage {
                anchors.fill: parent
                connectorReference: ringPairController.pairingConnector
                topHint: ringPairController.pairNewRing
                         ? "" : qsTr("While your device is pulsing blue, tap the fingerprint sensor twice")
                extraFooter: Component {
                    Style.CheckBox {
                        objectName: "skipUpdateBox"
                        text: qsTr("Skip update")
                        textColor: "#d9d9d9"
                        visible: !EXTERNAL_RELEASE
                        checked: ringPairController.skipFwUpdate
                        onCheckedChanged: {
                            if (ringPairController.skipFwUpdate !== checked)
                                ringPairController.skipFwUpdate = checked
                        }
                    }
                }
                onCancelClicked: ringPairController.cancelConnectingScreen()
                onBackClicked: ringPairController.cancelConnectingScreen()
                onCloseClicked: ringPairController.cancelConnectingScreen()
                onDeviceItemChosen: function (name) {
                    console.info("Device chosen " + name)
                    ringPairController.discoveryDialogItemChosen(name)
                }
            }
        }
    }

    Component {
        id: connectingRingScreenXJ3
        ConnectingRingXJ3Screen {
            background: Item {}
            loaderStatus: ringPairController.connectionStatusString
            connectorHint: ringPairController.pairingConnector ? ringPairController.pairingConnector.connectorHint : ""
            connectorExtraHint: ringPairController.pairingConnector ? ringPairController.pairingConnector.extraHint : ""
            pairingNewRing: ringPairController.pairNewRing
            onBackClicked: ringPairController.cancelConnectingScreen()
            QQC.StackView.onActivated: ringPairController.connectForPairingXJ3()
        }
    }

    Component {
        id: ringConnectedScreen
        RingConnectionStatusPage {
            objectName: "ringConnectedScreen"
            background: Item {}
            buttonTitle: qsTr("Next")
            bottomColor: Style.VaxonStyleDefs.neutralWhite
            topColor: "#d9d9d9"
            buttonIsEnabled: !ringPairController.beginSetupAlreadyClicked
            onButtonClicked: ringPairController.beginRingSetupClicked()
            Component.onCompleted: {
                topReason = ""
                bottomReason = ""
                mainTitleAlignment = Text.AlignHCenter
            }
            BusyIndicator {
                objectName: "busyIndicator"
                anchors.centerIn: parent
                visible: ringPairController.packetInProgress
                running: visible
            }
        }
    }

    Component {
        id: otaForSetupScreen
        OtaPage {
            id: otaPage
            background: Item {}
            property int localUpdateState: ringPairController.otaUpdater ? ringPairController.otaUpdater.updateState : 0
            function updaterStateToState(updaterState) {
                console.info("Updater state changed to " + updaterState)
                switch (updaterState) {
                case FirmwareUpdaterInterface.Nothing: return "TimeToUpdate"
                case FirmwareUpdaterInterface.WaitingForRing: return "SearchingForRing"
                case FirmwareUpdaterInterface.Connecting: return "ConnectingToRing"
                case FirmwareUpdaterInterface.Uploading: return "UpdateInProgress"
                case FirmwareUpdaterInterface.Confirming: return "ConfirmingUpdate"
                case FirmwareUpdaterInterface.Success: return "UpdateSuccess"
                case FirmwareUpdaterInterface.Failure: return "UpdateFailed"
                default: return ""
                }
            }
            // The update page has no back of its own.
            function goBack() {}
            updateVersion: ringPairController.updateVersion
            stateDescription: ringPairController.updateStatusString
            userHint: ringPairController.firmwareUpdateHint
            startUpdateButtonEnabled: !ringPairController.packetInProgress
            lastError: ringPairController.lastError
            state: updaterStateToState(localUpdateState)
            updateProgress: ringPairController.otaUpdater
                            ? Math.floor(100.0 * ringPairController.otaUpdater.updateProgress) : 0
            onStartUpdateClicked: ringPairController.startUpdateClicked()
            onSkipUpdateClicked: ringPairController.retryPairing()
            onSupportClicked: main.launchUnpairedSupportPage()
            BusyIndicator {
                anchors.centerIn: parent
                visible: ringPairController.packetInProgress
                running: visible
            }
        }
    }

    Component {
        id: colorPatternScreen
        PatternScreen {
            id: patternPage
            background: Item {}
            onNextClicked: function (patternIndex, isFinal) {
                ringPairController.nextPatternClicked(patternIndex, isFinal)
            }
            onTimedOut: ringPairController.patternSelectionTimeout()
            Connections {
                target: ringPairController
                function onNextPatternReady() {
                    console.info("Next pattern ready")
                    patternPage.selectionEnabled = true
                }
            }
        }
    }

    Component {
        id: ringVerificationComplete
        RingVerificationCompleteFTS {
            onButtonClicked: ringPairController.enterPutYourRingOnFts(false)
        }
    }

    Component {
        id: putYourRingOnFts
        PutOnYourRingFTS {
            onButtonClicked: ringPairController.enterFingerSelection()
        }
    }

    Component {
        id: fingerprintScanSelector
        FingerprintScanSelector {
            background: Item {}
            onChoiceComplete: function (hand, finger) {
                ringPairController.fingerAndHandSelected(hand + 1, finger + 1)
            }
            onGoBackClicked: {
                console.info("FingerprintScanSelector back button clicked, selectedXj = " + ringPairController.selectedXj)
                if (ringPairController.selectedXj !== 4) {
                    console.info("Vaxon Ring detected, going back to Put On Your Ring")
                    ringPairController.enterPutYourRingOnFts(true)
                } else {
                    // The stick has no put-on step: back shows the
                    // verification-complete page, whose button returns here.
                    console.info("Orvalet detected, going back to verification complete")
                    ringPairController.returnToVerificationComplete()
                }
            }
        }
    }

    Component {
        id: fpScanScreen
        FingerprintScanPage {
            id: scanPage
            background: Item {}
            readonly property alias commitTimer: commitTimer
            currentProgress: ringPairController.fingerprintScanProgress
            fingerScanProgress: ringPairController.fingerprintScanBarProgress
            // The device being set up, which is not the primary one for a second device.
            Component.onCompleted: scannedFingerName = ringPairController.pairingTargetFingerName()
            QQC.StackView.onActivated: ringPairController.startFpScanExecute()
            Timer {
                id: commitTimer
                objectName: "commitTimer"
                interval: 500
                repeat: false
                onTriggered: {
                    stop()
                    ringPairController.startSecureElementCommit()
                }
            }
            Connections {
                target: ringPairController
                function onFingerScanNext() {
                    console.info("Finger scan OK")
                    scanPage.handleNextFinger()
                }
                function onFingerScanFailed() {
                    console.info("Finger scan failed")
                    scanPage.handleFailedFinger()
                }
                function onLastFingerprintScanned() {
                    console.info("Last finger scanned")
                    commitTimer.start()
                }
            }
        }
    }

    Component {
        id: storingToSecureElement
        StoringToSecureElement {
            id: storingPage
            background: Item {}
            Connections {
                target: ringPairController
                function onSecureElementCommitComplete() { storingPage.commitComplete() }
            }
        }
    }

    Component {
        id: fingerprintSavedPage
        RingConnectionStatusPage {
            objectName: "fingerprintSavedPage"
            background: Item {}
            topReason: ""
            buttonClickableOnce: true
            mainTitle: qsTr("Fingerprint saved!")
            mainTitleAlignment: Text.AlignHCenter
            middleIcon: Qt.resolvedUrl("resources/app/Type-Success.png")
            bottomReason: qsTr("<font color=\"%1\">Your fingerprint is now securely stored within the device.</font><br/><br/>You can now pair your device with the phone.")
                          .arg(Style.VaxonStyleDefs.neutralWhiteT85)
            bottomAlignment: Text.AlignHCenter
            buttonTitle: qsTr("Pair my device")
            onButtonClicked: ringPairController.pairMyRing()
        }
    }

    Component {
        id: authDireZodiXJ3
        RingAuthPage {
            background: Item {}
            onBackClicked: {
                console.info("Cancel device auth XJ3 page")
                ringPairController.goBackToFlowSelection()
            }
            onNextClicked: {
                console.info("Approved device auth XJ3 page")
                ringPairController.startRingPairingXJ3()
            }
        }
    }

    Component {
        id: ringVerificationCompleteExisting
        RingConnectionStatusPage {
            objectName: "ringVerificationCompleteExisting"
            background: Item {}
            topReason: ""
            buttonClickableOnce: true
            mainTitle: qsTr("Device verification complete!")
            mainTitleAlignment: Text.AlignHCenter
            middleIcon: Qt.resolvedUrl("resources/app/Type-Success.png")
            bottomReason: qsTr("You have succesfully verified your Device connection!<br/><br/><b>You can now pair your device with the phone.</b>")
            bottomAlignment: Text.AlignHCenter
            buttonTitle: qsTr("Pair my device")
            onButtonClicked: ringPairController.pairMyRing()
        }
    }

    Component {
        id: deviceLookupTimeout
        RingConnectionStatusPage {
            objectName: "deviceLookupTimeout"
            background: Item {}
            topReason: ""
            buttonClickableOnce: true
            mainTitle: qsTr("We couldn't locate any device")
            mainTitleAlignment: Text.AlignHCenter
            middleIcon: Qt.resolvedUrl("resources/app/Type-Bluetooth-Inactive.png")
            bottomReason: Style.HtmlWrapper.wrapText(qsTr("Make sure:<ul>\n"
                    + "    <li>your device is plugged to power source and near your mobile</li>\n"
                    + "    <li>you turned on Bluetooth on your mobile</li>\n"
                    + "    <li>power saving mode is not enabled on your mobile</li></ul>"))
            bottomColor: Style.VaxonStyleDefs.neutralWhiteT85
            bottomAlignment: Text.AlignLeft
            buttonTitle: qsTr("Try again")
            onButtonClicked: ringPairController.placeRingOnChargerNext()
        }
    }

    Component {
        id: connectionErrorPage
        RingConnectionStatusPage {
            objectName: "connectionErrorPage"
            background: Item {}
            topReason: ""
            buttonClickableOnce: true
            mainTitle: qsTr("We couldn't connect with your device")
            mainTitleAlignment: Text.AlignHCenter
            middleIcon: Qt.resolvedUrl("resources/app/Type-Fail.png")
            bottomReason: Style.HtmlWrapper.wrapText(flow.connectionBottomErrorReason(ringPairController.lastError))
            bottomColor: Style.VaxonStyleDefs.neutralWhite
            bottomAlignment: Text.AlignLeft
            buttonTitle: qsTr("Try again")
            onButtonClicked: ringPairController.retryPairing()
        }
    }

    Component {
        id: notificationPermissionForSetupPage
        NotificationPermissionPage {
            background: Item {}
            onPermissionButtonClicked: {
                console.info("Notification permission clicked")
                Qt.callLater(function () { sysNotificationManager.requestNotificationPermission() })
            }
            Connections {
                target: sysNotificationManager
                function onNotificationPermissionRequested(allowed) {
                    Qt.callLater(function () {
                        console.info("Notification permission requested notify")
                        ringPairController.notificationScreenConfirmed()
                    })
                }
            }
        }
    }
}
