import QtQuick
import QtTest
import VaxonApp

// The update page on its own: what each state shows and what its clicks emit,
// how states undo or keep their settings, the device rules, the failure texts,
// the stage summary, and the question before leaving a running update.
TestCase {
    id: testCase
    name: "OtaPage"
    when: windowShown
    visible: true
    width: 393
    height: 800

    Component {
        id: pageComponent
        OtaPage { width: testCase.width; height: testCase.height }
    }
    Component { id: deviceComponent; QtObject { property string serialNumber: ""; property int xjVersion: 0 } }

    property var emitted: []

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
    function child(page, name) { return findChild(page, name) }
    function viewName(page) { return page.contentLoader.item ? page.contentLoader.item.objectName : "" }
    function headerButtons(page) {
        const left = child(page, "leftButtonLoader"), right = child(page, "rightButtonLoader")
        return { back: left.item !== null, close: right.item !== null, left: left.item, right: right.item }
    }
    function resetFakes() {
        const c = bundleUpdateController
        c.bootloaderUpdatePending = false
        c.firmwareUpdatePending = false
        c.secureElementUpdatePending = false
        c.secureElementTargetVersion = ""
        ringPairController.flowState = 0
        ringPairController.selectedXj = 0
        app.deviceManager.activeDevice = null
        ring.serialNumber = ""
    }
    function init() { resetFakes() }

    // Per state: title, view, footer buttons, header buttons and what each
    // footer click emits. "-" for a button not shown.
    function test_states_data() {
        return [
            { tag: "BootloaderUpdateInProgress", title: "Updating Bootloader", view: "firmwareUpdateInProgressView",
              b1: "-", b2: "-", back: false, close: true, click1: [], click2: [] },
            { tag: "CheckingForUpdates", title: "Checking for updates", view: "checkingForUpdatesView",
              b1: "-", b2: "-", back: true, close: false, click1: [], click2: [] },
            { tag: "DownloadingImage", title: "Downloading Update", view: "checkingForUpdatesView",
              b1: "-", b2: "-", back: true, close: false, click1: [], click2: [] },
            { tag: "TimeToUpdate", title: "Time to update", view: "timeToUpdateView",
              b1: "Let's do it!", b2: "-", back: true, close: false, click1: ["startUpdateClicked"], click2: [] },
            { tag: "SearchingForRing", title: "Searching for the device", view: "searchingForRingView",
              b1: "-", b2: "Skip update", back: true, close: false, click1: [], click2: ["skipUpdateClicked"] },
            { tag: "ConnectingToRing", title: "Searching for the device", view: "searchingForRingView",
              b1: "-", b2: "Skip update", back: true, close: false, click1: [], click2: ["skipUpdateClicked"] },
            { tag: "UpdateInProgress", title: "Updating Firmware", view: "firmwareUpdateInProgressView",
              b1: "-", b2: "-", back: false, close: false, click1: [], click2: [] },
            { tag: "DownloadingFirmware", title: "Downloading Update", view: "firmwareUpdateInProgressView",
              b1: "-", b2: "-", back: false, close: false, click1: [], click2: [] },
            { tag: "ConfirmingUpdate", title: "Confirming Update", view: "firmwareUpdateInProgressView",
              b1: "-", b2: "-", back: false, close: false, click1: [], click2: [] },
            { tag: "UpdateSuccess", title: "Update Installed Successfully", view: "updateSuccessView",
              b1: "Got it", b2: "-", back: true, close: false, click1: ["skipUpdateClicked"], click2: [] },
            { tag: "UpdateFailed", title: "Something went wrong", view: "updateFailureView",
              b1: "Try again", b2: "Skip for now", back: true, close: false,
              click1: ["startUpdateClicked"], click2: ["skipUpdateClicked"] },
            { tag: "GeneralFailure", title: "Something went wrong", view: "updateFailureView",
              b1: "Try again", b2: "Cancel", back: true, close: false,
              click1: ["startUpdateClicked"], click2: ["skipUpdateClicked"] },
            { tag: "ConnectionLost", title: "We lost connection", view: "updateFailureView",
              b1: "Try again", b2: "Skip for now", back: true, close: false,
              click1: ["startUpdateClicked"], click2: ["skipUpdateClicked"] },
            { tag: "AppOutOfDate", title: "Application out of date", view: "updateFailureView",
              b1: "Got it", b2: "-", back: true, close: false, click1: ["skipUpdateClicked"], click2: [] },
            { tag: "NoUpdateAvailable", title: "No update available", view: "noUpdatePresentView",
              b1: "Got it", b2: "-", back: true, close: false, click1: ["skipUpdateClicked"], click2: [] },
        ]
    }
    function test_states(data) {
        const page = makePage()
        page.state = data.tag
        compare(page.pageTitle, data.title)
        compare(child(page, "toolbar").pageTitle, data.title)
        compare(viewName(page), data.view)
        const b1 = child(page, "button1"), b2 = child(page, "button2")
        compare(b1.visible, data.b1 !== "-")
        compare(b1.visible ? b1.text : "-", data.b1)
        if (b1.visible)
            verify(b1.enabled)
        compare(b2.visible ? b2.text : "-", data.b2)
        const header = headerButtons(page)
        compare(header.back, data.back, "back button")
        compare(header.close, data.close, "close button")
        b1.clicked()
        compare(emitted, data.click1, "button 1")
        emitted = []
        b2.clicked()
        compare(emitted, data.click2, "button 2")
        emitted = []
        if (header.back) {
            header.left.clicked()
            compare(emitted, ["cancelUpdateClicked"])
        }
        emitted = []
        if (header.close) {
            header.right.clicked()
            compare(emitted, ["cancelUpdateClicked"])
        }
    }

    function test_ownerWithNothingSetStaysSearching() {
        const page = makePage()
        compare(page.state, "SearchingForRing")
        compare(page.pageTitle, "Searching for the device")
        compare(viewName(page), "searchingForRingView")
        child(page, "button2").clicked()
        compare(emitted, ["skipUpdateClicked"])
    }

    // Titles that follow the owner's status text, and fall back to their own.
    function test_titleFollowsStateDescription_data() {
        return [
            { tag: "SearchingForRing", own: "Searching for the device" },
            { tag: "ConnectingToRing", own: "Searching for the device" },
            { tag: "UpdateInProgress", own: "Updating Firmware" },
            { tag: "DownloadingFirmware", own: "Downloading Update" },
            { tag: "ConfirmingUpdate", own: "Confirming Update" },
            { tag: "DownloadingImage", own: "Downloading Update" },
        ]
    }
    function test_titleFollowsStateDescription(data) {
        const page = makePage()
        page.state = data.tag
        compare(page.pageTitle, data.own)
        page.stateDescription = "Updating Bootloader"
        compare(page.pageTitle, "Updating Bootloader")
        page.stateDescription = ""
        compare(page.pageTitle, data.own)
    }

    // Undone states give back what they replaced; kept ones leave theirs.
    function test_restoreSequences_data() {
        return [
            { tag: "kept back button after a plain run", states: ["TimeToUpdate", "UpdateInProgress", "ConfirmingUpdate", "UpdateSuccess"],
              back: false, close: false },
            { tag: "back button returns after the bootloader state", states: ["TimeToUpdate", "BootloaderUpdateInProgress", "UpdateInProgress",
                                                                                "ConfirmingUpdate", "UpdateSuccess"],
              back: true, close: false },
            { tag: "close only in the bootloader state", states: ["BootloaderUpdateInProgress", "TimeToUpdate"], back: true, close: false },
            { tag: "download keeps the back button for TimeToUpdate", states: ["CheckingForUpdates", "DownloadingImage", "TimeToUpdate"],
              back: true, close: false },
            { tag: "no-update content kept, buttons undone", states: ["NoUpdateAvailable", "BootloaderUpdateInProgress"],
              back: false, close: true },
        ]
    }
    function test_restoreSequences(data) {
        const page = makePage()
        for (const state of data.states)
            page.state = state
        const header = headerButtons(page)
        compare(header.back, data.back, "back")
        compare(header.close, data.close, "close")
    }

    function test_undoneStateRestoresOwnerBindingWhenLeft() {
        const page = makePage()
        const owner = Qt.createQmlObject("import QtQuick; QtObject { property bool wantsClose: false }", page)
        page.cancelButtonVisible = Qt.binding(function () { return owner.wantsClose })
        page.state = "BootloaderUpdateInProgress"
        verify(page.cancelButtonVisible)
        page.state = "UpdateInProgress"
        verify(!page.cancelButtonVisible)
        owner.wantsClose = true
        verify(page.cancelButtonVisible, "the owner's binding is back")
    }

    function test_noUpdateKeepsItsViewButUndoesItsButtons() {
        const page = makePage()
        page.state = "NoUpdateAvailable"
        page.state = "BootloaderUpdateInProgress"
        compare(viewName(page), "firmwareUpdateInProgressView")
        page.state = "NoUpdateAvailable"
        page.state = "DownloadingImage"
        compare(viewName(page), "checkingForUpdatesView")
    }

    function test_leavingTimeToUpdateDropsItsClick() {
        const page = makePage()
        page.state = "TimeToUpdate"
        const b1 = child(page, "button1")
        page.state = "UpdateInProgress"
        verify(!b1.visible)
        b1.clicked()
        compare(emitted, [])
    }

    function test_timeToUpdateButton() {
        const page = makePage()
        page.state = "TimeToUpdate"
        const b1 = child(page, "button1")
        compare(b1.text, "Let's do it!")
        bundleUpdateController.secureElementUpdatePending = true
        compare(b1.text, "Update and reset the device")
        bundleUpdateController.secureElementUpdatePending = false
        page.secureElementStageActive = true
        compare(b1.text, "Update and reset the device")
        page.startUpdateButtonEnabled = false
        verify(!b1.enabled)
        page.startUpdateButtonEnabled = true
        verify(b1.enabled)
    }

    // The device rules: serial, type, model name and picture.
    function test_deviceRules_data() {
        return [
            { tag: "nothing known", pairing: 0, selectedXj: 0, active: null, ring: "", serial: "", type: 3 },
            { tag: "lower-case k on the primary device", pairing: 0, selectedXj: 0, active: null, ring: "k0001", serial: "k0001", type: 4 },
            { tag: "active device serial first", pairing: 0, selectedXj: 0, active: { serial: "R1", xj: 3 }, ring: "K2", serial: "R1", type: 3 },
            { tag: "xjVersion 0 and a K serial", pairing: 0, selectedXj: 0, active: { serial: "K77", xj: 0 }, ring: "", serial: "K77", type: 4 },
            { tag: "stick by its xjVersion", pairing: 0, selectedXj: 0, active: { serial: "R5", xj: 4 }, ring: "", serial: "R5", type: 4 },
            { tag: "pairing hides the serial", pairing: 3, selectedXj: 0, active: { serial: "K9", xj: 0 }, ring: "K9", serial: "", type: 3 },
            { tag: "pairing type from the active device", pairing: 3, selectedXj: 0, active: { serial: "R9", xj: 4 }, ring: "", serial: "", type: 4 },
            { tag: "pairing chosen type wins", pairing: 3, selectedXj: 4, active: { serial: "R9", xj: 3 }, ring: "", serial: "", type: 4 },
            { tag: "chosen type ignored outside pairing", pairing: 0, selectedXj: 4, active: null, ring: "R1", serial: "R1", type: 3 },
            { tag: "unpaired primary", pairing: 0, selectedXj: 0, active: null, ring: "UNPAIRED", serial: "UNPAIRED", type: 3 },
        ]
    }
    function test_deviceRules(data) {
        ringPairController.flowState = data.pairing
        ringPairController.selectedXj = data.selectedXj
        ring.serialNumber = data.ring
        if (data.active)
            app.deviceManager.activeDevice = createTemporaryObject(deviceComponent, testCase,
                                                                   { serialNumber: data.active.serial, xjVersion: data.active.xj })
        const page = makePage()
        compare(page.pairingFlowActive, data.pairing !== 0)
        compare(page.deviceSerial, data.serial)
        compare(page.deviceType, data.type)
        compare(page.deviceModelName, data.type === 4 ? "Vaxon Orvalet" : "Vaxon Ring")
        verify(page.deviceImageSource.endsWith(data.type === 4 ? "resources/app/orvalet-charging.svg"
                                                               : "resources/app/connect-charger.png"))
        page.state = "CheckingForUpdates"
        const serialLine = child(page, "serialLine")
        compare(serialLine.visible, data.serial !== "")
        compare(child(page, "modelName").text, page.deviceModelName)
        tryVerify(function () { return child(page, "devicePicture").status === Image.Ready })
    }

    function test_failureText_data() {
        const lineBreak = "\n" + " ".repeat(24)
        return [
            { tag: "PairingError", code: 13, text: "<font color=\"#d9d9d9d9\">" + lineBreak
                  + "Could not pair with device. Please make sure you" + lineBreak
                  + "entered correct PIN. If problem persists, make" + lineBreak
                  + "sure device was unpaired in system Bluetooth Preferences." + lineBreak + "</font>" },
            { tag: "StaleBond", code: 17, text: "<font color=\"#d9d9d9d9\">" + lineBreak
                  + "Please unpair the device from system Bluetooth Preferences" + lineBreak
                  + "and try again." + lineBreak + "</font>" },
            { tag: "NoError", code: 0, text: "<font color=\"#f9fafb\">Make sure your device is:</font><font color=\"#d9d9d9d9\">"
                  + lineBreak + "<ul><li>Connected to a power source</li>" + lineBreak + "<li>Near your phone</li>"
                  + lineBreak + "</ul></font>" },
            { tag: "RingNotFound", code: 12, same: "NoError" },
            { tag: "StorageError", code: 18, text: "<font color=\"#d9d9d9d9\">The update could not be saved on this "
                  + "computer. Please make sure its disk has free space and the app may write to its cache folder, "
                  + "then try again.</font>" },
        ]
    }
    function test_failureText(data) {
        const page = makePage()
        const text = page.translateFailureText({ errorCode: data.code, text: "ignored" })
        if (data.same)
            compare(text, page.translateFailureText({ errorCode: 0, text: "" }))
        else
            compare(text.toLowerCase(), data.text.toLowerCase())
        compare(page.translateFailureText(null), page.translateFailureText({ errorCode: 0 }))
    }

    function test_failureStatesFillTheText() {
        const page = makePage({ lastError: { errorCode: 17, text: "" } })
        page.state = "UpdateFailed"
        verify(page.failureText.indexOf("Please unpair the device") > 0)
        verify(page.failureText.startsWith("<html>"), "wrapped")
        page.lastError = { errorCode: 13, text: "" }
        verify(page.failureText.indexOf("Could not pair") > 0, "follows lastError")
        page.state = "ConnectionLost"
        compare(page.failureText.toLowerCase(), ("<div align=\"center\"><font color=\"#d9d9d9d9\">It seems there is a problem "
                                               + "with your connection. Please check your network and try again later.</font></div>").toLowerCase())
        page.state = "UpdateSuccess"
        verify(page.failureText.indexOf("It seems there is a problem") > 0, "kept after the failure state")
        page.generalFailureReason = "<b>Reason</b>"
        page.state = "GeneralFailure"
        compare(page.failureText, "<b>Reason</b>")
        page.lastError = { errorCode: 8, text: "" }
        page.state = "AppOutOfDate"
        compare(page.failureText, "Please update your application before installing this firmware update.")
        page.lastError = { errorCode: 8, text: "Please update your application to version 7.0.0 or newer before installing this bundle update." }
        compare(page.failureText, "Please update your application to version 7.0.0 or newer before installing this bundle update.")
    }

    // A server's version is text, never mark-up: nothing is fetched or drawn.
    function test_appOutOfDateEscapesOutsideText() {
        const page = makePage()
        page.lastError = { errorCode: 8, text: "Please update your application to version <img src=\"http://127.0.0.1:9/x.png\"><b>9</b> or newer." }
        page.state = "AppOutOfDate"
        compare(page.failureText, "Please update your application to version &lt;img src=&quot;http://127.0.0.1:9/x.png&quot;&gt;"
                                  + "&lt;b&gt;9&lt;/b&gt; or newer.")
        const shown = child(page, "failureText")
        compare(shown.textFormat, Text.RichText)
        // What the text reads once rendered: the mark-up as written.
        const rendered = Qt.createQmlObject("import QtQuick; TextEdit { textFormat: TextEdit.RichText }", testCase)
        rendered.text = page.failureText
        verify(rendered.getText(0, rendered.length).indexOf("<img src=\"http://127.0.0.1:9/x.png\"><b>9</b>") >= 0,
               rendered.getText(0, rendered.length))
        rendered.destroy()
    }

    function test_stageSummary_data() {
        return [
            { tag: "none", bl: false, fw: false, se: false, active: false, text: "" },
            { tag: "all three", bl: true, fw: true, se: true, active: false,
              text: "Selected stages run in order: bootloader, firmware, then Secure Element." },
            { tag: "secure element stage running", bl: false, fw: false, se: false, active: true,
              text: "Selected stage: Secure Element." },
            { tag: "bootloader and firmware", bl: true, fw: true, se: false, active: false,
              text: "Selected stages run in order: bootloader, then firmware." },
            { tag: "firmware only", bl: false, fw: true, se: false, active: false, text: "Selected stage: firmware." },
        ]
    }
    function test_stageSummary(data) {
        bundleUpdateController.bootloaderUpdatePending = data.bl
        bundleUpdateController.firmwareUpdatePending = data.fw
        bundleUpdateController.secureElementUpdatePending = data.se
        const page = makePage({ secureElementStageActive: data.active })
        compare(page.plannedStageSummaryText(), data.text)
        page.state = "TimeToUpdate"
        const summary = child(page, "stageSummary")
        compare(summary.visible, data.text !== "")
        compare(summary.text, data.text)
    }

    // A running device session: the close button shows, and close, back and
    // skip ask first; only "Leave" lets the signal through.
    function test_leavingARunningUpdateAsks_data() {
        return [
            { tag: "close while writing", state: "UpdateInProgress", via: "close", signal: "cancelUpdateClicked" },
            { tag: "back while connecting", state: "ConnectingToRing", via: "back", signal: "cancelUpdateClicked" },
            { tag: "skip while connecting", state: "ConnectingToRing", via: "skip", signal: "skipUpdateClicked" },
            { tag: "close in the bootloader write", state: "BootloaderUpdateInProgress", via: "close", signal: "cancelUpdateClicked" },
            { tag: "owner's own leave", state: "ConfirmingUpdate", via: "owner", signal: "supportClicked" },
        ]
    }
    function test_leavingARunningUpdateAsks(data) {
        const page = makePage()
        page.state = data.state
        page.updateSessionRunning = true
        const header = headerButtons(page)
        verify(header.close, "close shown while the session runs")
        function leave() {
            if (data.via === "close")
                header.right.clicked()
            else if (data.via === "back")
                header.left.clicked()
            else if (data.via === "skip")
                child(page, "button2").clicked()
            else
                page.confirmLeave(page.supportClicked)
        }
        leave()
        compare(emitted, [])
        const dialog = page.leaveDialog
        tryVerify(function () { return dialog.opened })
        compare(dialog.title, "Important: Do not close the app")
        compare(dialog.description, "Leaving now stops the update. Your device stays in update mode until you run the update again.")
        compare(dialog.buttons, ["Keep updating", "Leave"])
        findChild(dialog.contentItem, "dialogButton0").clicked()
        tryVerify(function () { return !dialog.visible })
        compare(emitted, [], "kept updating")
        leave()
        tryVerify(function () { return dialog.opened })
        findChild(dialog.contentItem, "dialogButton1").clicked()
        compare(emitted, [data.signal])
        tryVerify(function () { return !dialog.visible })
    }

    function test_noSessionLeavesAtOnce() {
        const page = makePage()
        page.state = "ConnectingToRing"
        verify(!headerButtons(page).close)
        child(page, "button2").clicked()
        compare(emitted, ["skipUpdateClicked"])
        verify(!page.leaveDialog.visible)
    }

    function test_closedWithTheDialogOpen() {
        const page = makePage()
        page.state = "UpdateInProgress"
        page.updateSessionRunning = true
        headerButtons(page).right.clicked()
        tryVerify(function () { return page.leaveDialog.opened })
        page.destroy()
        wait(50)
        compare(emitted, [])
    }
}
