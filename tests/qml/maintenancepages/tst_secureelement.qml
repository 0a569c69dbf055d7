import QtQuick
import QtTest
import brain
import VaxonApp

// The secure-element update flow and page against the scripted controller:
// the state table, the controller's mapping, the two restore sequences, the
// pairing-mode dialog, the warning dialog, the progress rounding, the retry
// after a failed fetch, and the end of the run when the flow goes.
TestCase {
    id: testCase
    name: "SecureElementUpdate"
    when: windowShown
    visible: true
    width: 393
    height: 800

    readonly property QtObject c: bundleUpdateController

    Component {
        id: flowComponent
        SecureElementUpdateFlow { width: testCase.width; height: testCase.height }
    }
    Component {
        id: pageComponent
        SecureElementUpdatePage { width: testCase.width; height: testCase.height }
    }
    SignalSpy { id: closeSpy; signalName: "closeFlow" }
    SignalSpy { id: supportSpy; signalName: "supportClicked" }

    property var emitted: []

    function init() {
        c.flowState = 0
        c.secureElementFlowState = 0
        c.secureElementProgress = 0
        c.updateVersion = ""
        c.lastError = { errorCode: 0, text: "" }
        c.clearCalls()
        rootContext.set("EXTERNAL_RELEASE", true)
    }

    function makePage(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {})
        verify(page)
        emitted = []
        for (const name of ["startUpdateClicked", "skipUpdateClicked", "cancelUpdateClicked", "supportClicked"]) {
            const signalName = name
            page[signalName].connect(function () { testCase.emitted = testCase.emitted.concat([signalName]) })
        }
        return page
    }
    function makeFlow(recovery, autoStart) {
        const flow = createTemporaryObject(flowComponent, testCase,
                                           { supportRecoverySelectionMode: recovery, autoStartWhenReady: autoStart })
        verify(flow)
        closeSpy.clear(); closeSpy.target = flow
        supportSpy.clear(); supportSpy.target = flow
        tryVerify(function () { return flow.stackView.currentItem !== null })
        return flow
    }
    function viewName(page) { return page.contentLoader.item ? page.contentLoader.item.objectName : "" }
    function backShown(page) { return findChild(page, "leftButtonLoader").item !== null }

    function test_states_data() {
        return [
            { tag: "CheckingForUpdates", title: "Checking for updates", view: "checkingForUpdatesView", b1: "-", b2: "-", click1: [], click2: [] },
            { tag: "UpdateNotice", title: "This update will reset all your credentials", view: "updateNoticeView",
              b1: "I want to proceed", b2: "Remind me tomorrow", click1: [], click2: [] },
            { tag: "DownloadingImage", title: "Downloading security update image", view: "checkingForUpdatesView", b1: "-", b2: "-", click1: [], click2: [] },
            { tag: "TimeToUpdate", title: "Time to update", view: "timeToUpdateView", b1: "Update and reset the device", b2: "-",
              click1: [], click2: [], back: true },
            { tag: "SearchingForRing", title: "Searching for the active device", view: "searchingForRingView", b1: "-", b2: "Cancel",
              click1: [], click2: ["supportClicked"], back: true },
            { tag: "ConnectingToRing", title: "Searching for the device", view: "searchingForRingView", b1: "-", b2: "Skip update",
              click1: [], click2: ["skipUpdateClicked"] },
            { tag: "UpdateInProgress", title: "Security update in progress", view: "firmwareUpdateInProgressView", b1: "-", b2: "-", click1: [], click2: [] },
            { tag: "DownloadingFirmware", title: "Downloading firmware", view: "firmwareUpdateInProgressView", b1: "-", b2: "-", click1: [], click2: [] },
            { tag: "ConfirmingUpdate", title: "Confirming security update", view: "firmwareUpdateInProgressView", b1: "-", b2: "-", click1: [], click2: [] },
            { tag: "UpdateSuccess", title: "Security update successfully installed", view: "updateSuccessView", b1: "Got it", b2: "-",
              click1: ["supportClicked"], click2: [] },
            { tag: "UpdateFailed", title: "Something went wrong", view: "updateFailureView", b1: "Try again", b2: "Skip for now",
              click1: ["startUpdateClicked"], click2: ["skipUpdateClicked"] },
            { tag: "GeneralFailure", title: "Something went wrong", view: "updateFailureView", b1: "Try again", b2: "Cancel",
              click1: ["startUpdateClicked"], click2: ["skipUpdateClicked"] },
            { tag: "ConnectionLost", title: "We lost connection", view: "updateFailureView", b1: "Try again", b2: "Skip for now",
              click1: ["startUpdateClicked"], click2: ["skipUpdateClicked"] },
            { tag: "AppOutOfDate", title: "Application out of date", view: "updateFailureView", b1: "Got it", b2: "-",
              click1: ["skipUpdateClicked"], click2: [] },
            { tag: "NoUpdateAvailable", title: "No update available", view: "noUpdatePresentView", b1: "Got it", b2: "-",
              click1: ["skipUpdateClicked"], click2: [] },
        ]
    }
    function test_states(data) {
        const page = makePage({ isSecureElementFlow: true })
        page.state = data.tag
        compare(page.pageTitle, data.title)
        compare(viewName(page), data.view)
        const b1 = findChild(page, "button1"), b2 = findChild(page, "button2")
        compare(b1.visible ? b1.text : "-", data.b1)
        compare(b2.visible ? b2.text : "-", data.b2)
        compare(backShown(page), !!data.back)
        b1.clicked()
        compare(emitted, data.click1)
        emitted = []
        b2.clicked()
        compare(emitted, data.click2)
        if (data.tag === "TimeToUpdate") {
            tryVerify(function () { return page.warningDialog.opened }, 1000, "button 1 opens the warning")
            compare(String(b1.innerColor), "#00000000")
            compare(String(b1.borderColor), String(Qt.color("#FD6B6B")))
            page.warningDialog.close()
        }
    }

    function test_successWithoutTheFlowDoesNothing() {
        const page = makePage()
        page.state = "UpdateSuccess"
        findChild(page, "button1").clicked()
        compare(emitted, [])
    }

    function test_searchingHeaderAndList() {
        const page = makePage()
        page.state = "SearchingForRing"
        findChild(page, "leftButtonLoader").item.clicked()
        compare(emitted, ["supportClicked"], "cancel leads to support while searching")
        page.showScannedDeviceListInSearching = true
        compare(page.pageTitle, "Select a device to connect")
        compare(viewName(page), "ringSelectionScreenView")
        page.stateDescription = "Own title"
        compare(page.pageTitle, "Own title")
    }

    // Both sequences the controller produces.
    function test_restoreSequences() {
        let page = makePage()
        for (const s of ["SearchingForRing", "ConnectingToRing"]) {
            page.state = s
            verify(backShown(page), s)
        }
        for (const s of ["UpdateInProgress", "ConfirmingUpdate", "UpdateSuccess"]) {
            page.state = s
            verify(!backShown(page), s)
        }
        page = makePage()
        page.state = "TimeToUpdate"
        verify(backShown(page))
        const b1 = findChild(page, "button1")
        page.state = "SearchingForRing"
        verify(backShown(page))
        compare(String(b1.innerColor), String(Qt.color("#6C47E2")), "red outline gone")
        page.state = "ConnectingToRing"
        verify(!backShown(page), "TimeToUpdate's record put back")
        // The download state gives the back button back when it ends.
        page = makePage()
        page.cancelButtonVisible = true
        page.state = "DownloadingImage"
        verify(!backShown(page))
        page.state = "TimeToUpdate"
        verify(backShown(page))
    }

    function test_mapping_data() {
        return [
            { tag: "CheckingForUpdate", value: 1, state: "CheckingForUpdates" },
            { tag: "DownloadingImage", value: 2, state: "DownloadingImage" },
            { tag: "TimeToUpdate", value: 3, state: "TimeToUpdate" },
            { tag: "UpdateFailed", value: 4, state: "UpdateFailed" },
            { tag: "SearchingForRing", value: 5, state: "SearchingForRing" },
            { tag: "ConnectingToRing", value: 6, state: "ConnectingToRing" },
            { tag: "UpdateInProgress", value: 7, state: "UpdateInProgress" },
            { tag: "ConfirmingUpdate", value: 8, state: "ConfirmingUpdate" },
            { tag: "NetworkError", value: 9, state: "ConnectionLost" },
            { tag: "AppOutOfDate", value: 10, state: "AppOutOfDate" },
            { tag: "UpdateSuccess", value: 11, state: "UpdateSuccess" },
            { tag: "NoUpdateAvailable", value: 12, state: "NoUpdateAvailable" },
            { tag: "Nothing", value: 0, state: "UpdateInProgress" },
            { tag: "BootloaderUpdateInProgress", value: 13, state: "UpdateInProgress" },
        ]
    }
    function test_mapping(data) {
        c.secureElementFlowState = 7
        const flow = makeFlow(false, false)
        const page = flow.stackView.currentItem
        compare(page.state, "CheckingForUpdates", "the value at creation is not mapped")
        c.secureElementFlowState = 8
        c.secureElementFlowState = 7
        compare(page.state, "UpdateInProgress")
        c.secureElementFlowState = data.value
        compare(page.state, data.state)
    }

    function test_startAndProgress() {
        const flow = makeFlow(false, true)
        const page = flow.stackView.currentItem
        compare(c.calls, ["startSecureElementUpdate true"])
        verify(page.isSecureElementFlow)
        for (const row of [[0.125, 13], [0.375, 38], [0.994, 99], [1, 100]]) {
            c.secureElementProgress = row[0]
            compare(page.updateProgress, row[1], "progress " + row[0])
        }
    }

    // Both flags false: TimeToUpdate, the warning, "I understand" starts.
    function test_warningDialogStartsTheDeviceStep() {
        const flow = makeFlow(false, false)
        const page = flow.stackView.currentItem
        c.secureElementFlowState = BundleUpdateController.TimeToUpdate
        c.clearCalls()
        findChild(page, "button1").clicked()
        tryVerify(function () { return page.warningDialog.opened })
        compare(page.warningDialog.title, "Important: Do not close the app")
        compare(page.warningDialog.description, "Please do not close or leave the app while the secure element update is in progress.")
        compare(page.warningDialog.buttons, ["I understand"])
        compare(c.calls, [])
        findChild(page.warningDialog.contentItem, "dialogButton0").clicked()
        compare(c.calls, ["startSecureElementUpdateClick false"])
        compare(page.state, "TimeToUpdate", "until the controller moves on")
    }

    function test_pairingDialogOnce() {
        const flow = makeFlow(true, false)
        const page = flow.stackView.currentItem
        const dialog = page.pairingInstructionsDialog
        c.secureElementFlowState = BundleUpdateController.CheckingForUpdate
        verify(!dialog.visible)
        c.secureElementFlowState = BundleUpdateController.SearchingForRing
        tryVerify(function () { return dialog.opened })
        compare(dialog.title, "Pairing mode is required")
        compare(dialog.description, "Put your device into pairing mode.")
        compare(viewName(page), "ringSelectionScreenView")
        findChild(dialog.contentItem, "dialogButton0").clicked()
        tryVerify(function () { return !dialog.visible })
        c.secureElementFlowState = BundleUpdateController.UpdateFailed
        c.secureElementFlowState = BundleUpdateController.SearchingForRing
        wait(50)
        verify(!dialog.visible, "not again after Try again")
        // Without the device list it never opens.
        c.secureElementFlowState = BundleUpdateController.CheckingForUpdate
        const other = makeFlow(false, false).stackView.currentItem
        c.secureElementFlowState = BundleUpdateController.SearchingForRing
        compare(other.state, "SearchingForRing")
        wait(50)
        verify(!other.pairingInstructionsDialog.visible)
        other.showScannedDeviceListInSearching = true
        tryVerify(function () { return other.pairingInstructionsDialog.opened }, 1000, "when the flag turns true there")
        other.pairingInstructionsDialog.close()
    }

    // A failed fetch leaves no image: "Try again" fetches again rather than
    // walking the device step into the same failure.
    function test_retryAfterAFailedFetch() {
        const flow = makeFlow(true, false)
        const page = flow.stackView.currentItem
        c.secureElementFlowState = BundleUpdateController.NetworkError
        compare(page.state, "ConnectionLost")
        c.clearCalls()
        findChild(page, "button1").clicked()
        compare(c.calls, ["startSecureElementUpdate false"])
        c.secureElementFlowState = BundleUpdateController.UpdateFailed
        c.clearCalls()
        findChild(page, "button1").clicked()
        compare(c.calls, ["startSecureElementUpdateClick true"], "a device failure retries the device step")
    }

    // Leaving ends the run, so the keep-awake lock and the state go with it.
    function test_leavingEndsTheRun_data() {
        return [
            { tag: "skip", state: BundleUpdateController.ConnectingToRing, button: "button2", close: 1, support: 0 },
            { tag: "got it to support", state: BundleUpdateController.UpdateSuccess, button: "button1", close: 0, support: 1 },
            { tag: "cancel to support", state: BundleUpdateController.SearchingForRing, button: "button2", close: 0, support: 1 },
            { tag: "no update", state: BundleUpdateController.NoUpdateAvailable, button: "button1", close: 1, support: 0 },
        ]
    }
    function test_leavingEndsTheRun(data) {
        const flow = makeFlow(false, false)
        const page = flow.stackView.currentItem
        c.secureElementFlowState = data.state
        c.clearCalls()
        findChild(page, data.button).clicked()
        compare(closeSpy.count, data.close)
        compare(supportSpy.count, data.support)
        compare(c.calls, ["finishFirmwareUpdateCheck"])
    }

    function test_backOnlyLogs() {
        const flow = makeFlow(false, false)
        const page = flow.stackView.currentItem
        c.secureElementFlowState = BundleUpdateController.TimeToUpdate
        flow.goBack()
        compare(page.state, "TimeToUpdate")
        compare(closeSpy.count + supportSpy.count, 0)
    }
}
