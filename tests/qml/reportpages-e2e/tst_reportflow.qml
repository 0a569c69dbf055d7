import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// The issue report on the real bug-report controller, the paired virtual
// ring on its charger and the local support and translation services.
TestCase {
    id: testCase
    name: "ReportFlowEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 852

    Style.VaxonAppBackground { anchors.fill: parent }

    Component {
        id: flowComponent
        ReportIssueFlow { width: testCase.width; height: testCase.height }
    }

    function stackOf(flow) { return findChild(flow, "reportStack") }
    function topPage(flow) { return stackOf(flow).currentItem }
    function waitIdle(flow) { tryVerify(() => !stackOf(flow).busy, 5000) }
    function press(page, name) {
        const button = findChild(page, name)
        verify(button, name)
        button.clicked()
    }
    function rowTexts(flow) {
        const list = findChild(topPage(flow), "attachmentList")
        const texts = []
        for (let i = 0; i < list.count; ++i) {
            const row = list.itemAtIndex(i)
            if (row && row.item)
                texts.push(row.item.objectName === "userRow" ? findChild(row.item, "userRowName").text
                                                              : findChild(row.item, "fixedRowText").text)
        }
        return texts
    }

    // Description, ring logs from the ring on its charger, a picked file, Send.
    function reportWithRingLogsAndAFile(flow, fileName) {
        findChild(topPage(flow), "descriptionEditor").text = "The ring blinks red twice."
        wait(0)
        press(topPage(flow), "continueButton")
        waitIdle(flow)
        press(topPage(flow), "uploadRingLogsButton")
        waitIdle(flow)
        press(topPage(flow), "prepareContinueButton")
        waitIdle(flow)
        compare(findChild(topPage(flow), "logDownloaderStackView").currentItem.objectName, "logDownloadProcessPage")
        tryVerify(() => topPage(flow).objectName === "attachmentListPage", 60000, topPage(flow).objectName)
        waitIdle(flow)
        tryVerify(() => rowTexts(flow).some(t => t.startsWith("Ring logs:")), 5000, "the ring's log is listed")
        const picker = findChild(flow, "imageChooser")
        picker.selectedFile = e2eWorld.makeUserFile(fileName, "picture bytes")
        picker.accepted()
        tryVerify(() => rowTexts(flow).indexOf(fileName) >= 0, 5000, "the picked file is listed")
        const image = grabImage(flow)
        const wrong = Picture.pageProblem(image, flow, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", "report-e2e-attachments: " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/report-e2e-attachments.png")
        press(topPage(flow), "sendReportButton")
        waitIdle(flow)
    }

    function test_reportSent() {
        e2eWorld.setPaired(true)
        e2eWorld.setOnCharger(true)
        e2eWorld.fillLog(2)
        const flow = createTemporaryObject(flowComponent, testCase)
        reportWithRingLogsAndAFile(flow, "screenshot.png")
        tryVerify(() => topPage(flow).objectName === "issueUploadSuccessPage", 60000, topPage(flow).objectName)
        const key = e2eWorld.lastRequestKey()
        verify(key.length > 0)
        compare(findChild(topPage(flow), "successTicketText").text, "Your Ticket ID is\n" + key)
        verify(e2eWorld.attachmentNamesByPython(0).indexOf("screenshot.png") >= 0,
               "Python reads the file's base name from the form")
    }

    function test_attachmentRefusedThenSentAgain() {
        e2eWorld.setPaired(true)
        e2eWorld.setOnCharger(true)
        e2eWorld.fillLog(1)
        const before = e2eWorld.requestLog().length
        e2eWorld.failAttachment(2, 502)
        const flow = createTemporaryObject(flowComponent, testCase)
        reportWithRingLogsAndAFile(flow, "second.png")
        tryVerify(() => topPage(flow).objectName === "issueUploadFailedPage", 60000, topPage(flow).objectName)
        waitIdle(flow)
        const key = e2eWorld.lastRequestKey()
        compare(topPage(flow).failureReason, "Log upload failed")
        compare(findChild(topPage(flow), "uploadSkipButton").text, "Skip")
        compare(findChild(topPage(flow), "failedTicketText").text, "Your Ticket ID is\n" + key)
        compare(findChild(topPage(flow), "errorReasonText").text, "Bad gateway")
        const image = grabImage(flow)
        const wrong = Picture.pageProblem(image, flow, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", "report-e2e-upload-failed: " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/report-e2e-upload-failed.png")
        press(topPage(flow), "uploadTryAgainButton")
        tryVerify(() => topPage(flow).objectName === "issueUploadSuccessPage", 60000, topPage(flow).objectName)
        compare(findChild(topPage(flow), "successTicketText").text, "Your Ticket ID is\n" + key)
        const log = e2eWorld.requestLog().slice(before)
        compare(log.filter(line => line === "POST /api/requests").length, 1, "the request is made once")
        verify(log.every(line => line === "POST /api/requests" || line === "POST /api/requests/" + key + "/attachments"
                         || !line.startsWith("POST /api/requests")), log.join("\n"))
        // The refused second attachment goes again first, then the rest; none twice else.
        const names = e2eWorld.attachmentNamesByPython(before)
        verify(names.length >= 3, names.join(", "))
        compare(names[2], names[1], "the retry starts with the refused attachment")
        compare(new Set(names).size, names.length - 1)
        verify(names.indexOf("second.png") >= 0, "Python reads the file's base name from the form")
    }

    // The link drops during the log transfer: before the first byte the
    // download failed; after it, what arrived is attached.
    function test_linkDrops_data() {
        return [
            { tag: "before the first byte", chunks: 0, next: "logDownloadFailedPage" },
            { tag: "after the first bytes", chunks: 1, next: "attachmentListPage" },
        ]
    }

    function test_linkDrops(data) {
        e2eWorld.setPaired(true)
        e2eWorld.setOnCharger(true)
        e2eWorld.fillLog(3)
        e2eWorld.dropLinkDuringLogTransfer(data.chunks)
        const flow = createTemporaryObject(flowComponent, testCase)
        findChild(topPage(flow), "descriptionEditor").text = "Drops"
        wait(0)
        press(topPage(flow), "continueButton")
        waitIdle(flow)
        press(topPage(flow), "uploadRingLogsButton")
        waitIdle(flow)
        press(topPage(flow), "prepareContinueButton")
        tryVerify(() => topPage(flow).objectName === data.next, 60000, topPage(flow).objectName)
        waitIdle(flow)
        if (data.next === "logDownloadFailedPage") {
            compare(topPage(flow).failureReason, "Bluetooth error")
        } else {
            tryVerify(() => rowTexts(flow).some(t => t.indexOf("ring logs:") >= 0 || t.indexOf("Ring logs:") >= 0),
                      5000, rowTexts(flow).join(" | "))
        }
        tryVerify(() => !e2eWorld.ringLinked(), 20000)
    }

    // Without a paired device: the device list searches, then shows the ring
    // under the flow's title with "Connect" and "Skip"; the chosen ring's log
    // is fetched and listed.
    function test_deviceChosenFromTheList() {
        e2eWorld.setPaired(false)
        e2eWorld.setOnCharger(true)
        e2eWorld.fillLog(1)
        const flow = createTemporaryObject(flowComponent, testCase)
        findChild(topPage(flow), "descriptionEditor").text = "Unpaired"
        wait(0)
        press(topPage(flow), "continueButton")
        waitIdle(flow)
        press(topPage(flow), "uploadRingLogsButton")
        waitIdle(flow)
        press(topPage(flow), "prepareContinueButton")
        const selection = findChild(topPage(flow), "logDownloaderStackView").currentItem
        compare(selection.objectName, "logDownloadDeviceSelectionPage")
        const connect = findChild(selection, "reportDeviceConnectPage")
        const views = findChild(connect, "viewStack")
        tryVerify(() => views.currentItem && views.currentItem.objectName === "devicesFound", 30000)
        verify(!findChild(selection, "anyDeviceLookupTimer").running, "the first listed ring stops the search timer")
        compare(findChild(views.currentItem, "devicesFoundToolbar").pageTitle, "Report issue")
        compare(findChild(views.currentItem, "selectDeviceText").text, "Select device to download logs")
        waitIdle(flow)
        const image = grabImage(flow)
        const wrong = Picture.pageProblem(image, flow, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", "report-e2e-device-list: " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/report-e2e-device-list.png")
        const list = findChild(views.currentItem, "deviceList")
        tryVerify(() => list.count > 0 && list.itemAtIndex(0))
        connect.chooseRow(list.itemAtIndex(0).ringSelectableId)
        connect.connectChosen()
        compare(findChild(topPage(flow), "logDownloaderStackView").currentItem.objectName, "logDownloadProcessPage")
        tryVerify(() => topPage(flow).objectName === "attachmentListPage", 60000, topPage(flow).objectName)
        waitIdle(flow)
        tryVerify(() => rowTexts(flow).some(t => t.indexOf("ing logs:") >= 0 && !t.startsWith("Application")), 5000,
                  rowTexts(flow).join(" | "))
        e2eWorld.setPaired(true)
    }
}
