import QtQuick
import QtQuick.Window
import QtTest
import VaxonControls as TC
import VaxonStyle as TS
import "../shared/picturecheck.js" as Picture

// The battery picture by charge and the paired-device row: what it shows for
// each state, its looks by selection and pointer, and its single click.
TestCase {
    id: testCase
    name: "BatteryAndDeviceRow"
    when: windowShown
    visible: true
    width: 400
    height: 500

    Component {
        id: batteryComponent
        TC.BatteryControl { }
    }

    Component {
        id: rowComponent
        TC.DeviceSelectorDelegate {
            width: 360
            deviceName: "Vaxon Ring"
            serialNumber: "VX3-0042-1187"
            deviceIconSource: Qt.resolvedUrl("data/device.png")
        }
    }

    Component {
        id: framedRowComponent
        Rectangle {
            property alias row: row
            width: 392
            height: row.height + 32
            color: "#030711"
            TC.DeviceSelectorDelegate {
                id: row
                x: 16
                y: 16
                width: 360
                deviceName: "Vaxon Ring"
                serialNumber: "VX3-0042-1187"
                deviceIconSource: Qt.resolvedUrl("data/device.png")
            }
        }
    }

    SignalSpy {
        id: clickSpy
        signalName: "clicked"
    }

    function findChild(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findChild(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function test_batteryPicture_data() {
        return [
            { tag: "19", percent: 19, picture: "battery_low.png" },
            { tag: "20", percent: 20, picture: "battery_medium.png" },
            { tag: "39", percent: 39, picture: "battery_medium.png" },
            { tag: "40", percent: 40, picture: "battery_full.png" },
            { tag: "0", percent: 0, picture: "battery_low.png" },
            { tag: "negative", percent: -5, picture: "battery_low.png" },
            { tag: "above 100", percent: 150, picture: "battery_full.png" },
        ]
    }

    function test_batteryPicture(data) {
        const battery = createTemporaryObject(batteryComponent, testCase, { chargePercent: data.percent })
        verify(String(battery.source).endsWith("/VaxonControls/resources/battery/" + data.picture),
               String(battery.source))
        compare(battery.status, Image.Ready)
        compare(battery.implicitWidth, 25)
        compare(battery.implicitHeight, 24)
    }

    function test_batteryDefaultIsLow() {
        const battery = createTemporaryObject(batteryComponent, testCase)
        verify(String(battery.source).endsWith("battery_low.png"))
    }

    function test_batteryPicturesSideBySide() {
        // The four thresholds of the battery picture, as the user sees them.
        const strip = createTemporaryObject(stripComponent, testCase)
        waitForRendering(strip)
        const image = grabImage(strip)
        const wrong = Picture.pageProblem(image, strip, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/ringwidgets-battery-19-20-39-40.png")
    }

    Component {
        id: stripComponent
        Rectangle {
            // As wide as the four pictures with their labels, so none is cut.
            width: thresholds.implicitWidth + 24
            height: 40
            color: "#030711"
            Row {
                id: thresholds
                anchors.centerIn: parent
                spacing: 12
                Repeater {
                    model: [19, 20, 39, 40]
                    delegate: Row {
                        required property int modelData
                        spacing: 4
                        TC.BatteryControl { chargePercent: modelData }
                        TS.XSButtonMed { text: modelData + "%"; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
    }

    function test_rowByState_data() {
        return [
            { tag: "CONNECTED", state: "CONNECTED", level: 55, battery: true, status: "Connected" },
            { tag: "CHARGING", state: "CHARGING", level: 15, battery: true, status: "Charging" },
            { tag: "DISCONNECTED", state: "DISCONNECTED", level: 55, battery: false, status: "Disconnected" },
            { tag: "INVALID", state: "INVALID", level: 55, battery: false, status: "Disconnected" },
            { tag: "lower case", state: "connected", level: 55, battery: false, status: "Disconnected" },
            { tag: "empty", state: "", level: 55, battery: false, status: "Disconnected" },
        ]
    }

    function test_rowByState(data) {
        const row = createTemporaryObject(rowComponent, testCase,
                                          { batteryState: data.state, batteryLevel: data.level })
        const battery = findChild(row, "battery")
        const percent = findChild(row, "batteryPercent")
        const status = findChild(row, "status")
        compare(status.text, data.status)
        compare(battery.visible, data.battery)
        compare(percent.visible, data.battery)
        if (data.battery) {
            compare(percent.text, data.level + "%")
            compare(battery.chargePercent, data.level)
            verify(String(battery.source).endsWith(data.level < 20 ? "battery_low.png" : "battery_full.png"))
        } else {
            // Hidden picture and percentage take no room: the status starts the line.
            compare(status.x, 0)
        }
        if (screenshotDir !== "") {
            const framed = createTemporaryObject(framedRowComponent, testCase)
            framed.row.batteryState = data.state
            framed.row.batteryLevel = data.level
            waitForRendering(framed)
            grabImage(framed).save(screenshotDir + "/ringwidgets-device-row-" + (data.state || "empty") + ".png")
        }
    }

    function colourIs(actual, base, alpha) {
        return Qt.colorEqual(actual, Qt.rgba(base.r, base.g, base.b, alpha))
    }

    function test_looks() {
        const row = createTemporaryObject(rowComponent, testCase, { batteryState: "CONNECTED" })
        const fill = findChild(row, "rowFill")
        const lavender = TS.VaxonStyleDefs.primary100
        const white = TS.VaxonStyleDefs.neutralWhite

        mouseMove(row, -10, -10)
        compare(row.border.width, 1)
        verify(colourIs(row.border.color, white, 0.10), String(row.border.color))
        verify(colourIs(fill.color, white, 0.05), String(fill.color))

        mouseMove(row, 50, 20)
        verify(colourIs(row.border.color, lavender, 0.5), String(row.border.color))
        verify(colourIs(fill.color, white, 0.07), String(fill.color))

        // Selected wins over the pointer.
        row.isSelected = true
        compare(row.border.width, 2)
        verify(Qt.colorEqual(row.border.color, lavender))
        verify(colourIs(fill.color, lavender, 0.15), String(fill.color))
        const mark = findChild(row, "selectionMark")
        verify(Qt.colorEqual(mark.color, lavender))
        const check = findChild(row, "checkMark")
        verify(check.visible)
        compare(check.status, Image.Ready)
        compare(check.width, 12)

        row.isSelected = false
        verify(!check.visible)
        verify(Qt.colorEqual(mark.color, "transparent"))
        verify(colourIs(mark.border.color, white, 0.3))

        // Held, then dragged off: lavender border, resting fill.
        mousePress(row, 50, 20)
        mouseMove(row, -20, -20)
        verify(colourIs(row.border.color, lavender, 0.5), String(row.border.color))
        verify(colourIs(fill.color, white, 0.05), String(fill.color))
        mouseRelease(row, -20, -20)
    }

    function test_emptyIconCollapsesItsCell() {
        const row = createTemporaryObject(rowComponent, testCase, { deviceIconSource: "" })
        waitForRendering(row)
        compare(findChild(row, "iconCell").width, 0)
        compare(findChild(row, "textColumn").mapToItem(row, 0, 0).x, 16 + 12)
    }

    function test_longTextsAreElided() {
        const row = createTemporaryObject(rowComponent, testCase, {
            isActive: true,
            deviceName: "A device name far too long for one line of the row",
            serialNumber: "SERIAL-0000-0000-0000-0000-0000-0000-0000" })
        const badge = findChild(row, "activeBadge")
        verify(badge.visible)
        compare(badge.height, 20)
        verify(Math.abs(badge.width - (badge.children[0].implicitWidth + 12)) <= 1, badge.width)
        verify(findChild(row, "deviceName").truncated)
        verify(findChild(row, "serialNumber").truncated)
        verify(badge.mapToItem(row, badge.width, 0).x <= row.width - 16)
    }

    function test_clickAnywhereOnce_data() {
        return [{ tag: "row", target: "" }, { tag: "badge", target: "activeBadge" },
                { tag: "selection mark", target: "selectionMark" }, { tag: "picture", target: "iconCell" }]
    }

    function test_clickAnywhereOnce(data) {
        const row = createTemporaryObject(rowComponent, testCase, { isActive: true })
        clickSpy.clear()
        clickSpy.target = row
        mouseClick(data.target ? findChild(row, data.target) : row)
        compare(clickSpy.count, 1)
    }

    Component {
        id: listComponent
        Rectangle {
            width: 392
            height: 3 * 100 + 48
            color: "#030711"
            Column {
                x: 16
                y: 16
                width: 360
                spacing: 8
                TC.DeviceSelectorDelegate {
                    width: parent.width
                    deviceName: "Vaxon Ring"; serialNumber: "VX3-0042-1187"
                    batteryLevel: 82; batteryState: "CONNECTED"; isActive: true; isSelected: true
                    deviceIconSource: Qt.resolvedUrl("data/device.png")
                }
                TC.DeviceSelectorDelegate {
                    width: parent.width
                    deviceName: "Vaxon Orvalet"; serialNumber: "QL4-7781-0050"
                    batteryLevel: 12; batteryState: "DISCONNECTED"; deviceType: 4
                    deviceIconSource: Qt.resolvedUrl("data/device.png")
                }
                TC.DeviceSelectorDelegate {
                    width: parent.width
                    deviceName: "Vaxon Ring"; serialNumber: "VX3-0042-2210"
                    batteryLevel: 30; batteryState: "INVALID"
                }
            }
        }
    }

    function test_zzGallery() {
        const list = listComponent.createObject(testCase)
        waitForRendering(list)
        const image = grabImage(list)
        const wrong = Picture.pageProblem(image, list, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/ringwidgets-device-rows.png")
        list.destroy()
        wait(0)
    }

    function cleanupTestCase() {
        testCase.Window.window.releaseResources()
        wait(20)
    }
}
