import QtQuick
import QtTest
import VaxonApp

// The views of both update pages: the time-to-update heading and steps for a
// ring and a stick, the device list's rows and clicks, the progress arc and
// its animation, the hint and the result views.
TestCase {
    id: testCase
    name: "UpdateViews"
    when: windowShown
    visible: true
    width: 393
    height: 800

    readonly property QtObject c: bundleUpdateController

    Component { id: otaComponent; OtaPage { width: testCase.width; height: testCase.height } }
    Component { id: seComponent; SecureElementUpdatePage { width: testCase.width; height: testCase.height } }
    Component { id: deviceComponent; QtObject { property string serialNumber: ""; property int xjVersion: 3 } }
    ListModel { id: devices }

    function init() {
        c.bootloaderUpdatePending = false
        c.firmwareUpdatePending = false
        c.secureElementUpdatePending = false
        c.secureElementTargetVersion = ""
        c.ringConnector.discoveryModel = null
        c.clearCalls()
        app.deviceManager.activeDevice = null
        ring.serialNumber = ""
        rootContext.set("EXTERNAL_RELEASE", true)
        devices.clear()
    }
    function useDevice(xj) {
        app.deviceManager.activeDevice = createTemporaryObject(deviceComponent, testCase, { serialNumber: "S1", xjVersion: xj })
    }
    function visibleSteps(view) {
        const texts = []
        const grid = findChild(view, "steps")
        for (let i = 0; i < grid.children.length; ++i) {
            const cell = grid.children[i]
            if (cell.visible && cell.text !== undefined)
                texts.push(String(cell.text))
        }
        return texts
    }

    function test_headingRule_data() {
        return [
            { tag: "no secure element", pending: false, active: false, target: "", heading: "Planned update: 6.5.0", warning: "" },
            { tag: "pending, version unknown", pending: true, active: false, target: "",
              heading: "Planned update: 6.5.0\nSecure Element: checking...",
              warning: "This update includes a Secure Element change that may permanently remove credentials stored on your device." },
            { tag: "pending, version known", pending: true, active: false, target: "2.9",
              heading: "Planned update: 6.5.0\nSecure Element: 2.9",
              warning: "This update includes a Secure Element change that may permanently remove credentials stored on your device." },
            { tag: "running, version unknown", pending: false, active: true, target: "", heading: "Secure Element update",
              warning: "This Secure Element update may permanently remove credentials stored on your device." },
            { tag: "running, version known", pending: false, active: true, target: "2.9", heading: "Secure Element update: 2.9",
              warning: "This Secure Element update may permanently remove credentials stored on your device." },
        ]
    }
    function test_headingRule(data) {
        c.secureElementUpdatePending = data.pending
        c.secureElementTargetVersion = data.target
        const page = createTemporaryObject(otaComponent, testCase, { updateVersion: "6.5.0", secureElementStageActive: data.active })
        page.state = "TimeToUpdate"
        const view = page.contentLoader.item
        compare(findChild(view, "heading").text, data.heading)
        const warning = findChild(view, "credentialWarning")
        compare(warning.visible, data.warning !== "")
        if (data.warning !== "")
            compare(warning.text, data.warning)
    }

    function test_headingFollowsTheTargetVersion() {
        c.secureElementUpdatePending = true
        const page = createTemporaryObject(otaComponent, testCase, { updateVersion: "6.5.0" })
        page.state = "TimeToUpdate"
        const heading = findChild(page.contentLoader.item, "heading")
        compare(heading.text, "Planned update: 6.5.0\nSecure Element: checking...")
        c.secureElementTargetVersion = "2.9"
        compare(heading.text, "Planned update: 6.5.0\nSecure Element: 2.9")
    }

    function test_stepRule_data() {
        return [
            { tag: "update page, ring", page: "ota", xj: 3, steps: ["Connect your device to its charging cable.", "Connect the cable to a USB power supply."],
              counters: ["1", "2"], picture: "connect-charger.png" },
            { tag: "update page, stick", page: "ota", xj: 4, steps: ["Connect your device to a USB port."], counters: ["1"],
              picture: "orvalet-charging.svg" },
            { tag: "secure-element page, ring", page: "se", xj: 3,
              steps: ["Connect your device to its charging cable.", "Connect the cable to a USB power supply.", "Ensure Bluetooth and internet connectivity."],
              counters: ["1", "2", "3"], picture: "connect-charger.png" },
            { tag: "secure-element page, stick", page: "se", xj: 4,
              steps: ["Connect your device to a USB port.", "Ensure Bluetooth and internet connectivity."], counters: ["1", "2"],
              picture: "orvalet-charging.svg" },
        ]
    }
    function test_stepRule(data) {
        useDevice(data.xj)
        const page = createTemporaryObject(data.page === "ota" ? otaComponent : seComponent, testCase)
        page.state = "TimeToUpdate"
        const view = page.contentLoader.item
        const cells = visibleSteps(view)
        // Counters and texts alternate in the grid.
        compare(cells.filter((t, i) => i % 2 === 1), data.steps)
        compare(cells.filter((t, i) => i % 2 === 0), data.counters)
        verify(String(findChild(view, "devicePicture").source).endsWith(data.picture))
        if (data.page === "se") {
            compare(findChild(view, "credentialWarning").text, "This action will permanently remove any credentials from your device.")
            verify(!findChild(view, "secureelementComboBox").visible, "no chooser in external builds")
        }
    }

    function test_channelChooserInInternalBuilds() {
        rootContext.set("EXTERNAL_RELEASE", false)
        const channels = c.secureElementChannels
        channels.append({ channelDisplayName: "Stable (2.9)" })
        channels.append({ channelDisplayName: "Beta (3.0)" })
        channels.selectedChannelIndex = 0
        const page = createTemporaryObject(seComponent, testCase)
        page.state = "TimeToUpdate"
        const combo = findChild(page.contentLoader.item, "secureelementComboBox")
        verify(combo.visible)
        compare(combo.currentIndex, 0)
        channels.refreshingModel = true
        verify(!combo.enabled)
        channels.refreshingModel = false
        verify(combo.enabled)
        combo.activated(1)
        compare(channels.selectedChannelIndex, 1)
        channels.selectedChannelIndex = 0
        compare(combo.currentIndex, 0, "follows the model again")
        channels.clear()
        channels.selectedChannelIndex = -1
    }

    function test_deviceList() {
        devices.append({ ringName: "XJ3-0001", ringConnectable: true, deviceInfo: "a", ringDebugString: "" })
        devices.append({ ringName: "XJ3-0002-with-a-very-long-name-that-does-not-fit-the-row-at-all", ringConnectable: false,
                         deviceInfo: "b", ringDebugString: "" })
        c.ringConnector.discoveryModel = devices
        const page = createTemporaryObject(seComponent, testCase, { showScannedDeviceListInSearching: true })
        page.state = "SearchingForRing"
        page.pairingInstructionsDialog.close()
        const view = page.contentLoader.item
        tryCompare(view.list, "count", 2)
        const first = view.list.itemAtIndex(0), second = view.list.itemAtIndex(1)
        const firstName = findChild(first, "rowName"), secondName = findChild(second, "rowName")
        compare(String(firstName.color), String(Qt.color("#F9FAFB")))
        compare(String(secondName.color), String(Qt.color("#D9D9D9D9")))
        verify(secondName.truncated, "a long name ends in an ellipsis")
        second.clicked()
        compare(c.calls, [], "not connectable: ignored")
        first.clicked()
        first.clicked()
        compare(c.calls, ["selectRingForUpdate XJ3-0001", "selectRingForUpdate XJ3-0001"], "every click reaches the controller")
        devices.remove(0)
        tryCompare(view.list, "count", 1)
        c.ringConnector.discoveryModel = null
        compare(view.list.count, 0)
    }

    // The arc: primary100 from the top clockwise; at 50 % it covers 3
    // o'clock and leaves 9 o'clock to the track.
    function test_arcSampled() {
        const page = createTemporaryObject(otaComponent, testCase, { updateProgress: 50 })
        page.state = "UpdateInProgress"
        const circle = findChild(page.contentLoader.item, "progressCircle")
        compare(findChild(circle, "percentage").text, "50%")
        const mid = 88
        // The canvas paints on a later frame; the window is sampled where
        // the circle lies.
        page.updateProgress = 49
        page.updateProgress = 50
        waitForRendering(page)
        wait(150)
        const whole = grabImage(testCase)
        function at(x, y) {
            const point = circle.mapToItem(testCase, x, y)
            return String(whole.pixel(Math.round(point.x), Math.round(point.y))).toLowerCase()
        }
        compare(at(mid + 80, mid), "#b5a1f4", "3 o'clock is arc")
        verify(at(mid - 80, mid) !== "#b5a1f4", "9 o'clock is track")
        compare(at(mid, mid - 80), "#b5a1f4", "the arc starts at the top")
    }
    function test_arcAnimatesOver100ms() {
        const page = createTemporaryObject(otaComponent, testCase, { updateProgress: 20 })
        page.state = "UpdateInProgress"
        const arc = findChild(page.contentLoader.item, "progressArc")
        compare(arc.progress, 0.2, "a view made later shows the value at once")
        page.updateProgress = 60
        compare(findChild(page.contentLoader.item, "percentage").text, "60%", "the number jumps")
        verify(page.updateProgressForAnimation < 60, "the arc follows")
        tryCompare(arc, "progress", 0.6, 1000)
        page.updateProgress = 0
        tryCompare(arc, "progress", 0, 1000)
        page.updateProgress = 100
        compare(findChild(page.contentLoader.item, "percentage").text, "100%")
        tryCompare(arc, "progress", 1, 1000)
    }

    function test_progressLineAndHint() {
        const page = createTemporaryObject(otaComponent, testCase)
        page.state = "UpdateInProgress"
        const view = page.contentLoader.item
        const line = findChild(view, "progressLine")
        verify(!line.visible)
        page.progressLineText = "Updating firmware..."
        verify(line.visible)
        const hint = findChild(view, "userHintFrame")
        verify(!hint.visible)
        page.userHint = "Keep the device close"
        verify(hint.visible)
        compare(hint.font.weight, 700)
        verify(!findChild(view, "doNotLeaveLine").visible)
        const se = createTemporaryObject(seComponent, testCase)
        se.state = "UpdateInProgress"
        verify(findChild(se.contentLoader.item, "doNotLeaveLine").visible)
        verify(!findChild(se.contentLoader.item, "progressLine").visible)
    }

    function test_resultViews() {
        const page = createTemporaryObject(otaComponent, testCase, { updateVersion: "" })
        page.state = "UpdateSuccess"
        compare(findChild(page.contentLoader.item, "versionLine").text, "Version ")
        page.state = "NoUpdateAvailable"
        verify(!findChild(page.contentLoader.item, "versionLine").visible)
        const se = createTemporaryObject(seComponent, testCase, { updateVersion: "2.9" })
        se.state = "NoUpdateAvailable"
        compare(findChild(se.contentLoader.item, "versionLine").text, "Current Version 2.9")
        se.state = "UpdateSuccess"
        verify(!findChild(se.contentLoader.item, "versionLine").visible)
        const success = findChild(se.contentLoader.item, "successPicture")
        tryCompare(success, "status", Image.Ready)
        compare(success.sourceSize.width, 210)
        compare(success.sourceSize.height, 211)
        se.state = "ConnectionLost"
        const fail = findChild(se.contentLoader.item, "failurePicture")
        tryCompare(fail, "status", Image.Ready)
        compare(fail.sourceSize.width, 211)
        compare(fail.sourceSize.height, 211)
    }

    // The failure view of both pages: a short text leaves the picture 48 px
    // from the top and the text 80 px below it, without scrolling; a long one
    // scrolls to its own end and no further.
    function test_failureViewLayout_data() {
        return [
            { tag: "update page, short", component: otaComponent, repeat: 1 },
            { tag: "secure-element page, short", component: seComponent, repeat: 1 },
            { tag: "update page, long", component: otaComponent, repeat: 120 },
            { tag: "secure-element page, long", component: seComponent, repeat: 120 },
        ]
    }
    function test_failureViewLayout(data) {
        const page = createTemporaryObject(data.component, testCase)
        page.state = "GeneralFailure"
        page.generalFailureReason = "The device could not be reached. ".repeat(data.repeat)
        const view = page.contentLoader.item
        compare(view.objectName, "updateFailureView")
        const picture = findChild(view, "failurePicture")
        const text = findChild(view, "failureText")
        tryCompare(picture, "status", Image.Ready)
        waitForRendering(view)
        if (data.repeat === 1) {
            compare(view.contentHeight, view.height)
            compare(picture.y, 48)
            compare(text.y - (picture.y + picture.height), 80)
        } else {
            verify(view.contentHeight > view.height)
            compare(view.contentHeight, text.y + text.height)
        }
    }

    function test_infoFrame() {
        const page = createTemporaryObject(otaComponent, testCase)
        page.state = "SearchingForRing"
        const frame = findChild(page.contentLoader.item, "whileUpdatingInfoFrame")
        const text = findChild(frame, "infoText")
        compare(text.textFormat, Text.RichText)
        verify(text.text.indexOf("<li>the app open and near your device</li>") > 0)
        tryCompare(findChild(frame, "infoIcon"), "status", Image.Ready)
    }
}
