import QtQuick
import QtQuick.Controls
import QtTest
import brain
import com.pendravale.dravik
import VaxonApp

// The pairing flow's router on a recording stand-in of the pairing
// controller: screen ids to pages, transitions to stack operations, each page
// signal to one controller call, the error dialogs and the result pages. The
// ids below stand in for the main window's names the flow reaches.
TestCase {
    id: testCase
    name: "PairingRouter"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true

    // Frees the pictures drawn here while the window still exists.
    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }
    width: 400
    height: 800

    StackView {
        id: applicationStackView
        anchors.fill: parent
    }

    Component {
        id: splashPage
        Item {
            objectName: "splashScreen"
            property bool displaySplash: true
        }
    }
    Component {
        id: ziveZarududEdidezIziv
        Item { objectName: "lightLegend" }
    }
    Component {
        id: bottomPage
        Item { objectName: "below" }
    }
    Component {
        id: flowComponent
        PairDeviceFlow {}
    }

    QtObject {
        id: main
        property int supportCalls: 0
        function launchUnpairedSupportPage() { supportCalls += 1 }
    }

    // The desktop notification back end answers a request one turn later.
    QtObject {
        id: sysNotificationManager
        property int requests: 0
        property bool answer: true
        signal notificationPermissionRequested(bool allowed)
        function requestNotificationPermission() {
            requests += 1
            Qt.callLater(function () { sysNotificationManager.notificationPermissionRequested(answer) })
        }
    }

    QtObject {
        id: ringPairController
        property var calls: []
        property int selectedXj: 0
        property bool pairNewRing: true
        property bool skipFwUpdate: false
        property var lastError: ({ errorCode: 0 })
        property string connectionStatusString: ""
        property QtObject pairingConnector: null
        property QtObject otaUpdater: null
        property bool packetInProgress: false
        property bool beginSetupAlreadyClicked: false
        property int fingerprintScanProgress: 0
        property real fingerprintScanBarProgress: 0
        property string updateVersion: ""
        property string updateStatusString: ""
        property string firmwareUpdateHint: ""

        signal screenIdChanged(int newScreenId, int transitionId)
        signal pairingComplete()
        signal showErrorDialog(string title, string message, int type)
        signal showPopsFailureDialog(string title, string message)
        signal nextPatternReady()
        signal fingerScanNext()
        signal fingerScanFailed()
        signal lastFingerprintScanned()
        signal secureElementCommitComplete()

        function record(call) { calls = calls.concat([call]) }
        function beginFlow() { record("beginFlow") }
        function terminateFlow() { record("terminateFlow") }
        function cancelPairing() { record("cancelPairing") }
        function bluetoothApproved() { record("bluetoothApproved") }
        function notificationScreenConfirmed() { record("notificationScreenConfirmed") }
        function ringXjSelected() { record("ringXjSelected") }
        function pairNewRingIntroNext() { record("pairNewRingIntroNext") }
        function pathSelectionIntroCancel() { record("pathSelectionIntroCancel") }
        function ringTypeSelectionBack() { record("ringTypeSelectionBack") }
        function newRingSetup() { record("newRingSetup") }
        function existingRingSetup() { record("existingRingSetup") }
        function findingYourPinNext() { record("findingYourPinNext") }
        function findingYourPinBack() { record("findingYourPinBack") }
        function goBackToFlowSelection() { record("goBackToFlowSelection") }
        function placeRingOnChargerCancel() { record("placeRingOnChargerCancel") }
        function placeRingOnChargerNext() { record("placeRingOnChargerNext") }
        function connectToPowerNext() { record("connectToPowerNext") }
        function connectToPowerCancel() { record("connectToPowerCancel") }
        function bluetoothPowerOk() { record("bluetoothPowerOk") }
        function startRingPairingXJ3() { record("startRingPairingXJ3") }
        function cancelConnectingScreen() { record("cancelConnectingScreen") }
        function connectForPairing() { record("connectForPairing") }
        function connectForPairingXJ3() { record("connectForPairingXJ3") }
        function discoveryDialogItemChosen(name) { record("discoveryDialogItemChosen " + name) }
        function retryPairing() { record("retryPairing") }
        function acknowledgePopsFailure() { record("acknowledgePopsFailure") }
        function startUpdateClicked() { record("startUpdateClicked") }
        function beginRingSetupClicked() { record("beginRingSetupClicked") }
        function nextPatternClicked(index, isFinal) { record("nextPatternClicked " + index + " " + isFinal) }
        function patternSelectionTimeout() { record("patternSelectionTimeout") }
        function enterPutYourRingOnFts(wentBack) { record("enterPutYourRingOnFts " + wentBack) }
        function enterFingerSelection() { record("enterFingerSelection") }
        function returnToVerificationComplete() { record("returnToVerificationComplete") }
        function fingerAndHandSelected(hand, finger) { record("fingerAndHandSelected " + hand + " " + finger) }
        function startFpScanExecute() { record("startFpScanExecute") }
        // The finger of the device being set up, read once by the scan page.
        function pairingTargetFingerName() { return "right hand thumb finger" }
        function startSecureElementCommit() { record("startSecureElementCommit") }
        function pairMyRing() { record("pairMyRing") }
    }

    property var flow: null

    function init() {
        ringPairController.calls = []
        ringPairController.selectedXj = 0
        ringPairController.pairNewRing = true
        ringPairController.lastError = { errorCode: 0 }
        sysNotificationManager.requests = 0
        main.supportCalls = 0
        pageTranslations.setLanguage("")
        applicationStackView.clear(StackView.Immediate)
        applicationStackView.push(bottomPage, {}, StackView.Immediate)
        flow = applicationStackView.push(flowComponent, {}, StackView.Immediate)
        verify(flow)
        compare(ringPairController.calls, ["beginFlow"])
        ringPairController.calls = []
    }

    function cleanup() {
        if (flow) {
            flow.errorDialog.close()
            flow.popsDialog.close()
        }
        applicationStackView.clear(StackView.Immediate)
        flow = null
        pageTranslations.setLanguage("")
    }

    function show(screenId, transition) {
        ringPairController.screenIdChanged(screenId, transition === undefined ? 0 : transition)
        tryVerify(() => !flow.stackView.busy, 3000, "transition ends")
        return flow.stackView.currentItem
    }

    function callsAfter(action) {
        ringPairController.calls = []
        action()
        wait(0)
        wait(0)
        return ringPairController.calls
    }

    // ---- screen ids, transitions ----

    function test_screenIdsGivePages_data() {
        return [
            { tag: "0 none", id: 0, page: "emptyFlowPage" },
            { tag: "1 Bluetooth access", id: 1, page: "bluetoothAccessScreen" },
            { tag: "2 device type", id: 2, page: "ringTypeSelectionPage" },
            { tag: "3 path selection", id: 3, page: "pathSelectionPage" },
            { tag: "4 finding the PIN", id: 4, page: "findingYourPin" },
            { tag: "5 symbols", id: 5, page: "pathSelectionIntro" },
            { tag: "6 Bluetooth off", id: 6, page: "bluetoothOffScreen" },
            { tag: "7 charger", id: 7, page: "placeRingOnCharger" },
            { tag: "8 pairing instructions", id: 8, page: "pairingYourRing" },
            { tag: "9 device selection", id: 9, page: "deviceSelectionPage" },
            { tag: "10 connecting", id: 10, page: "connectingRingXJ3Screen" },
            { tag: "11 connected", id: 11, page: "ringConnectedScreen" },
            { tag: "12 update", id: 12, page: "otaPage" },
            { tag: "13 light pattern", id: 13, page: "patternScreen" },
            { tag: "14 verification complete", id: 14, page: "ringVerificationCompleteFTS" },
            { tag: "15 finger selection", id: 15, page: "fingerprintScanSelector" },
            { tag: "16 put on", id: 16, page: "putOnYourRingFTS" },
            { tag: "17 fingerprint scan", id: 17, page: "fingerprintScanPage" },
            { tag: "18 storing", id: 18, page: "storingToSecureElement" },
            { tag: "19 fingerprint saved", id: 19, page: "fingerprintSavedPage" },
            { tag: "20 authentication", id: 20, page: "ringAuthPage" },
            { tag: "21 existing verified", id: 21, page: "ringVerificationCompleteExisting" },
            { tag: "22 lookup time-out", id: 22, page: "deviceLookupTimeout" },
            { tag: "23 connection failure", id: 23, page: "connectionErrorPage" },
            { tag: "24 notifications", id: 24, page: "notificationPermissionPage" },
            { tag: "25 Orvalet charging", id: 25, page: "emptyFlowPage" },
            { tag: "99 unknown", id: 99, page: "emptyFlowPage" },
        ]
    }

    function test_screenIdsGivePages(data) {
        // From another page, so that every id replaces something.
        show(data.id === 2 ? 3 : 2)
        const page = show(data.id)
        compare(page.objectName, data.page)
        // One page at a time: the inner stack never grows.
        compare(flow.stackView.depth, 1)
    }

    function test_transitions_data() {
        return [
            { tag: "none", transition: TransitionId.NoTransition, operation: StackView.Immediate },
            { tag: "slide left", transition: TransitionId.SlideLeft, operation: StackView.PushTransition },
            { tag: "slide right", transition: TransitionId.SlideRight, operation: StackView.PopTransition },
            { tag: "fade in", transition: TransitionId.FadeIn, operation: StackView.Immediate },
        ]
    }

    function test_transitions(data) {
        compare(flow.transitionIdToStackView(data.transition), data.operation)
        show(2)
        ringPairController.screenIdChanged(3, data.transition)
        compare(flow.stackView.busy, data.operation !== StackView.Immediate)
        tryVerify(() => !flow.stackView.busy)
        compare(flow.stackView.currentItem.objectName, "pathSelectionPage")
    }

    function test_backDuringTransitionDoesNothing() {
        show(3)
        ringPairController.screenIdChanged(4, TransitionId.SlideLeft)
        verify(flow.stackView.busy)
        compare(callsAfter(() => flow.goBack()), [])
        tryVerify(() => !flow.stackView.busy)
        compare(callsAfter(() => flow.goBack()), ["findingYourPinBack"])
    }

    function test_backDoesNothingOnPagesWithoutBack_data() {
        return [ { tag: "device selection", id: 9 }, { tag: "notifications", id: 24 }, { tag: "update", id: 12 } ]
    }

    function test_backDoesNothingOnPagesWithoutBack(data) {
        show(data.id)
        const page = flow.stackView.currentItem
        compare(callsAfter(() => flow.goBack()), [])
        compare(flow.stackView.currentItem, page)
    }

    // ---- page signals ----

    // Each row: the screen, what the user does on its page, the calls that follow.
    function test_pageSignalsCallOneSlot_data() {
        return [
            { tag: "access ok", id: 1, act: p => p.bluetoothGoodToGo(), calls: ["bluetoothApproved"] },
            { tag: "type continue", id: 2, act: p => p.ringTypeSelected(), calls: ["ringXjSelected"] },
            { tag: "path new", id: 3, act: p => p.newRingChosen(), calls: ["newRingSetup"] },
            { tag: "path existing", id: 3, act: p => p.existingRingChosen(), calls: ["existingRingSetup"] },
            { tag: "path back", id: 3, act: p => p.back(), calls: ["ringTypeSelectionBack"] },
            { tag: "PIN back", id: 4, act: p => p.goBackClicked(), calls: ["findingYourPinBack"] },
            { tag: "PIN got it", id: 4, act: p => p.gotItClicked(), calls: ["findingYourPinNext"] },
            { tag: "symbols back", id: 5, act: p => p.backClicked(), calls: ["pathSelectionIntroCancel"] },
            { tag: "symbols next", id: 5, act: p => p.nextClicked(), calls: ["pairNewRingIntroNext"] },
            { tag: "off ok", id: 6, act: p => p.bluetoothGoodToGo(), calls: ["bluetoothPowerOk"] },
            { tag: "charger back", id: 7, act: p => p.backClicked(), calls: ["placeRingOnChargerCancel"] },
            { tag: "charger done", id: 7, act: p => p.doneClicked(), calls: ["placeRingOnChargerNext"] },
            { tag: "instructions back", id: 8, act: p => p.goBackClicked(), calls: ["connectToPowerCancel"] },
            { tag: "instructions paired", id: 8, act: p => p.gotItClicked(), calls: ["connectToPowerNext"] },
            { tag: "list cancel", id: 9, act: p => findChild(p, "deviceConnectPage").cancelClicked(), calls: ["cancelConnectingScreen"] },
            { tag: "list back", id: 9, act: p => findChild(p, "deviceConnectPage").backClicked(), calls: ["cancelConnectingScreen"] },
            { tag: "list close", id: 9, act: p => findChild(p, "deviceConnectPage").closeClicked(), calls: ["cancelConnectingScreen"] },
            { tag: "list chosen", id: 9, act: p => findChild(p, "deviceConnectPage").deviceItemChosen("XJ3-0001"), calls: ["discoveryDialogItemChosen XJ3-0001"] },
            { tag: "connecting back", id: 10, act: p => p.backClicked(), calls: ["cancelConnectingScreen"] },
            { tag: "connected next", id: 11, act: p => p.buttonClicked(), calls: ["beginRingSetupClicked"] },
            { tag: "update start", id: 12, act: p => p.startUpdateClicked(), calls: ["startUpdateClicked"] },
            { tag: "update skip", id: 12, act: p => p.skipUpdateClicked(), calls: ["retryPairing"] },
            { tag: "pattern next", id: 13, act: p => p.nextClicked(2, true), calls: ["nextPatternClicked 2 true"] },
            { tag: "pattern time-out", id: 13, act: p => p.timedOut(), calls: ["patternSelectionTimeout"] },
            { tag: "verified", id: 14, act: p => p.buttonClicked(), calls: ["enterPutYourRingOnFts false"] },
            { tag: "finger chosen", id: 15, act: p => p.choiceComplete(0, 1), calls: ["fingerAndHandSelected 1 2"] },
            { tag: "put on", id: 16, act: p => p.buttonClicked(), calls: ["enterFingerSelection"] },
            { tag: "saved", id: 19, act: p => p.buttonClicked(), calls: ["pairMyRing"] },
            { tag: "auth back", id: 20, act: p => p.backClicked(), calls: ["goBackToFlowSelection"] },
            { tag: "auth next", id: 20, act: p => p.nextClicked(), calls: ["startRingPairingXJ3"] },
            { tag: "existing verified", id: 21, act: p => p.buttonClicked(), calls: ["pairMyRing"] },
            { tag: "lookup retry", id: 22, act: p => p.buttonClicked(), calls: ["placeRingOnChargerNext"] },
            { tag: "failure retry", id: 23, act: p => p.buttonClicked(), calls: ["retryPairing"] },
        ]
    }

    function test_pageSignalsCallOneSlot(data) {
        const page = show(data.id)
        compare(callsAfter(() => data.act(page)), data.calls)
    }

    // The pages that start work when they are fully shown.
    function test_activationStartsWork_data() {
        return [
            { tag: "device selection", id: 9, calls: ["connectForPairing"] },
            { tag: "connecting", id: 10, calls: ["connectForPairingXJ3"] },
            { tag: "fingerprint scan", id: 17, calls: ["startFpScanExecute"] },
        ]
    }

    function test_activationStartsWork(data) {
        show(2)
        ringPairController.calls = []
        ringPairController.screenIdChanged(data.id, TransitionId.SlideLeft)
        // Not while the page slides in.
        compare(ringPairController.calls, [])
        tryCompare(ringPairController, "calls", data.calls)
    }

    function test_accessAbortLeavesForTheSplash_data() {
        return [ { tag: "access", id: 1 }, { tag: "Bluetooth off", id: 6 } ]
    }

    function test_accessAbortLeavesForTheSplash(data) {
        show(data.id).goBack()
        tryVerify(() => !applicationStackView.busy)
        compare(applicationStackView.depth, 2)
        compare(applicationStackView.currentItem.objectName, "splashScreen")
        compare(applicationStackView.currentItem.displaySplash, false)
        // Leaving the flow ends the controller's flow.
        tryCompare(ringPairController, "calls", ["terminateFlow"])
    }

    function test_typeBackPopsTheFlow() {
        show(2).goBack()
        tryVerify(() => !applicationStackView.busy)
        compare(applicationStackView.currentItem.objectName, "below")
        tryCompare(ringPairController, "calls", ["terminateFlow"])
    }

    function test_symbolsLegendAndSupport() {
        show(5).rightLightLegendRequested()
        tryVerify(() => !applicationStackView.busy)
        compare(applicationStackView.currentItem.objectName, "lightLegend")
        applicationStackView.pop(StackView.Immediate)
        show(12).supportClicked()
        compare(main.supportCalls, 1)
    }

    function test_instructionsOpenSettingsOnTheNextTurn() {
        const before = pairingWorld.settingsOpenCount
        show(8).openSettingsClicked()
        compare(pairingWorld.settingsOpenCount, before)
        tryCompare(pairingWorld, "settingsOpenCount", before + 1)
        compare(flow.stackView.currentItem.objectName, "pairingYourRing")
    }

    function test_fingerSelectionBack_data() {
        return [
            { tag: "ring", xj: 3, calls: ["enterPutYourRingOnFts true"] },
            { tag: "no type", xj: 0, calls: ["enterPutYourRingOnFts true"] },
            { tag: "stick", xj: 4, calls: ["returnToVerificationComplete"] },
        ]
    }

    function test_fingerSelectionBack(data) {
        ringPairController.selectedXj = data.xj
        const page = show(15)
        compare(callsAfter(() => page.goBack()), data.calls)
    }

    function test_notificationPermission_data() {
        return [ { tag: "granted", answer: true }, { tag: "refused", answer: false } ]
    }

    function test_notificationPermission(data) {
        sysNotificationManager.answer = data.answer
        const page = show(24)
        page.permissionButtonClicked()
        // Deferred: the request comes on the next turn, the confirmation one
        // turn after the answer.
        compare(sysNotificationManager.requests, 0)
        compare(ringPairController.calls, [])
        tryCompare(ringPairController, "calls", ["notificationScreenConfirmed"])
        compare(sysNotificationManager.requests, 1)
    }

    // ---- controller signals into pages ----

    function test_commitStartsAfterTheLastScan() {
        const page = show(17)
        tryCompare(ringPairController, "calls", ["startFpScanExecute"])
        const timer = page.commitTimer
        compare(timer.interval, 500)
        compare(timer.repeat, false)
        verify(!timer.running)
        compare(page.scannedFingerName, "right hand thumb finger")
        ringPairController.fingerScanFailed()
        verify(page.fingerprintWarningShow)
        ringPairController.fingerScanNext()
        verify(!page.fingerprintWarningShow)
        ringPairController.calls = []
        ringPairController.lastFingerprintScanned()
        verify(timer.running)
        compare(ringPairController.calls, [])
        timer.triggered()
        compare(ringPairController.calls, ["startSecureElementCommit"])
        verify(!timer.running)
    }

    function test_patternReadyAndCommitComplete() {
        const pattern = show(13)
        pattern.selectionEnabled = false
        ringPairController.nextPatternReady()
        verify(pattern.selectionEnabled)
        const storing = show(18)
        verify(!findChild(storing, "progressAnimation2").running)
        ringPairController.secureElementCommitComplete()
        verify(findChild(storing, "progressAnimation2").running)
    }

    function test_pairingCompleteEndsTheFlow() {
        let completions = 0
        flow.pairingFlowComplete.connect(() => completions += 1)
        ringPairController.pairingComplete()
        compare(completions, 1)
    }

    // ---- result pages ----

    function test_resultPagesClickOnce_data() {
        return [
            { tag: "saved", id: 19, title: "Fingerprint saved!", button: "Pair my device", call: "pairMyRing" },
            { tag: "existing", id: 21, title: "Device verification complete!", button: "Pair my device", call: "pairMyRing" },
            { tag: "lookup", id: 22, title: "We couldn't locate any device", button: "Try again", call: "placeRingOnChargerNext" },
            { tag: "failure", id: 23, title: "We couldn't connect with your device", button: "Try again", call: "retryPairing" },
        ]
    }

    function test_resultPagesClickOnce(data) {
        const page = show(data.id)
        compare(page.mainTitle, data.title)
        compare(page.topReason, "")
        compare(page.mainTitleAlignment, Text.AlignHCenter)
        const button = findChild(page, "mainButton")
        compare(button.text, data.button)
        mouseClick(button)
        mouseClick(button)
        compare(ringPairController.calls, [data.call])
    }

    function test_connectedIntro() {
        const page = show(11)
        compare(page.mainTitle, "Device Connected!")
        compare(page.topReason, "")
        compare(page.bottomReason, "")
        compare(page.buttonTitle, "Next")
        const busy = findChild(page, "busyIndicator")
        verify(!busy.visible)
        ringPairController.packetInProgress = true
        verify(busy.visible)
        verify(busy.running)
        verify(page.buttonIsEnabled)
        ringPairController.beginSetupAlreadyClicked = true
        verify(!page.buttonIsEnabled)
        ringPairController.packetInProgress = false
        ringPairController.beginSetupAlreadyClicked = false
    }

    function test_skipUpdateBox() {
        const page = show(9)
        // The box sits in the footer of the list of found devices.
        wait(0)
        findChild(page, "deviceConnectPage").anythingDiscovered()
        const box = findChild(page, "skipUpdateBox")
        verify(box)
        verify(box.visible)
        compare(box.text, "Skip update")
        ringPairController.skipFwUpdate = true
        verify(box.checked)
        box.toggle()
        compare(ringPairController.skipFwUpdate, false)
        ringPairController.pairNewRing = false
        compare(findChild(page, "deviceConnectPage").topHint,
                "While your device is pulsing blue, tap the fingerprint sensor twice")
        ringPairController.pairNewRing = true
        compare(findChild(page, "deviceConnectPage").topHint, "")
    }

    function test_failureText_data() {
        return [
            { tag: "pairing", code: VaxonErrorCodes.PairingError,
              has: "Could not pair with device. Please make sure you\n    entered correct PIN", not: "<li>" },
            { tag: "stale bond", code: VaxonErrorCodes.StaleBond,
              has: "Please unpair the device from system Bluetooth Preferences\n    and try again.", not: "<li>" },
            { tag: "other", code: VaxonErrorCodes.GeneralError,
              has: "Make sure:<font color=", not: "Could not pair" },
        ]
    }

    function test_failureText(data) {
        const text = flow.connectionBottomErrorReason({ errorCode: data.code })
        verify(text.indexOf(data.has) >= 0, text)
        verify(text.indexOf(data.not) < 0, text)
        verify(text.indexOf("<font color=\"#") >= 0, text)
    }

    function test_failurePageFollowsLastError() {
        ringPairController.lastError = { errorCode: VaxonErrorCodes.PairingError }
        const page = show(23)
        verify(page.bottomReason.indexOf("Could not pair with device") >= 0)
        ringPairController.lastError = { errorCode: VaxonErrorCodes.StaleBond }
        verify(page.bottomReason.indexOf("Please unpair the device") >= 0)
        verify(page.bottomReason.indexOf("Could not pair") < 0)
    }

    // ---- dialogs ----

    function dialogButtons() {
        const buttons = []
        for (let i = 0; ; ++i) {
            const button = findChild(flow.errorDialog.contentItem, "dialogButton" + i)
            if (!button)
                return buttons
            buttons.push(button.text)
        }
    }

    function test_errorDialog_data() {
        return [
            { tag: "duplicate", language: "", title: "Device already paired", buttons: ["OK"],
              calls: [["cancelPairing"]] },
            { tag: "other", language: "", title: "Connection lost", buttons: ["Try again", "Cancel"],
              calls: [["retryPairing"], ["cancelPairing"]] },
            { tag: "duplicate fr", language: "fr_CA", title: "Appareil déjà jumelé", buttons: ["OK"],
              calls: [["cancelPairing"]] },
            // The flow's own word is not the controller's: only the
            // controller's translation marks a duplicate.
            { tag: "English title under French", language: "fr_CA", title: "Device already paired",
              buttons: ["Réessayer", "Annuler"], calls: [["retryPairing"], ["cancelPairing"]] },
        ]
    }

    function test_errorDialog(data) {
        verify(pageTranslations.setLanguage(data.language))
        for (let index = 0; index < data.calls.length; ++index) {
            ringPairController.showErrorDialog(data.title, "<b>detail</b>", 0)
            tryVerify(() => flow.errorDialog.opened)
            compare(dialogButtons(), data.buttons)
            compare(findChild(flow.errorDialog.contentItem, "descriptionLabel").textFormat, Text.PlainText)
            compare(findChild(flow.errorDialog.contentItem, "titleLabel").text, data.title)
            ringPairController.calls = []
            mouseClick(findChild(flow.errorDialog.contentItem, "dialogButton" + index))
            compare(ringPairController.calls, data.calls[index])
            tryVerify(() => !flow.errorDialog.visible)
        }
    }

    function test_popsDialog() {
        ringPairController.showPopsFailureDialog("Protected operation refused", "HTTP 403")
        tryVerify(() => flow.popsDialog.opened)
        compare(flow.popsDialog.title, "Protected operation refused")
        compare(flow.popsDialog.description, "HTTP 403")
        mouseClick(findChild(flow.popsDialog.contentItem, "dialogButton0"))
        compare(ringPairController.calls, ["acknowledgePopsFailure"])
    }
}
