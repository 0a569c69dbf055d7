import QtQuick
import QtTest
import VaxonApp

// The device selector sheet on the registry's real paired-devices model: the
// active row chosen at opening, the choice kept across openings, the list
// height, the buttons, and a removed device that is never reported.
TestCase {
    id: testCase
    name: "DeviceSelectorPopup"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Component { id: popupComponent; DeviceSelectorPopup {} }
    Component { id: spyComponent; SignalSpy {} }

    readonly property var model: app.deviceManager.pairedDevicesModel
    property var popup: null
    property var selected: null
    property var cancelled: null

    function init() {
        pairingWorld.removePairedDevices()
        compare(pairingWorld.addPairedDevice("Alpha", "R00000001", 3), 0)
        compare(pairingWorld.addPairedDevice("Bravo", "K00000002", 4), 1)
        compare(model.count, 2)
        popup = createTemporaryObject(popupComponent, testCase, { model: model })
        selected = createTemporaryObject(spyComponent, testCase, { target: popup, signalName: "deviceSelected" })
        cancelled = createTemporaryObject(spyComponent, testCase, { target: popup, signalName: "cancelled" })
    }

    function cleanup() {
        if (popup && popup.visible)
            popup.close()
        tryVerify(() => !popup || !popup.visible)
        pairingWorld.removePairedDevices()
    }

    function open() {
        popup.open()
        tryVerify(() => popup.opened, 3000, "the sheet opens")
        waitForRendering(testCase)
    }

    function rowItem(row) { return findChild(popup.contentItem, "deviceRow" + row) }
    function action() { return findChild(popup.contentItem, "actionButton") }

    function pressAction() {
        mouseClick(action())
        tryVerify(() => !popup.visible, 3000, "the sheet closes")
    }

    function test_openingSelectsTheActiveRow_data() {
        return [ { tag: "first active", active: 0 }, { tag: "second active", active: 1 } ]
    }

    function test_openingSelectsTheActiveRow(data) {
        app.deviceManager.activeDeviceIndex = data.active
        open()
        compare(popup.selectedIndex, data.active)
        verify(rowItem(data.active).isSelected)
        verify(!rowItem(1 - data.active).isSelected)
        verify(action().enabled)
        compare(action().opacity, 1.0)
    }

    function test_rows() {
        open()
        compare(findChild(popup.contentItem, "selectorTitle").text, "Select a device")
        compare(action().text, "Confirm")
        compare([rowItem(0).deviceName, rowItem(1).deviceName], ["Vaxon Ring", "Vaxon Orvalet"])
        verify(String(rowItem(0).deviceIconSource).endsWith("resources/app/XJ3.svg"))
        verify(String(rowItem(1).deviceIconSource).endsWith("resources/app/QLN.svg"))
        compare([rowItem(0).serialNumber, rowItem(1).serialNumber], ["R00000001", "K00000002"])
        // Two rows and their spacing; far below the 300 px limit.
        const list = findChild(popup.contentItem, "deviceList")
        compare(list.height, rowItem(0).height + rowItem(1).height + 8)
    }

    function test_choiceIsKeptAcrossOpenings() {
        app.deviceManager.activeDeviceIndex = 0
        open()
        mouseClick(rowItem(1))
        compare(popup.selectedIndex, 1)
        mouseClick(findChild(popup.contentItem, "cancelButton"))
        tryVerify(() => !popup.visible)
        compare(cancelled.count, 1)
        compare(selected.count, 0)
        compare(popup.selectedIndex, 1)
        // Whichever device is active now, the earlier choice stays.
        app.deviceManager.activeDeviceIndex = 0
        open()
        compare(popup.selectedIndex, 1)
        pressAction()
        compare(selected.count, 1)
        compare([selected.signalArguments[0][0], selected.signalArguments[0][1]], [1, "K00000002"])
    }

    // The device behind the kept choice is removed while the sheet is closed:
    // the rows move up, and a kept row number would now name the other
    // device. The choice follows the device's serial number instead; a choice
    // whose device is gone is dropped, and the next opening chooses the
    // active device again.
    function test_removedDeviceIsNeverReported_data() {
        return [
            { tag: "chosen device removed", chosen: 0, kept: -1 },
            { tag: "other device removed", chosen: 1, kept: 0 },
        ]
    }

    function test_removedDeviceIsNeverReported(data) {
        app.deviceManager.activeDeviceIndex = 0
        open()
        mouseClick(rowItem(data.chosen))
        compare(popup.selectedIndex, data.chosen)
        mouseClick(findChild(popup.contentItem, "cancelButton"))
        tryVerify(() => !popup.visible)
        verify(app.deviceManager.removeDeviceBySerialNumber("R00000001"))
        compare(model.count, 1)
        compare(popup.selectedIndex, data.kept)
        compare(popup.selectedSerialNumber, data.kept < 0 ? "" : "K00000002")
        open()
        compare(popup.selectedIndex, 0)
        verify(rowItem(0).isSelected)
        pressAction()
        compare(selected.count, 1)
        compare([selected.signalArguments[0][0], selected.signalArguments[0][1]], [0, "K00000002"])
    }

    function test_removedWhileOpenIsNotReported() {
        open()
        mouseClick(rowItem(0))
        verify(app.deviceManager.removeDeviceBySerialNumber("R00000001"))
        compare(popup.selectedIndex, -1)
        popup.act()
        compare(selected.count, 0)
    }

    function test_buttons() {
        popup.title = "Select device to factory reset"
        popup.actionButtonText = "Continue"
        popup.showCancelButton = false
        open()
        compare(findChild(popup.contentItem, "selectorTitle").text, "Select device to factory reset")
        compare(action().text, "Continue")
        verify(!findChild(popup.contentItem, "cancelButton").visible)
    }

    function test_emptyAndNullModel_data() {
        return [ { tag: "empty", empty: true }, { tag: "null", empty: false } ]
    }

    function test_emptyAndNullModel(data) {
        pairingWorld.removePairedDevices()
        if (!data.empty)
            popup.model = null
        open()
        compare(popup.selectedIndex, -1)
        verify(!action().enabled)
        compare(findChild(popup.contentItem, "deviceList").height, 0)
    }
}
