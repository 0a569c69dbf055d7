import QtQuick
import QtTest
import brain 1.0 as Brain

TestCase {
    name: "PairedDevicesModel"
    when: windowShown
    width: 300
    height: 300

    readonly property var manager: pairedRings.manager

    ListView {
        id: list
        anchors.fill: parent
        model: manager.pairedDevicesModel
        delegate: Text {
            required property int deviceIndex
            required property string serialNumber
            required property string deviceName
            required property int batteryLevel
            required property string batteryState
            required property bool isActive
            required property bool isPaired
            required property int xjVersion
            required property string lastSync
            width: ListView.view.width
            height: 20
            text: deviceIndex + " " + deviceName + " " + serialNumber + " " + batteryLevel + (isActive ? " *" : "")
        }
    }

    SignalSpy {
        id: countSpy
        target: manager.pairedDevicesModel
        signalName: "countChanged"
    }

    function init() {
        pairedRings.clear()
        countSpy.clear()
    }

    function rowTexts() {
        var texts = []
        for (var i = 0; i < list.count; ++i)
            texts.push(list.itemAtIndex(i).text)
        return texts
    }

    function test_rowsFollowAddAndRemove() {
        compare(list.count, 0)
        pairedRings.pair("Alpha", "VX-A")
        pairedRings.pair("Bravo", "VX-B")
        tryCompare(list, "count", 2)
        verify(countSpy.count >= 2)
        compare(manager.pairedDevicesModel.count, 2)
        compare(rowTexts(), ["0 Alpha VX-A -1 *", "1 Bravo VX-B -1"])
        compare(list.itemAtIndex(0).isPaired, true)
        compare(list.itemAtIndex(0).xjVersion, 3)

        verify(manager.removeDevice(0))
        tryCompare(list, "count", 1)
        compare(rowTexts(), ["0 Bravo VX-B -1 *"])
        compare(manager.pairedDevicesModel.get(0).name, "Bravo")
        compare(manager.pairedDevicesModel.indexOfSerial("VX-B"), 0)
    }

    function test_activeRowFollowsTheManager() {
        pairedRings.pair("Alpha", "VX-A")
        pairedRings.pair("Bravo", "VX-B")
        tryCompare(list, "count", 2)
        manager.pairedDevicesModel.activeIndex = 1
        compare(manager.activeDeviceIndex, 1)
        compare(rowTexts(), ["0 Alpha VX-A -1", "1 Bravo VX-B -1 *"])
        manager.pairedDevicesModel.activeIndex = 5
        compare(manager.activeDeviceIndex, 1)
        manager.activeDeviceIndex = 0
        compare(manager.pairedDevicesModel.activeIndex, 0)
        compare(rowTexts(), ["0 Alpha VX-A -1 *", "1 Bravo VX-B -1"])
    }

    function test_batteryOfTheSecondRingRefreshesItsRow() {
        pairedRings.pair("Alpha", "VX-A")
        pairedRings.pair("Bravo", "VX-B")
        tryCompare(list, "count", 2)
        pairedRings.advertiseBattery(1, 64)
        // The row refreshes when the battery asks for its save.
        compare(rowTexts(), ["0 Alpha VX-A -1 *", "1 Bravo VX-B -1"])
        tryVerify(function() { return rowTexts()[1] === "1 Bravo VX-B 64" })
        compare(list.itemAtIndex(1).batteryState, "CONNECTED")
        verify(list.itemAtIndex(1).lastSync.length > 0)
    }

    // A ring that goes quiet decays (the home tab's pill reads "Disconnected")
    // without asking for a save: its row, whose state the device chip's dot
    // shows, follows at once.
    function test_quietRingsRowTurnsDisconnected() {
        pairedRings.pair("Alpha", "VX-A")
        pairedRings.pair("Bravo", "VX-B")
        tryCompare(list, "count", 2)
        pairedRings.advertiseBattery(1, 64)
        tryCompare(list.itemAtIndex(1), "batteryState", "CONNECTED")
        pairedRings.goQuiet(1)
        tryVerify(() => list.itemAtIndex(1).batteryState !== "CONNECTED", 5000, "the quiet ring's row left CONNECTED")
        compare(list.itemAtIndex(1).batteryState, manager.pairedDevicesModel.get(1).battery.currentState)
        compare(list.itemAtIndex(0).batteryState, manager.pairedDevicesModel.get(0).battery.currentState)
    }
}
