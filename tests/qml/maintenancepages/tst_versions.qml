import QtQuick
import QtTest
import VaxonApp
import VaxonStyle as Style

// The installed-versions flow and page: the five model rows of the table,
// the rows shown, the read request, leaving, and a failed read's reason.
TestCase {
    id: testCase
    name: "InstalledVersions"
    when: windowShown
    visible: true
    width: 393
    height: 800

    readonly property QtObject c: bundleUpdateController
    readonly property QtObject info: bundleUpdateController.bundleDeviceInfo

    Component { id: flowComponent; BundleUpdateFlow { width: testCase.width; height: testCase.height } }
    Component { id: pageComponent; BundleUpdatePage { width: testCase.width; height: testCase.height } }
    SignalSpy { id: closeSpy; signalName: "closeFlow" }

    function init() {
        info.loading = false
        info.hasSnapshot = false
        info.statusText = ""
        info.sourceLabel = ""
        info.firmwareVersion = ""
        info.bootloaderVersion = ""
        info.fidoAppletVersion = ""
        info.pivAppletVersion = ""
        c.clearCalls()
    }
    function makeFlow() {
        const flow = createTemporaryObject(flowComponent, testCase)
        closeSpy.clear()
        closeSpy.target = flow
        tryVerify(function () { return flow.stackView.currentItem !== null })
        return flow
    }
    // The flow's stack is the style module's: its pages slide in 200 ms.
    function test_flowStackIsTheStyles() {
        verify(makeFlow().stackView instanceof Style.StackView)
    }

    function seen(page) {
        return {
            busy: findChild(page, "busyIndicator").visible,
            hint: findChild(page, "tapHint").visible ? findChild(page, "tapHint").text : "",
            list: findChild(page, "versionList").visible,
            button: findChild(page, "button1").text,
            enabled: findChild(page, "button1").enabled
        }
    }

    function test_modelRows_data() {
        const tap = "Tap Refresh Device Info to read the installed bundle versions from the active ring."
        return [
            { tag: "no model", model: false, loading: false, snapshot: false,
              busy: false, hint: "Device info unavailable.", list: false, button: "Get Device Info", enabled: true },
            { tag: "idle, nothing read", model: true, loading: false, snapshot: false,
              busy: false, hint: tap, list: false, button: "Get Device Info", enabled: true },
            { tag: "first read", model: true, loading: true, snapshot: false,
              busy: true, hint: "", list: false, button: "Get Device Info", enabled: false },
            { tag: "re-read", model: true, loading: true, snapshot: true,
              busy: true, hint: "", list: false, button: "Refresh Device Info", enabled: false },
            { tag: "read", model: true, loading: false, snapshot: true,
              busy: false, hint: "", list: true, button: "Refresh Device Info", enabled: true },
        ]
    }
    function test_modelRows(data) {
        info.loading = data.loading
        info.hasSnapshot = data.snapshot
        const page = createTemporaryObject(pageComponent, testCase, { deviceInfoModel: data.model ? info : null })
        compare(page.pageTitle, "Device Info")
        compare(seen(page), { busy: data.busy, hint: data.hint, list: data.list, button: data.button, enabled: data.enabled })
        compare(findChild(page, "button2").text, "Cancel")
        const start = signalSpy.createObject(testCase, { target: page, signalName: "startBundleUpdateClicked" })
        findChild(page, "button1").clicked()
        compare(start.count, 1)
        start.destroy()
    }
    Component { id: signalSpy; SignalSpy {} }

    function test_rows() {
        info.hasSnapshot = true
        info.sourceLabel = "Cached ring state"
        info.statusText = "GetInfo request timed out"
        info.firmwareVersion = "6.4.0"
        info.bootloaderVersion = "2.1.9"
        info.fidoAppletVersion = "2.8"
        const page = makeFlow().stackView.currentItem
        compare(findChild(page, "sourceRow").text, "Source: Cached ring state")
        compare(findChild(page, "statusRow").text, "GetInfo request timed out")
        compare(findChild(page, "firmwareRow").text, "Firmware: 6.4.0")
        compare(findChild(page, "bootloaderRow").text, "Bootloader: 2.1.9")
        compare(findChild(page, "fidoRow").text, "FIDO: 2.8")
        compare(findChild(page, "pivRow").text, "PIV: Unavailable")
        compare(findChild(page, "firmwareRow").textFormat, Text.PlainText)
        info.statusText = ""
        verify(!findChild(page, "statusRow").visible)
        verify(findChild(page, "sourceRow").visible)
    }

    function test_readAndLeave() {
        const flow = makeFlow()
        const page = flow.stackView.currentItem
        findChild(page, "button1").clicked()
        compare(c.calls, ["requestBundleDeviceInfo"])
        info.loading = true
        verify(!findChild(page, "button1").enabled)
        for (const leave of ["button2", "back", "close", "goBack"]) {
            closeSpy.clear()
            if (leave === "button2")
                findChild(page, "button2").clicked()
            else if (leave === "back")
                findChild(page, "leftButtonLoader").item.clicked()
            else if (leave === "close")
                findChild(page, "rightButtonLoader").item.clicked()
            else
                flow.goBack()
            compare(closeSpy.count, 1, leave)
        }
    }

    // A failed read with no version to show keeps its reason in view.
    function test_failedReadWithoutCacheShowsItsReason() {
        const page = makeFlow().stackView.currentItem
        info.loading = true
        info.statusText = "Reading installed versions from device"
        info.loading = false
        info.statusText = "Active device has no bond address"
        compare(findChild(page, "tapHint").text, "Tap Refresh Device Info to read the installed bundle versions from the active ring.")
        const reason = findChild(page, "failedReadStatus")
        verify(reason.visible)
        compare(reason.text, "Active device has no bond address")
        compare(findChild(page, "button1").text, "Get Device Info")
    }
}
