import QtQuick
import QtTest
import brain
import VaxonApp
import VaxonStyle as Style

// The staged update flow against a scripted stand-in of the update
// controller: the stage plan, the total progress over the stages, the move
// from bootloader to firmware, the hand-over to the secure-element stage,
// retries, leaving, and the preferences page of internal builds.
TestCase {
    id: testCase
    name: "OtaFlow"
    when: windowShown
    visible: true
    width: 393
    height: 800

    readonly property QtObject c: bundleUpdateController

    Component {
        id: flowComponent
        OtaFlow { width: testCase.width; height: testCase.height }
    }
    SignalSpy { id: closeSpy; signalName: "closeFlow" }

    function resetController() {
        c.flowState = 0
        c.secureElementFlowState = 0
        c.bundleUpdateSelected = true
        c.bootloaderUpdateSelected = true
        c.firmwareUpdateSelected = true
        c.secureElementUpdateSelected = true
        c.bootloaderUpdatePending = false
        c.firmwareUpdatePending = false
        c.secureElementUpdatePending = false
        c.updateVersion = ""
        c.secureElementTargetVersion = ""
        c.secureElementProgress = 0
        c.updaterComponent.updateProgress = 0
        c.updaterHint = ""
        c.lastError = { errorCode: 0, text: "" }
        c.clearCalls()
    }
    function init() {
        resetController()
        rootContext.set("EXTERNAL_RELEASE", true)
    }
    function cleanup() { rootContext.set("EXTERNAL_RELEASE", true) }

    function makeFlow() {
        const flow = createTemporaryObject(flowComponent, testCase)
        verify(flow)
        closeSpy.clear()
        closeSpy.target = flow
        tryVerify(function () { return flow.stackView.currentItem !== null && !flow.stackView.busy })
        return flow
    }
    function pageOf(flow) { return flow.stackView.currentItem }

    // The inner stack is the style module's, whose pages slide in 200 ms,
    // not the controls' own (the Basic style's takes 400). Qt 6.4 lists no
    // animations of a transition to read their durations, so the test asks
    // for the stack's type.
    function test_innerStackIsTheStyles() {
        const flow = makeFlow()
        verify(flow.stackView instanceof Style.StackView, String(flow.stackView))
    }
    function click1(page) { findChild(page, "button1").clicked() }

    // Where the page stands: state, title, total progress and progress line.
    function expectPage(page, state, title, progress, line) {
        compare(page.state, state, "state")
        compare(page.pageTitle, title, "title")
        compare(page.updateProgress, progress, "progress")
        compare(page.progressLineText, line, "progress line")
    }

    function reachTimeToUpdate(page, stages) {
        c.flowState = BundleUpdateController.CheckingForUpdate
        compare(page.state, "CheckingForUpdates")
        c.flowState = BundleUpdateController.DownloadingImage
        c.bootloaderUpdatePending = stages.indexOf("bootloader") >= 0
        c.firmwareUpdatePending = stages.indexOf("firmware") >= 0
        c.secureElementUpdatePending = stages.indexOf("se") >= 0
        c.updateVersion = stages.indexOf("bootloader") >= 0 ? "2.2.0 (Bootloader) + 6.5.0 (Firmware)" : "6.5.0"
        c.flowState = BundleUpdateController.TimeToUpdate
        compare(page.state, "TimeToUpdate")
    }

    function test_threeStageRun() {
        const flow = makeFlow()
        const page = pageOf(flow)
        compare(c.calls, ["enterFirmwareUpdateCheck"])
        reachTimeToUpdate(page, ["bootloader", "firmware", "se"])
        compare(findChild(page, "button1").text, "Update and reset the device")
        c.clearCalls()
        click1(page)
        compare(c.calls, ["startUpdateClick"])
        expectPage(page, "BootloaderUpdateInProgress", "Updating Bootloader", 0, "")

        c.flowState = BundleUpdateController.SearchingForRing
        expectPage(page, "BootloaderUpdateInProgress", "Updating Bootloader", 0, "Connecting for bootloader update...")
        c.flowState = BundleUpdateController.UpdateInProgress
        c.updaterComponent.updateProgress = 0.5
        expectPage(page, "BootloaderUpdateInProgress", "Updating Bootloader", 17, "Updating bootloader...")
        c.updaterComponent.updateProgress = 1
        compare(page.updateProgress, 33)
        // The controller's order: pending off, the signal, then confirming.
        c.bootloaderUpdatePending = false
        c.bootloaderUpdateComplete()
        c.flowState = BundleUpdateController.ConfirmingUpdate
        expectPage(page, "BootloaderUpdateInProgress", "Updating Bootloader", 33, "Finishing bootloader update...")
        c.updaterComponent.updateProgress = 0
        c.flowState = BundleUpdateController.SearchingForRing
        expectPage(page, "UpdateInProgress", "Updating Firmware", 33, "Connecting for firmware update...")
        c.flowState = BundleUpdateController.UpdateInProgress
        c.updaterComponent.updateProgress = 0.5
        expectPage(page, "UpdateInProgress", "Updating Firmware", 50, "Updating firmware...")
        c.updaterComponent.updateProgress = 1
        compare(page.updateProgress, 67)
        c.flowState = BundleUpdateController.ConfirmingUpdate
        expectPage(page, "UpdateInProgress", "Updating Firmware", 67, "Finishing firmware update...")

        c.clearCalls()
        c.secureElementTargetVersion = "2.9"
        c.flowState = BundleUpdateController.UpdateSuccess
        compare(c.calls, ["startSecureElementUpdate true"], "the warning was acknowledged at the start")
        verify(page.secureElementStageActive)
        expectPage(page, "UpdateInProgress", "Updating Secure Element", 67, "")
        c.secureElementFlowState = BundleUpdateController.CheckingForUpdate
        expectPage(page, "UpdateInProgress", "Updating Secure Element", 67, "Preparing Secure Element update...")
        // The primary run's reports are no longer the page's.
        c.flowState = BundleUpdateController.UpdateFailed
        compare(page.state, "UpdateInProgress")
        c.flowState = BundleUpdateController.UpdateSuccess
        c.secureElementFlowState = BundleUpdateController.SearchingForRing
        c.secureElementFlowState = BundleUpdateController.ConnectingToRing
        expectPage(page, "UpdateInProgress", "Updating Secure Element", 67, "Connecting for Secure Element update...")
        c.secureElementFlowState = BundleUpdateController.UpdateInProgress
        c.secureElementProgress = 0.5
        expectPage(page, "UpdateInProgress", "Updating Secure Element", 83, "Updating Secure Element...")
        c.secureElementFlowState = BundleUpdateController.ConfirmingUpdate
        c.secureElementProgress = 1
        expectPage(page, "UpdateInProgress", "Updating Secure Element", 100, "Finishing Secure Element update...")
        c.secureElementFlowState = BundleUpdateController.UpdateSuccess
        compare(page.state, "UpdateSuccess")
        compare(page.pageTitle, "Update Installed Successfully")
        compare(page.updateProgress, 100)
        compare(page.updateVersion, "2.2.0 (Bootloader) + 6.5.0 (Firmware) + Secure Element 2.9")
        compare(findChild(page, "versionLine").text, "Version 2.2.0 (Bootloader) + 6.5.0 (Firmware) + Secure Element 2.9")
        click1(page)
        compare(closeSpy.count, 1)
    }

    // Bootloader and firmware: 0 to 50 and 50 to 100; the stage moves only
    // with the first search, connect or upload after the bootloader is done.
    function test_stageMovesAtTheFirstStepAfterTheBootloader_data() {
        return [
            { tag: "search", next: BundleUpdateController.SearchingForRing },
            { tag: "connect", next: BundleUpdateController.ConnectingToRing },
            { tag: "upload", next: BundleUpdateController.UpdateInProgress },
        ]
    }
    function test_stageMovesAtTheFirstStepAfterTheBootloader(data) {
        const flow = makeFlow()
        const page = pageOf(flow)
        reachTimeToUpdate(page, ["bootloader", "firmware"])
        compare(findChild(page, "button1").text, "Let's do it!")
        click1(page)
        c.flowState = BundleUpdateController.UpdateInProgress
        c.updaterComponent.updateProgress = 1
        compare(page.updateProgress, 50)
        c.flowState = BundleUpdateController.ConfirmingUpdate
        c.flowState = BundleUpdateController.SearchingForRing
        compare(page.currentStage, page.stageBootloader, "no signal yet: still the bootloader")
        c.bootloaderUpdatePending = false
        c.bootloaderUpdateComplete()
        c.flowState = BundleUpdateController.ConfirmingUpdate
        compare(page.currentStage, page.stageBootloader)
        c.updaterComponent.updateProgress = 0
        c.flowState = data.next
        compare(page.currentStage, page.stageFirmware)
        compare(page.pageTitle, "Updating Firmware")
        compare(page.updateProgress, 50)
        c.flowState = BundleUpdateController.UpdateInProgress
        c.updaterComponent.updateProgress = 1
        compare(page.updateProgress, 100)
        c.flowState = BundleUpdateController.UpdateSuccess
        compare(page.state, "UpdateSuccess")
        compare(page.updateVersion, "2.2.0 (Bootloader) + 6.5.0 (Firmware)")
        compare(c.calls.indexOf("startSecureElementUpdate false"), -1, "no secure-element stage")
    }

    function test_secureElementStageDroppedAfterThePrimary() {
        const flow = makeFlow()
        const page = pageOf(flow)
        reachTimeToUpdate(page, ["firmware", "se"])
        click1(page)
        c.flowState = BundleUpdateController.UpdateInProgress
        c.updaterComponent.updateProgress = 1
        compare(page.updateProgress, 50)
        c.flowState = BundleUpdateController.UpdateSuccess
        verify(page.secureElementStageActive)
        c.secureElementFlowState = BundleUpdateController.CheckingForUpdate
        c.secureElementFlowState = BundleUpdateController.NoUpdateAvailable
        verify(!page.plannedSecureElementStage)
        verify(!page.secureElementStageActive)
        compare(page.state, "UpdateSuccess")
        compare(page.updateProgress, 100)
        compare(page.updateVersion, "6.5.0")
    }

    function test_secureElementStageAfterNoPrimaryUpdate() {
        const flow = makeFlow()
        const page = pageOf(flow)
        c.flowState = BundleUpdateController.CheckingForUpdate
        c.secureElementUpdatePending = true
        c.updateVersion = "6.4.0 (Firmware up to date)"
        c.clearCalls()
        c.flowState = BundleUpdateController.NoUpdateAvailable
        compare(c.calls, ["startSecureElementUpdate false"], "not acknowledged")
        compare(page.primaryStageResult, page.resultNoUpdate)
        c.secureElementTargetVersion = "2.9"
        c.secureElementFlowState = BundleUpdateController.CheckingForUpdate
        c.secureElementFlowState = BundleUpdateController.TimeToUpdate
        compare(page.state, "TimeToUpdate")
        compare(findChild(page, "heading").text, "Secure Element update: 2.9")
        compare(findChild(page, "button1").text, "Update and reset the device")
        c.clearCalls()
        click1(page)
        compare(c.calls, ["startSecureElementUpdateClick false"])
        compare(page.state, "UpdateInProgress")
        c.secureElementFlowState = BundleUpdateController.UpdateInProgress
        c.secureElementFlowState = BundleUpdateController.UpdateSuccess
        compare(page.updateVersion, "Secure Element 2.9")
        compare(page.updateProgress, 100)
    }

    function test_secureElementFailureRetriesTheStage() {
        const flow = makeFlow()
        const page = pageOf(flow)
        reachTimeToUpdate(page, ["firmware", "se"])
        click1(page)
        c.flowState = BundleUpdateController.UpdateSuccess
        c.secureElementFlowState = BundleUpdateController.NetworkError
        compare(page.state, "ConnectionLost")
        c.clearCalls()
        click1(page)
        compare(c.calls, ["startSecureElementUpdate true"])
        compare(page.primaryStageResult, page.resultUpdated, "the primary result is kept")
        compare(page.state, "UpdateInProgress")
    }

    function test_tryAgainAfterAPrimaryFailure() {
        const flow = makeFlow()
        const page = pageOf(flow)
        reachTimeToUpdate(page, ["firmware"])
        click1(page)
        c.flowState = BundleUpdateController.UpdateFailed
        compare(page.state, "UpdateFailed")
        compare(findChild(page, "button1").text, "Try again")
        c.clearCalls()
        click1(page)
        compare(c.calls, ["startUpdateClick"])
        compare(page.state, "UpdateInProgress", "the new plan's stage at once")
        compare(page.currentStage, page.stageFirmware)
        c.flowState = BundleUpdateController.Nothing
        compare(page.state, "UpdateInProgress", "Nothing changes nothing")
        c.flowState = BundleUpdateController.CheckingForUpdate
        compare(page.state, "CheckingForUpdates")
        c.flowState = BundleUpdateController.TimeToUpdate
        compare(page.state, "TimeToUpdate")
    }

    // The image download shows the checking view with nothing to press, and
    // TimeToUpdate keeps the back button that leaves without updating.
    function test_firstDownloadShowsTheDownloadState() {
        const flow = makeFlow()
        const page = pageOf(flow)
        c.flowState = BundleUpdateController.CheckingForUpdate
        c.flowState = BundleUpdateController.DownloadingImage
        compare(page.state, "DownloadingImage")
        compare(page.pageTitle, "Downloading Update")
        compare(page.contentLoader.item.objectName, "checkingForUpdatesView")
        verify(!findChild(page, "button1").visible)
        verify(!findChild(page, "button2").visible)
        c.flowState = BundleUpdateController.TimeToUpdate
        const back = findChild(page, "leftButtonLoader").item
        verify(back)
        back.clicked()
        compare(closeSpy.count, 1)
    }

    // After any "Try again" the offer has the way back that the first offer
    // shows, and it leaves as that one does: no question, no update started.
    function test_offerAfterTryAgainKeepsItsWayBack_data() {
        const C = BundleUpdateController
        return [
            { tag: "after a primary failure", stages: ["firmware"],
              run: () => { c.flowState = C.UpdateInProgress; c.flowState = C.UpdateFailed },
              offer: () => { c.flowState = C.CheckingForUpdate; c.flowState = C.TimeToUpdate } },
            { tag: "after a connection lost in the firmware write", stages: ["bootloader", "firmware"],
              run: () => {
                  c.flowState = C.UpdateInProgress
                  c.bootloaderUpdatePending = false
                  c.bootloaderUpdateComplete()
                  c.flowState = C.ConfirmingUpdate
                  c.flowState = C.UpdateInProgress
                  c.flowState = C.NetworkError
              },
              offer: () => { c.flowState = C.CheckingForUpdate; c.flowState = C.DownloadingImage; c.flowState = C.TimeToUpdate } },
            { tag: "after a secure-element failure", stages: ["firmware", "se"],
              run: () => {
                  c.flowState = C.UpdateSuccess
                  c.secureElementFlowState = C.UpdateInProgress
                  c.secureElementFlowState = C.UpdateFailed
              },
              offer: () => { c.secureElementFlowState = C.CheckingForUpdate; c.secureElementFlowState = C.TimeToUpdate } },
        ]
    }
    function test_offerAfterTryAgainKeepsItsWayBack(data) {
        const flow = makeFlow()
        const page = pageOf(flow)
        reachTimeToUpdate(page, data.stages)
        const first = { back: findChild(page, "leftButtonLoader").item !== null,
                        close: findChild(page, "rightButtonLoader").item !== null }
        verify(first.back, "the first offer's way back")
        click1(page)
        data.run()
        compare(findChild(page, "button1").text, "Try again")
        click1(page)
        data.offer()
        compare(page.state, "TimeToUpdate")
        compare(page.pageTitle, "Time to update")
        const back = findChild(page, "leftButtonLoader").item
        verify(back !== null, "the offer after \"Try again\" has its way back")
        compare(findChild(page, "rightButtonLoader").item !== null, first.close)
        const window = testCase.Window.window.contentItem
        if (screenshotDir !== "")
            grabImage(window).save(screenshotDir + "/otaflow-offer-" + data.tag.replace(/ /g, "-") + ".png")
        c.clearCalls()
        back.clicked()
        verify(!page.leaveDialog.visible, "nothing runs: no question")
        compare(closeSpy.count, 1)
        compare(c.calls, [], "no update started")
    }

    function test_leavingMidWriteAsks() {
        const flow = makeFlow()
        const page = pageOf(flow)
        reachTimeToUpdate(page, ["bootloader", "firmware"])
        click1(page)
        c.flowState = BundleUpdateController.SearchingForRing
        verify(!page.updateSessionRunning, "nothing written while searching")
        c.flowState = BundleUpdateController.UpdateInProgress
        verify(page.updateSessionRunning)
        flow.goBack()
        tryVerify(function () { return page.leaveDialog.opened })
        findChild(page.leaveDialog.contentItem, "dialogButton0").clicked()
        tryVerify(function () { return !page.leaveDialog.visible })
        compare(closeSpy.count, 0)
        const close = findChild(page, "rightButtonLoader").item
        verify(close)
        close.clicked()
        tryVerify(function () { return page.leaveDialog.opened })
        findChild(page.leaveDialog.contentItem, "dialogButton1").clicked()
        compare(closeSpy.count, 1)
        c.clearCalls()
        flow.destroy()
        tryVerify(function () { return c.calls.indexOf("finishFirmwareUpdateCheck") >= 0 })
    }

    function test_backOutsideAnUpdateDoesNothing() {
        const flow = makeFlow()
        const page = pageOf(flow)
        reachTimeToUpdate(page, ["firmware"])
        flow.goBack()
        compare(closeSpy.count, 0)
        verify(!page.leaveDialog.visible)
    }

    function test_internalBuildStartsOnThePreferences() {
        rootContext.set("EXTERNAL_RELEASE", false)
        const flow = makeFlow()
        const prefs = pageOf(flow)
        compare(prefs.objectName, "otaPreferences")
        compare(c.calls.indexOf("enterFirmwareUpdateCheck"), -1)
        c.bundleUpdateSelected = false
        c.bootloaderUpdateSelected = false
        c.firmwareUpdateSelected = true
        c.secureElementUpdateSelected = true
        findChild(prefs, "updateButton").clicked()
        tryVerify(function () { return pageOf(flow).objectName === "mainOtaPage" && !flow.stackView.busy })
        compare(flow.requestedBootloaderStage, false)
        compare(flow.requestedFirmwareStage, true)
        compare(flow.requestedSecureElementStage, true)
        verify(c.calls.indexOf("exitPreferences") >= 0)
        verify(c.calls.indexOf("enterFirmwareUpdateCheck") > c.calls.indexOf("exitPreferences") - 2)
        // Nothing pending, but the stages were asked for: they are planned.
        const page = pageOf(flow)
        c.flowState = BundleUpdateController.TimeToUpdate
        click1(page)
        verify(page.plannedFirmwareStage && page.plannedSecureElementStage && !page.plannedBootloaderStage)
        compare(page.state, "UpdateInProgress")
    }

    function test_internalBuildBackLeaves() {
        rootContext.set("EXTERNAL_RELEASE", false)
        const flow = makeFlow()
        flow.goBack()
        compare(closeSpy.count, 1)
    }
}
