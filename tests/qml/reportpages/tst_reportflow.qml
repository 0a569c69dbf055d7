import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// The issue-report flow on a scripted report controller: the description
// checks, the ways through the inner stack, the device-type rule, the
// attachment rows, the two device-search timers (shortened to 300 ms through
// the settings the pages read), the upload outcomes and the percentages.
TestCase {
    id: testCase
    name: "ReportFlow"
    when: windowShown
    visible: true
    width: 393
    height: 852

    Style.VaxonAppBackground { anchors.fill: parent }

    Component {
        id: fakeControllerComponent
        QtObject {
            property string issueDescription: ""
            property string email: ""
            property var reportAttachments: []
            property string issueId: ""
            property string errorReason: ""
            property real downloadProgress: 0
            property real uploadProgress: 0
            property bool connectionInProgress: true
            // A download that fails as it starts reports this reason at once.
            property string failureOnStart: ""
            property var calls: []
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
            function record(call) { calls = calls.concat([call]) }
            function beginBugReport() {
                record("beginBugReport")
                issueDescription = ""
                email = ""
                reportAttachments = [{ isUser: false, name: "Application logs", contentSize: 2048, url: "",
                                       displayName: "" }]
            }
            function closeBugReport() { record("closeBugReport") }
            function commitIssueDescription() { record("commitIssueDescription " + issueDescription) }
            function appendUrl(url) { record("appendUrl " + url) }
            function removeUrl(url) { record("removeUrl " + url) }
            function startLogDownload() {
                record("startLogDownload")
                if (failureOnStart !== "")
                    logDownloadFailed(failureOnStart)
            }
            function stopLogDownload() { record("stopLogDownload") }
            function ringLogDeviceChosen(name) { record("ringLogDeviceChosen " + name) }
            function commitToUpload() { record("commitToUpload") }
            function startLogUpload() { record("startLogUpload") }
            function count(call) { return calls.filter(c => c === call).length }
        }
    }

    Component {
        id: fakeAppComponent
        QtObject {
            property bool isPaired: true
            property string uniqueId: "log-0001"
            property QtObject deviceManager: QtObject { property QtObject activeDevice: null }
        }
    }
    Component { id: fakeDeviceComponent; QtObject { property int xjVersion: 0; property string serialNumber: "" } }
    Component { id: fakePairComponent; QtObject { property int selectedXj: 0 } }

    Component {
        id: flowComponent
        ReportIssueFlow { width: testCase.width; height: testCase.height }
    }
    Component { id: spyComponent; SignalSpy {} }

    property QtObject controller: null
    property QtObject fakeApp: null
    property QtObject fakeRing: null
    property QtObject fakePair: null

    function init() {
        settings.ringDiscoveryTimeout = 300
        controller = fakeControllerComponent.createObject(testCase)
        fakeApp = fakeAppComponent.createObject(testCase)
        fakeRing = fakeDeviceComponent.createObject(testCase)
        fakePair = fakePairComponent.createObject(testCase)
        pageContext.set("bugReportController", controller)
        pageContext.set("app", fakeApp)
        pageContext.set("ring", fakeRing)
        pageContext.set("ringPairController", fakePair)
    }

    property Item currentFlow: null

    function makeFlow() {
        currentFlow = flowComponent.createObject(testCase)
        verify(currentFlow)
        return currentFlow
    }

    // The flow goes before the stand-ins it reads, as in the app.
    function cleanup() {
        if (currentFlow)
            currentFlow.destroy()
        currentFlow = null
        wait(0)
        for (const stand of [controller, fakeApp, fakeRing, fakePair]) {
            if (stand)
                stand.destroy()
        }
        wait(0)
    }

    function stackOf(flow) { return findChild(flow, "reportStack") }
    function topPage(flow) { return stackOf(flow).currentItem }
    function waitIdle(flow) { tryVerify(() => !stackOf(flow).busy) }
    function names(flow) {
        const stack = stackOf(flow)
        const result = []
        for (let i = 0; i < stack.depth; ++i)
            result.push(stack.get(i).objectName)
        return result
    }
    function press(page, name) {
        const button = findChild(page, name)
        verify(button, name)
        button.clicked()
    }
    function toAttachments(flow) {
        press(topPage(flow), "continueButton")
    }
    function describe(flow, text) {
        findChild(topPage(flow), "descriptionEditor").text = text
        wait(0)
    }

    function test_aNewFlowBeginsAReportAndItsEndClosesIt() {
        const flow = makeFlow()
        compare(controller.calls, ["beginBugReport"])
        compare(findChild(topPage(flow), "descriptionEditor").text, "")
        flow.destroy()
        currentFlow = null
        wait(0)
        compare(controller.calls[controller.calls.length - 1], "closeBugReport")
    }

    function test_descriptionChecks() {
        const flow = makeFlow()
        const page = topPage(flow)
        const email = findChild(page, "emailField")
        email.text = "a@b"
        wait(0)
        press(page, "continueButton")
        verify(findChild(page, "describeWarning").visible)
        verify(findChild(page, "emailWarning").visible)
        compare(findChild(page, "describeWarningTimer").interval, 2000)
        compare(findChild(findChild(page, "emailWarning"), "hideTimer").interval, 3000)
        compare(names(flow), ["descriptionPage"])
        // The e-mail completed to a match hides its warning at once.
        email.text = "a@b.c"
        verify(!findChild(page, "emailWarning").visible)
        compare(controller.email, "a@b")
        wait(0)
        compare(controller.email, "a@b.c", "the text reaches the controller once the event is done")
        // Blanks are a description; an empty e-mail is fine.
        email.text = ""
        describe(flow, "   ")
        press(page, "continueButton")
        waitIdle(flow)
        compare(names(flow), ["descriptionPage", "uploadLogsQuestionPage"])
        compare(controller.calls[controller.calls.length - 1], "commitIssueDescription    ")
        // Back shows the texts as typed.
        topPage(flow).goBack()
        waitIdle(flow)
        compare(findChild(topPage(flow), "descriptionEditor").text, "   ")
    }

    function test_emailValidator_data() {
        return [
            { tag: "a@b.c", text: "a@b.c", acceptable: true },
            { tag: "a@b", text: "a@b", acceptable: false },
            { tag: "two dots", text: "first.last@mail.example.org", acceptable: true },
        ]
    }

    function test_emailValidator(data) {
        const flow = makeFlow()
        const email = findChild(topPage(flow), "emailField")
        email.forceActiveFocus()
        for (const ch of data.text)
            keyClick(ch)
        compare(email.text, data.text)
        compare(email.acceptableInput, data.acceptable)
        keyClick(Qt.Key_Space)
        compare(email.text, data.text, "a blank cannot be typed")
    }

    function test_skipGoesToTheListWhereBackDoesNothing() {
        const flow = makeFlow()
        describe(flow, "It blinks")
        toAttachments(flow)
        waitIdle(flow)
        press(topPage(flow), "skipButton")
        waitIdle(flow)
        compare(names(flow), ["descriptionPage", "attachmentListPage"])
        flow.goBack()
        waitIdle(flow)
        compare(names(flow), ["descriptionPage", "attachmentListPage"])
    }

    function test_deviceType_data() {
        return [
            { tag: "active stick", active: 4, selected: 0, serial: "", type: 4,
              text: "Please connect your device to a USB port to upload ring logs." },
            { tag: "chosen while pairing", active: 0, selected: 4, serial: "", type: 4 },
            { tag: "small k", active: 0, selected: 0, serial: "k123", type: 4 },
            { tag: "R", active: 0, selected: 0, serial: "R123", type: 3 },
            { tag: "X", active: 0, selected: 0, serial: "X123", type: 3,
              text: "Please connect ring to a charge cable to upload ring logs." },
            { tag: "active ring over chosen stick", active: 3, selected: 4, serial: "K1", type: 3 },
        ]
    }

    function test_deviceType(data) {
        if (data.active) {
            fakeApp.deviceManager.activeDevice = fakeDeviceComponent.createObject(fakeApp, { xjVersion: data.active })
        }
        fakePair.selectedXj = data.selected
        fakeRing.serialNumber = data.serial
        const flow = makeFlow()
        compare(flow.deviceType, data.type)
        if (data.text) {
            describe(flow, "x")
            toAttachments(flow)
            waitIdle(flow)
            press(topPage(flow), "uploadRingLogsButton")
            waitIdle(flow)
            compare(findChild(topPage(flow), "prepareText").text, data.text)
            verify(String(findChild(topPage(flow), "prepareImage").source).endsWith(
                       data.type === 4 ? "orvalet-charging.svg" : "connect-charger.png"))
        }
    }

    function toLogDownload(flow) {
        describe(flow, "x")
        toAttachments(flow)
        waitIdle(flow)
        press(topPage(flow), "uploadRingLogsButton")
        waitIdle(flow)
        press(topPage(flow), "prepareContinueButton")
        compare(names(flow), ["descriptionPage", "uploadLogsQuestionPage", "logDownloadPage"])
    }

    function inner(flow) { return findChild(topPage(flow), "logDownloaderStackView").currentItem }

    // Both device-search timers: fired, or stopped for good by the connector.
    function test_lookupTimers_data() {
        return [
            { tag: "paired, never connecting", paired: true, stop: false },
            { tag: "paired, connecting in time", paired: true, stop: true },
            { tag: "unpaired, nothing listed", paired: false, stop: false },
            { tag: "unpaired, a ring listed", paired: false, stop: true },
        ]
    }

    function test_lookupTimers(data) {
        fakeApp.isPaired = data.paired
        const flow = makeFlow()
        toLogDownload(flow)
        const page = inner(flow)
        compare(page.objectName, data.paired ? "logDownloadProcessPage" : "logDownloadDeviceSelectionPage")
        compare(controller.count("startLogDownload"), 1)
        const timer = findChild(page, data.paired ? "pairedDeviceLookupTimer" : "anyDeviceLookupTimer")
        compare(timer.interval, 300)
        verify(timer.running)
        if (data.stop) {
            if (data.paired)
                controller.loggingConnector.connectingToDevice("XJ3-0001")
            else
                controller.loggingConnector.discoveryModel.firstElementAdded()
            verify(!timer.running)
            wait(600)
            compare(topPage(flow).objectName, "logDownloadPage")
            return
        }
        tryVerify(() => topPage(flow).objectName === "logDownloadFailedPage", 3000)
        compare(topPage(flow).failureReason, "Ring not detected")
        waitIdle(flow)
        compare(controller.count("stopLogDownload"), 1)
        // Try again: a new log-download page, a new download (whose search
        // limit must not run out while the test looks).
        settings.ringDiscoveryTimeout = 30000
        press(topPage(flow), "downloadTryAgainButton")
        waitIdle(flow)
        compare(topPage(flow).objectName, "logDownloadPage")
        compare(controller.count("startLogDownload"), 2)
    }

    function test_downloadOutcomes_data() {
        return [
            { tag: "failed", act: c => c.logDownloadFailed("No device found"), next: "logDownloadFailedPage" },
            { tag: "finished", act: c => c.logDownloadFinished(), next: "attachmentListPage" },
        ]
    }

    function test_downloadOutcomes(data) {
        settings.ringDiscoveryTimeout = 30000
        const flow = makeFlow()
        toLogDownload(flow)
        data.act(controller)
        waitIdle(flow)
        compare(topPage(flow).objectName, data.next)
        if (data.next === "logDownloadFailedPage") {
            compare(topPage(flow).failureReason, "No device found")
            press(topPage(flow), "sendWithoutLogsButton")
            waitIdle(flow)
            compare(topPage(flow).objectName, "attachmentListPage")
        }
        compare(controller.count("stopLogDownload"), 1)
    }

    // The first failure counts whenever it comes: one reported as the
    // download starts, while the log page is still being made, leads to the
    // failure page with its own reason; the device search's limit that runs
    // out later changes nothing.
    function test_failureAsTheDownloadStarts_data() {
        return [
            { tag: "paired", paired: true, timer: "pairedDeviceLookupTimer" },
            { tag: "unpaired", paired: false, timer: "anyDeviceLookupTimer" },
        ]
    }

    function test_failureAsTheDownloadStarts(data) {
        settings.ringDiscoveryTimeout = 30000
        fakeApp.isPaired = data.paired
        controller.failureOnStart = "Bluetooth error"
        const flow = makeFlow()
        toLogDownload(flow)
        waitIdle(flow)
        // The search limit runs out (its own timer, fired at once).
        const timer = findChild(topPage(flow), data.timer)
        if (timer)
            timer.triggered()
        tryVerify(() => topPage(flow).objectName === "logDownloadFailedPage", 3000)
        compare(topPage(flow).failureReason, "Bluetooth error")
        waitIdle(flow)
        compare(names(flow), ["descriptionPage", "uploadLogsQuestionPage", "logDownloadFailedPage"])
        compare(controller.count("stopLogDownload"), 1)
    }

    function test_deviceSelectionPage() {
        fakeApp.isPaired = false
        const flow = makeFlow()
        toLogDownload(flow)
        const connect = findChild(inner(flow), "reportDeviceConnectPage")
        compare(connect.connectorReference, controller.loggingConnector)
        verify(connect.topBarVisible)
        for (const [name, text] of [["pageTitleDevicesFound", "Report issue"],
                                    ["selectDeviceString", "Select device to download logs"],
                                    ["connectButtonString", "Connect"], ["cancelButtonString", "Skip"]])
            compare(connect[name], text, name)
        connect.deviceItemChosen("XJ3-0001")
        compare(controller.calls[controller.calls.length - 1], "ringLogDeviceChosen XJ3-0001")
        compare(inner(flow).objectName, "logDownloadProcessPage")
        verify(!findChild(inner(flow), "pairedDeviceLookupTimer").running, "no limit once a device is chosen")
        // A back request changes nothing while the logs are fetched.
        flow.goBack()
        waitIdle(flow)
        compare(topPage(flow).objectName, "logDownloadPage")
        // Cancel goes back to the question.
        press(inner(flow), "downloadCancelButton")
        waitIdle(flow)
        compare(names(flow), ["descriptionPage", "uploadLogsQuestionPage"])
    }

    function test_skipAndBackFromTheDeviceList_data() {
        return [
            { tag: "skip", signal: "cancelClicked", stack: ["descriptionPage", "uploadLogsQuestionPage", "attachmentListPage"] },
            { tag: "back", signal: "backClicked", stack: ["descriptionPage", "uploadLogsQuestionPage"] },
        ]
    }

    function test_skipAndBackFromTheDeviceList(data) {
        fakeApp.isPaired = false
        const flow = makeFlow()
        toLogDownload(flow)
        findChild(inner(flow), "reportDeviceConnectPage")[data.signal]()
        waitIdle(flow)
        compare(names(flow), data.stack)
    }

    function toUpload(flow) {
        describe(flow, "x")
        toAttachments(flow)
        waitIdle(flow)
        press(topPage(flow), "skipButton")
        waitIdle(flow)
        press(topPage(flow), "sendReportButton")
        waitIdle(flow)
        compare(topPage(flow).objectName, "issueUploadScreen")
    }

    function test_uploadOutcomes() {
        const flow = makeFlow()
        toUpload(flow)
        compare(controller.count("commitToUpload"), 1)
        tryVerify(() => controller.count("startLogUpload") === 1, 2000, "the screen sends once it is active")
        // Failed before the request existed: "Cancel", no ticket.
        controller.errorReason = "<b>Server replied</b>: quota"
        controller.issueReportFailed()
        waitIdle(flow)
        compare(topPage(flow).objectName, "issueUploadFailedPage")
        compare(topPage(flow).failureReason, "Log upload failed")
        compare(findChild(topPage(flow), "uploadSkipButton").text, "Cancel")
        verify(!findChild(topPage(flow), "failedTicketText").visible)
        compare(findChild(topPage(flow), "errorReasonText").textFormat, Text.PlainText)
        // With the request made: "Skip" and the ticket.
        controller.issueId = "SUP-<7>"
        compare(findChild(topPage(flow), "uploadSkipButton").text, "Skip")
        compare(findChild(topPage(flow), "failedTicketText").text, "Your Ticket ID is\nSUP-<7>")
        compare(findChild(topPage(flow), "failedTicketText").textFormat, Text.PlainText)
        // Try again: a new screen sends again without committing again.
        press(topPage(flow), "uploadTryAgainButton")
        waitIdle(flow)
        compare(topPage(flow).objectName, "issueUploadScreen")
        compare(controller.count("startLogUpload"), 2)
        compare(controller.count("commitToUpload"), 1)
        controller.issueReportFinished()
        waitIdle(flow)
        compare(topPage(flow).objectName, "issueUploadSuccessPage")
        compare(findChild(topPage(flow), "successTicketText").text, "Your Ticket ID is\nSUP-<7>")
        const closed = spyComponent.createObject(testCase, { target: flow, signalName: "pageClosed" })
        press(topPage(flow), "gotItButton")
        compare(closed.count, 1)
        closed.destroy()
    }

    function test_percentages_data() {
        return [
            { tag: "0", progress: 0, text: "0%" },
            { tag: "0.001", progress: Math.fround(0.001), text: "1%" },
            { tag: "0.07", progress: Math.fround(0.07), text: "7%" },
            { tag: "0.5", progress: 0.5, text: "50%" },
            { tag: "0.999", progress: Math.fround(0.999), text: "100%" },
            { tag: "1", progress: 1, text: "100%" },
        ]
    }

    function test_percentages(data) {
        const flow = makeFlow()
        compare(flow.percentText(data.progress), data.text)
        toUpload(flow)
        controller.uploadProgress = data.progress
        compare(findChild(topPage(flow), "uploadPercent").text, data.text)
    }

    function test_attachmentRows() {
        const flow = makeFlow()
        controller.reportAttachments = [
            { isUser: false, name: "Application logs", contentSize: 0, url: "", displayName: "" },
            { isUser: false, name: "Ring logs", contentSize: 2048, url: "", displayName: "" },
            { isUser: true, name: "/home/u/<b>shot</b>.png", contentSize: 5, url: "file:///home/u/<b>shot</b>.png",
              displayName: "<b>shot</b>.png" },
        ]
        describe(flow, "x")
        toAttachments(flow)
        waitIdle(flow)
        press(topPage(flow), "skipButton")
        waitIdle(flow)
        const list = findChild(topPage(flow), "attachmentList")
        tryCompare(list, "count", 3)
        const fixed = findChild(list, "fixedRowText")
        compare(fixed.text, "Application logs: <font color=\"#B5A1F4\">0</font>")
        const user = findChild(list, "userRowName")
        compare(user.text, "<b>shot</b>.png")
        compare(user.textFormat, Text.PlainText)
        press(findChild(list, "userRow"), "removeButton")
        compare(controller.calls[controller.calls.length - 1], "removeUrl file:///home/u/<b>shot</b>.png")
        // The picker's accepted file goes to the controller.
        const picker = findChild(flow, "imageChooser")
        const picked = Qt.resolvedUrl("tst_reportflow.qml")
        picker.selectedFile = picked
        picker.accepted()
        compare(controller.calls[controller.calls.length - 1], "appendUrl " + picked)
        // Without attachment support the footer is gone.
        flow.attachmentsSupported = false
        verify(!findChild(list, "chooseFileButton").visible)
    }

    function test_closeButtonsEndTheFlow() {
        const flow = makeFlow()
        const closed = spyComponent.createObject(testCase, { target: flow, signalName: "pageClosed" })
        toUpload(flow)
        press(topPage(flow), "uploadCancelButton")
        compare(closed.count, 1)
        closed.destroy()
    }

    // Pictures of every page, for a person to look at.
    function shoot(flow, name) {
        waitIdle(flow)
        wait(200)
        waitForRendering(flow)
        const image = grabImage(flow)
        const wrong = Picture.pageProblem(image, flow, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/report-" + name + ".png")
    }

    function test_pictures() {
        settings.ringDiscoveryTimeout = 30000
        const flow = makeFlow()
        findChild(topPage(flow), "emailField").text = "a@b"
        wait(0)
        press(topPage(flow), "continueButton")
        // Both warnings held on screen for the picture.
        findChild(topPage(flow), "describeWarningTimer").stop()
        findChild(findChild(topPage(flow), "emailWarning"), "hideTimer").stop()
        shoot(flow, "description-warnings")
        describe(flow, "The ring blinks red twice after charging.")
        findChild(topPage(flow), "emailField").text = ""
        toAttachments(flow)
        shoot(flow, "question")
        press(topPage(flow), "uploadRingLogsButton")
        shoot(flow, "prepare")
        press(topPage(flow), "prepareContinueButton")
        controller.downloadProgress = 0.42
        controller.connectionInProgress = false
        shoot(flow, "download")
        controller.logDownloadFailed("Ring not found")
        shoot(flow, "download-failed")
        controller.reportAttachments = [
            { isUser: false, name: "Application logs", contentSize: 18234, url: "", displayName: "" },
            { isUser: false, name: "Ring logs", contentSize: 2048, url: "", displayName: "" },
            { isUser: true, name: "/home/u/screenshot.png", contentSize: 5, url: "file:///home/u/screenshot.png",
              displayName: "screenshot.png" } ]
        press(topPage(flow), "sendWithoutLogsButton")
        shoot(flow, "attachments")
        press(topPage(flow), "sendReportButton")
        controller.uploadProgress = 0.3
        shoot(flow, "upload")
        controller.issueId = "SUP-1042"
        controller.errorReason = "Server replied: attachment too large"
        controller.issueReportFailed()
        shoot(flow, "upload-failed")
        press(topPage(flow), "uploadTryAgainButton")
        controller.issueReportFinished()
        shoot(flow, "sent")
    }
}
