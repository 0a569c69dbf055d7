import QtQuick
import QtQuick.Controls
import QtTest
import VaxonApp

// The device list's own parts on a small list of rows: battery levels at
// the edges, the header buttons, the owners' texts, the top hint, the extra
// footer, and the choice cleared when the page is shown again.
TestCase {
    id: testCase
    name: "DeviceConnectViews"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    ListModel {
        id: rows
        function row(id, level) {
            return { ringSelectableId: id, ringDisplayModel: "Vaxon Ring", ringDisplayName: "Vaxon Ring Gen3, " + id,
                     ringBatteryLevel: level, ringClickable: true, ringConnectable: true, ringNoConnectReason: "",
                     ringNoConnectReasonSecondary: "", ringDebugString: "" }
        }
    }
    QtObject {
        id: connector
        property var discoveryModel: rows
    }

    Component { id: pageComponent; DeviceConnectPage { width: 393; height: 852 } }
    Component { id: spyComponent; SignalSpy {} }
    Component { id: footerComponent; Text { objectName: "ownerFooter"; text: "extra" } }

    function foundPage(properties) {
        const page = createTemporaryObject(pageComponent, testCase,
                                           Object.assign({ connectorReference: connector }, properties || {}))
        // After the page's own deferred choice of view: the stand-in list
        // has no device count, so that choice is the searching view.
        wait(0)
        page.anythingDiscovered()
        waitForRendering(page)
        return page
    }

    function init() {
        rows.clear()
        rows.append(rows.row("A", -1))
        rows.append(rows.row("B", 0))
        rows.append(rows.row("C", 100))
    }

    function test_batteryLevels_data() {
        return [
            { tag: "no level", id: "A", shown: false },
            { tag: "empty", id: "B", shown: true, text: "0%", picture: "battery_low.png" },
            { tag: "full", id: "C", shown: true, text: "100%", picture: "battery_full.png" },
        ]
    }

    function test_batteryLevels(data) {
        const page = foundPage()
        const r = findChild(page, "deviceRow_" + data.id)
        compare(findChild(r, "battery").visible, data.shown)
        compare(findChild(r, "batteryPercent").visible, data.shown)
        if (data.shown) {
            compare(findChild(r, "batteryPercent").text, data.text)
            verify(String(findChild(r, "battery").source).endsWith(data.picture))
        }
    }

    function test_headerButtons_data() {
        return [ { tag: "hidden", visible: false }, { tag: "shown", visible: true } ]
    }

    function test_headerButtons(data) {
        const page = foundPage({ topBarVisible: data.visible })
        const back = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "backClicked" })
        const close = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "closeClicked" })
        const toolbar = findChild(page, "devicesFoundToolbar")
        const left = findChild(toolbar, "leftButtonLoader").item
        const right = findChild(toolbar, "rightButtonLoader").item
        compare(left !== null, data.visible)
        compare(right !== null, data.visible)
        if (data.visible) {
            mouseClick(left)
            mouseClick(right)
            compare([back.count, close.count], [1, 1])
        }
        page.goBack()
        compare(back.count, data.visible ? 2 : 1)
    }

    function test_ownerTextsAndFooter() {
        const page = foundPage({ pageTitleDevicesFound: "Pick the device", selectDeviceString: "Which one?",
                                 connectButtonString: "Reset", cancelButtonString: "Not now",
                                 extraFooter: footerComponent })
        compare(findChild(page, "devicesFoundToolbar").pageTitle, "Pick the device")
        compare(findChild(page, "selectDeviceText").text, "Which one?")
        compare(findChild(page, "connectButton").text, "Reset")
        compare(findChild(page, "cancelButton").text, "Not now")
        verify(findChild(page, "ownerFooter"))
        const cancel = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "cancelClicked" })
        mouseClick(findChild(page, "cancelButton"))
        compare(cancel.count, 1)
        // The searching view keeps its own "Cancel".
        page.showSearchingForDevices()
        tryVerify(() => findChild(page, "searchingCancelButton"))
        compare(findChild(page, "searchingCancelButton").text, "Cancel")
        mouseClick(findChild(page, "searchingCancelButton"))
        compare(cancel.count, 2)
    }

    function test_topHint_data() {
        return [ { tag: "empty", hint: "", shown: false }, { tag: "given", hint: "Tap twice", shown: true } ]
    }

    function test_topHint(data) {
        const page = createTemporaryObject(pageComponent, testCase, { topHint: data.hint })
        compare(findChild(page, "viewStack").currentItem.viewId, "searchingForDevices")
        compare(findChild(page, "topHint").visible, data.shown)
        verify(findChild(page, "searchingBusy").visible)
        compare(findChild(page, "devicesFoundToolbar"), null)
    }

    StackView { id: stack; anchors.fill: parent }
    Component { id: otherPage; Item {} }

    function test_choiceClearedWhenShownAgain() {
        const page = stack.push(pageComponent, { connectorReference: connector }, StackView.Immediate)
        wait(0)
        page.anythingDiscovered()
        waitForRendering(page)
        mouseClick(findChild(findChild(page, "deviceRow_C"), "rowButton"))
        compare([page.selectedDeviceIndex, page.currentlySelectedContinuable], ["C", true])
        stack.push(otherPage, {}, StackView.Immediate)
        stack.pop(StackView.Immediate)
        compare([page.selectedDeviceIndex, page.currentlySelectedContinuable], ["", false])
        stack.clear(StackView.Immediate)
    }
}
