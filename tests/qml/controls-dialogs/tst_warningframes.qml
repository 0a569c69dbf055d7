import QtQuick
import QtQuick.Layouts
import QtTest
import VaxonControls as TC

DialogsTestCase {
    id: testCase
    name: "WarningAndInfoFrames"

    readonly property color red: "#FD6B6B"
    readonly property color grey: "#d9d9d9"
    readonly property color lavender: "#B5A1F4"

    Component {
        id: warningComponent
        TC.WarningFrame { x: 20; y: 20; width: 300 }
    }
    Component {
        id: infoComponent
        TC.InfoFrame { x: 20; y: 20; width: 300; text: "Hold the ring near the reader" }
    }

    // An option page: the triggered warning above two options, in a column.
    Component {
        id: optionPage
        Item {
            property alias warning: warning
            property alias firstOption: firstOption
            property int selection: -1
            x: 20; y: 20; width: 353; height: 400

            ColumnLayout {
                anchors.fill: parent
                TC.WarningFrameWithTrigger {
                    id: warning
                    text: "Select an option to continue"
                    shouldWarn: parent.parent.selection < 0
                    Layout.fillWidth: true
                }
                TC.MessageFrame {
                    id: firstOption
                    text: "First"
                    checked: parent.parent.selection === 0
                    onClicked: parent.parent.selection = 0
                    Layout.fillWidth: true
                }
                Item { Layout.fillHeight: true }
            }
        }
    }
    Component {
        id: unboundTrigger
        TC.WarningFrameWithTrigger { x: 20; y: 20; width: 300 }
    }

    function init() { mouseMove(testCase, testCase.width - 1, testCase.height - 1) }

    function hideTimer(frame) { return findChild(frame, "hideTimer") }

    function test_warningLooks_data() {
        return [
            { tag: "rest", hover: false, press: false, fillOpacity: 0.15, borderOpacity: 0.20 },
            { tag: "pressed", hover: false, press: true, fillOpacity: 0.15, borderOpacity: 1.0 },
            { tag: "hovered", hover: true, press: false, fillOpacity: 0.07, borderOpacity: 1.0 },
        ]
    }

    function test_warningLooks(data) {
        const frame = createTemporaryObject(warningComponent, stage, { hoverEnabled: data.hover })
        if (data.hover)
            mouseMove(frame, 10, 10)
        if (data.press)
            mousePress(frame, 10, 10)
        compare(frame.background.interiorColor, red)
        compare(frame.background.borderColor, red)
        fuzzyCompare(frame.background.interiorOpacity, data.fillOpacity, 0.001)
        fuzzyCompare(frame.background.borderOpacity, data.borderOpacity, 0.001)
        if (data.press)
            mouseRelease(frame, 10, 10)
    }

    function test_warningContent() {
        const frame = createTemporaryObject(warningComponent, stage)
        compare(frame.text, "Accept the Terms to continue")
        const icon = findChild(frame, "warningIcon")
        const label = findChild(frame, "warningText")
        compare(icon.status, Image.Ready)
        compare([icon.implicitWidth, icon.implicitHeight], [21, 20])
        compare(label.color, red)
        compare(label.font.pixelSize, 16)
        compare(frame.Layout.minimumHeight, 56)
        waitForRendering(frame)
        compare(icon.mapToItem(frame, 0, 0).x, 16)
        compare(label.mapToItem(frame, 0, 0).x, 16 + 21 + 5, "text 5 px after the icon")
    }

    function test_longWarningText() {
        const longText = "Fingerprint not scanned. Please lift your finger and tap the sensor again, gently."
        const frame = createTemporaryObject(warningComponent, stage, { text: longText })
        const label = findChild(frame, "warningText")
        const oneLine = frame.implicitHeight
        tryCompare(label, "truncated", true)
        compare(label.lineCount, 1)
        frame.wrapMode = Text.WordWrap
        tryVerify(() => label.lineCount > 1)
        tryVerify(() => frame.implicitHeight > oneLine, 1000, "the wrapped warning grows")
        compare(label.truncated, false)
    }

    function test_openWithoutConditionDoesNothing() {
        const page = createTemporaryObject(optionPage, stage, { selection: 0 })
        page.warning.open()
        compare(page.warning.warningTriggered, false)
        compare(page.warning.visible, false)
        compare(hideTimer(page.warning).running, false)
    }

    function test_unboundConditionNeverShows() {
        const frame = createTemporaryObject(unboundTrigger, stage)
        frame.open()
        frame.open()
        compare(frame.visible, false)
        compare(frame.warningTriggered, false)
    }

    function test_showsThenHidesAfterThreeSeconds() {
        const page = createTemporaryObject(optionPage, stage)
        const warning = page.warning, timer = hideTimer(warning)
        compare(warning.visible, false)
        compare(timer.interval, 3000)
        compare(timer.repeat, false)
        warning.open()
        compare(warning.visible, true)
        compare(timer.running, true)
        // Let the timer expire rather than wait out three seconds.
        timer.interval = 50
        timer.restart()
        tryCompare(warning, "visible", false, 1000)
        compare(warning.warningTriggered, false)
        compare(timer.running, false)
    }

    // A second Continue while the warning shows neither restarts nor extends
    // it: the timer keeps running without a stop and start in between.
    function test_secondOpenDoesNotRestart() {
        const page = createTemporaryObject(optionPage, stage)
        const warning = page.warning, timer = hideTimer(warning)
        warning.open()
        compare(timer.running, true)
        let runningChanges = 0
        timer.runningChanged.connect(() => ++runningChanges)
        warning.open()
        compare(warning.visible, true)
        compare(timer.running, true)
        compare(runningChanges, 0, "timer untouched by the second open()")
        timer.interval = 50
        tryCompare(warning, "visible", false, 1000)
    }

    function test_validChoiceHidesAndInvalidShowsAgain() {
        const page = createTemporaryObject(optionPage, stage)
        const warning = page.warning, timer = hideTimer(warning)
        warning.open()
        compare(warning.visible, true)

        mouseClick(page.firstOption)
        compare(page.selection, 0)
        compare(warning.visible, false, "hidden at once by a valid choice")
        compare(timer.running, false)
        compare(warning.warningTriggered, true, "held")

        page.selection = -1
        compare(warning.visible, true, "shown again without open()")
        compare(timer.running, true, "with a fresh timer")
    }

    function test_hiddenPageSuspendsTheWarning() {
        const page = createTemporaryObject(optionPage, stage)
        const warning = page.warning, timer = hideTimer(warning)
        warning.open()
        page.visible = false
        compare(warning.visible, false)
        compare(timer.running, false, "suspended")
        compare(warning.warningTriggered, true)
        page.visible = true
        compare(warning.visible, true)
        compare(timer.running, true)
    }

    // The options below the warning move down while it shows and back up after.
    function test_hiddenWarningTakesNoRoom() {
        const page = createTemporaryObject(optionPage, stage)
        waitForRendering(page)
        compare(page.firstOption.y, 0)
        page.warning.open()
        tryVerify(() => page.firstOption.y >= 56, 1000, "option moved down to " + page.firstOption.y)
        page.selection = 0
        tryCompare(page.firstOption, "y", 0)
    }

    function test_infoFrame_data() {
        return [
            { tag: "static notice", enabled: false, hover: false, fill: grey, fillOpacity: 0.15, border: 0.20 },
            { tag: "hover enabled", enabled: true, hover: true, fill: lavender, fillOpacity: 0.07, border: 1.0 },
        ]
    }

    function test_infoFrame(data) {
        const frame = createTemporaryObject(infoComponent, stage, { enabled: data.enabled, hoverEnabled: data.hover })
        mouseMove(frame, 20, 20)
        compare(frame.background.interiorColor, data.fill)
        fuzzyCompare(frame.background.interiorOpacity, data.fillOpacity, 0.001)
        fuzzyCompare(frame.background.borderOpacity, data.border, 0.001)
    }

    function test_infoContent() {
        const frame = createTemporaryObject(infoComponent, stage)
        const icon = findChild(frame, "infoIcon"), label = findChild(frame, "infoText")
        compare(icon.status, Image.Ready)
        compare([icon.implicitWidth, icon.implicitHeight], [21, 20])
        compare(label.wrapMode, Text.WordWrap)
        compare(label.font.pixelSize, 16)
        compare(label.font.weight, 500)
        compare(label.color, Qt.color("#F9FAFB"))
        waitForRendering(frame)
        compare(label.mapToItem(frame, 0, 0).x, 16 + 21 + 8)
        frame.text = "A notice long enough to need a second line in a frame three hundred pixels wide"
        tryVerify(() => label.lineCount > 1)
    }

    Component {
        id: gallery
        ColumnLayout {
            x: 20; y: 20; width: 353
            spacing: 12
            TC.WarningFrame { text: "Select an option to continue"; Layout.fillWidth: true }
            TC.InfoFrame {
                text: "Turn on NFC in your phone's settings, then hold the ring near the back of the phone."
                enabled: false; hoverEnabled: false; Layout.fillWidth: true
            }
            TC.MessageFrame {
                text: "Choose file to upload"; icon.source: "qrc:/qt/qml/VaxonControls/resources/frame/info.png"
                Layout.fillWidth: true
            }
            TC.MessageFrame { text: "Yes"; Layout.fillWidth: true; Layout.minimumHeight: 70 }
            TC.MessageFrame { text: "No"; checked: true; Layout.fillWidth: true; Layout.minimumHeight: 70 }
            TC.MessageFrameWithText {
                firstText: "New device"; secondText: "Set up a ring for the first time"
                Layout.fillWidth: true; Layout.minimumHeight: 90
            }
            TC.MessageFrameWithText {
                firstText: "Registered device"; secondText: "Pair a ring you already set up"; checked: true
                Layout.fillWidth: true; Layout.minimumHeight: 90
            }
            TC.MessageFrameWithText {
                firstText: "Ring"; firstLineHeight: 18; firstTextColor: "#ffffff"
                icon.source: Qt.resolvedUrl("../../../VaxonControls/pictures/flag_CA.svg")
                imageWidth: 114; imageHeight: 76; contentSpacing: 20
                Layout.fillWidth: true; Layout.minimumHeight: 111
            }
        }
    }

    function test_picture() {
        const column = createTemporaryObject(gallery, stage)
        waitForRendering(column)
        savePicture("dialogs-frames")
        column.destroy()
        releasePictures()
    }

    function cleanupTestCase() { releasePictures() }
}
