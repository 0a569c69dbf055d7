import QtQuick
import QtQuick.Layouts
import QtTest
import VaxonControls as TC

DialogsTestCase {
    id: testCase
    name: "KeyValueRows"

    Component {
        id: rowComponent
        TC.PropertyListRow { x: 20; y: 100; width: 353; itemKey: "Firmware"; itemValue: "2.14.3" }
    }
    Component {
        id: hiddenComponent
        TC.HIddenPropertyListRow { x: 20; y: 100; width: 353; itemKey: "Log identifier"; itemValue: "A1B2C3D4E5" }
    }
    Component {
        id: clickSpy
        SignalSpy { signalName: "textClicked" }
    }

    function label(row, name) { return findChild(row, name) }

    function test_clickAnywhere_data() {
        return [
            { tag: "on the key", where: "key" },
            { tag: "in the gap", where: "gap" },
            { tag: "on the value", where: "value" },
        ]
    }

    function test_clickAnywhere(data) {
        const row = createTemporaryObject(rowComponent, stage)
        const spy = createTemporaryObject(clickSpy, testCase, { target: row })
        waitForRendering(row)
        const key = label(row, "keyLabel"), value = label(row, "valueLabel")
        const x = data.where === "key" ? key.x + 5
                : data.where === "value" ? row.width - 5
                : Math.round(key.x + key.contentWidth + 20)
        const y = row.height / 2
        mouseClick(row, x, y)
        compare(spy.count, 1)
        const mouse = spy.signalArguments[0][0]
        compare(mouse.x, x)
        compare(mouse.y, y)
    }

    function test_layout() {
        const row = createTemporaryObject(rowComponent, stage)
        waitForRendering(row)
        const key = label(row, "keyLabel"), value = label(row, "valueLabel")
        compare(row.height, Math.max(key.implicitHeight, value.implicitHeight))
        compare(key.x, 0)
        fuzzyCompare(value.x + value.width, 353, 0.5)
        compare(value.horizontalAlignment, Text.AlignRight)
        compare(value.font.pixelSize, 14)
        compare(value.color, Qt.color("#D9D9D9D9"))
        compare(key.font.pixelSize, 16)
    }

    function test_longTextsAreElided() {
        const row = createTemporaryObject(rowComponent, stage, {
            itemKey: "Saved fingerprints on this device and their slots",
            itemValue: "Left index, right thumb, right index, left thumb" })
        waitForRendering(row)
        const key = label(row, "keyLabel"), value = label(row, "valueLabel")
        tryCompare(key, "truncated", true)
        tryCompare(value, "truncated", true)
        verify(value.x - (key.x + key.width) >= 8, "gap " + (value.x - (key.x + key.width)))
    }

    function test_maskedRow() {
        const row = createTemporaryObject(hiddenComponent, stage)
        const spy = createTemporaryObject(clickSpy, testCase, { target: row })
        waitForRendering(row)
        const value = label(row, "valueLabel"), eye = label(row, "eyeIcon")
        compare(row.dataVisible, false)
        compare(value.text, "A1B*******")
        verify(String(eye.source).endsWith("Icon_Password_Visability.png"))
        compare(eye.status, Image.Ready)
        compare([eye.implicitWidth, eye.implicitHeight], [25, 24])
        fuzzyCompare(eye.x + eye.width, 353, 0.5)
        mouseClick(row, 5, row.height / 2)
        mouseClick(value, value.width - 3, value.height / 2)
        compare(spy.count, 0, "a masked row reports no clicks")

        mousePress(eye, 5, 5)
        compare(row.dataVisible, true, "shown on press, before release")
        mouseRelease(eye, 5, 5)
        compare(value.text, "A1B2C3D4E5")
        verify(String(eye.source).endsWith("Icon_Password_Invisible.png"))
        mouseClick(row, 5, row.height / 2)
        compare(spy.count, 1)
        mouseClick(eye, 5, 5)
        compare(spy.count, 1, "the eye is not part of the row's click area")
        compare(row.dataVisible, false, "the second press masks again")
        compare(value.text, "A1B*******")
    }

    function test_masksAgainAfterFiveSeconds() {
        const row = createTemporaryObject(hiddenComponent, stage)
        const spy = createTemporaryObject(clickSpy, testCase, { target: row })
        const timer = findChild(row, "maskTimer")
        compare(timer.interval, 5000)
        compare(timer.running, false)
        mouseClick(label(row, "eyeIcon"), 5, 5)
        compare(timer.running, true)
        // Changing the value while shown shows it at once, timer untouched.
        row.itemValue = "FFEEDDCCBB"
        compare(label(row, "valueLabel").text, "FFEEDDCCBB")
        compare(timer.running, true)
        timer.interval = 50
        timer.restart()
        tryCompare(row, "dataVisible", false, 1000)
        compare(label(row, "valueLabel").text, "FFE*******")
        compare(timer.running, false)
        mouseClick(row, 5, row.height / 2)
        compare(spy.count, 0, "clicks stop with the mask")

        // A page that shows the value itself gets the timer as well.
        timer.interval = 5000
        row.dataVisible = true
        compare(timer.running, true)
    }

    function test_eyeHoverOpacity() {
        const row = createTemporaryObject(hiddenComponent, stage)
        const eye = label(row, "eyeIcon")
        mouseMove(testCase, 1, 1)
        compare(eye.opacity, 1.0)
        mouseMove(eye, 5, 5)
        compare(eye.opacity, 0.8)
        mouseMove(testCase, 1, 1)
        compare(eye.opacity, 1.0)
    }

    Component {
        id: detailsPane
        ColumnLayout {
            x: 20; y: 40; width: 353
            spacing: 12
            TC.PropertyListRow { itemKey: "Saved fingerprints"; itemValue: "2"; Layout.fillWidth: true }
            TC.PropertyListRow { itemKey: "Serial number"; itemValue: "VX-3-0042-1187"; Layout.fillWidth: true }
            TC.PropertyListRow { itemKey: "Firmware version"; itemValue: "2.14.3"; Layout.fillWidth: true }
            TC.HIddenPropertyListRow { itemKey: "Log identifier"; itemValue: "A1B2C3D4E5"; Layout.fillWidth: true }
            TC.HIddenPropertyListRow { itemKey: "Log identifier"; itemValue: "A1B2C3D4E5"; dataVisible: true; Layout.fillWidth: true }
        }
    }

    function test_picture() {
        const pane = createTemporaryObject(detailsPane, stage)
        waitForRendering(pane)
        savePicture("dialogs-key-value-rows")
        pane.destroy()
        releasePictures()
    }

    function cleanupTestCase() { releasePictures() }
}
