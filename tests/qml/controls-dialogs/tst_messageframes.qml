import QtQuick
import QtTest
import VaxonControls as TC

DialogsTestCase {
    id: testCase
    name: "MessageFrames"

    readonly property color grey: "#d9d9d9"
    readonly property color lavender: "#B5A1F4"
    readonly property string outsideText: "<b>Sensor</b> <i>fault</i> <img src=\"http://127.0.0.1:9/x.png\"> &amp; more"

    Component {
        id: frameComponent
        TC.MessageFrame { x: 20; y: 20; width: 300; height: 80; text: "Option" }
    }
    Component {
        id: frameButtonComponent
        TC.MessageFrameButton { x: 20; y: 20; width: 300; height: 80; text: "Option" }
    }
    Component {
        id: textFrameComponent
        TC.MessageFrameWithText { x: 20; y: 20; width: 300; firstText: "New device" }
    }
    Component {
        id: warningComponent
        TC.WarningFrame { x: 20; y: 20; width: 300 }
    }
    Component {
        id: infoComponent
        TC.InfoFrame { x: 20; y: 20; width: 300 }
    }
    Component {
        id: findOutMoreComponent
        TC.FindOutMoreButton { x: 20; y: 20; width: 300 }
    }
    Component {
        id: plainReference
        Text { textFormat: Text.PlainText }
    }

    function init() { mouseMove(testCase, testCase.width - 1, testCase.height - 1) }

    // Brings the frame into the asked look: hover by moving the pointer over
    // it, press without hover by switching hover off first.
    function setLook(frame, look) {
        frame.checked = look.checked
        if (!look.hovered)
            frame.hoverEnabled = false
        if (look.hovered)
            mouseMove(frame, 10, 10)
        if (look.pressed)
            mousePress(frame, 10, 10)
    }

    function test_looks_data() {
        const rows = [
            { state: "rest", checked: false, hovered: false, pressed: false, fill: grey, fillOpacity: 0.15, frameBorder: 0.20, textBorder: 0.20 },
            { state: "pressed", checked: false, hovered: false, pressed: true, fill: grey, fillOpacity: 0.15, frameBorder: 1.0, textBorder: 0.20 },
            { state: "hovered", checked: false, hovered: true, pressed: false, fill: lavender, fillOpacity: 0.07, frameBorder: 1.0, textBorder: 1.0 },
            { state: "hovered and pressed", checked: false, hovered: true, pressed: true, fill: lavender, fillOpacity: 0.07, frameBorder: 1.0, textBorder: 1.0 },
            { state: "checked", checked: true, hovered: false, pressed: false, fill: lavender, fillOpacity: 0.15, frameBorder: 1.0, textBorder: 1.0 },
            { state: "checked and hovered", checked: true, hovered: true, pressed: false, fill: lavender, fillOpacity: 0.15, frameBorder: 1.0, textBorder: 1.0 },
        ]
        const data = []
        for (const row of rows) {
            data.push(Object.assign({ tag: "MessageFrame " + row.state, component: frameComponent, border: row.frameBorder }, row))
            data.push(Object.assign({ tag: "MessageFrameButton " + row.state, component: frameButtonComponent, border: row.frameBorder }, row))
            data.push(Object.assign({ tag: "MessageFrameWithText " + row.state, component: textFrameComponent, border: row.textBorder }, row))
        }
        return data
    }

    function test_looks(data) {
        const frame = createTemporaryObject(data.component, stage)
        setLook(frame, data)
        compare(frame.hovered, data.hovered, "hovered")
        compare(frame.pressed, data.pressed, "pressed")
        const bg = frame.background
        compare(bg.interiorColor, data.fill, "fill colour")
        fuzzyCompare(bg.interiorOpacity, data.fillOpacity, 0.001, "fill opacity")
        compare(bg.borderColor, data.fill, "border colour follows the fill")
        fuzzyCompare(bg.borderOpacity, data.border, 0.001, "border opacity")
        compare(bg.borderRadius, 16)
        compare(bg.borderWidth, 1)
        if (data.pressed)
            mouseRelease(frame, 10, 10)
    }

    // What the palette promises is what lands on screen: the fill at its
    // opacity inside a border at its own.
    function test_drawnRestingLook() {
        const frame = createTemporaryObject(frameComponent, stage, { text: "" })
        waitForRendering(frame)
        comparePixel(frame, 150, 40, blend(grey, 0.15), "fill")
        comparePixel(frame, 150, 0, blend(grey, 0.20), "border")
    }

    function test_disabledCheckedKeepsCheckedLook() {
        const frame = createTemporaryObject(frameComponent, stage, { enabled: false, checked: true })
        compare(frame.background.interiorColor, lavender)
        fuzzyCompare(frame.background.interiorOpacity, 0.15, 0.001)
        compare(frame.background.borderOpacity, 1.0)
    }

    function test_frameDefaults() {
        const frame = createTemporaryObject(frameComponent, stage)
        compare([frame.leftPadding, frame.rightPadding, frame.topPadding, frame.bottomPadding], [16, 16, 16, 16])
        compare(frame.font.pixelSize, 18)
        compare(frame.font.styleName, "Medium")
        compare(frame.font.weight, 600)
        compare(frame.hoverEnabled, settings.isDesktopApp)
        const bare = createTemporaryObject(frameComponent, stage, { text: "" })
        compare(bare.implicitHeight, 58, "never lower than 58")
        const label = findChild(frame, "frameText")
        compare(frame.implicitWidth, label.implicitWidth + 32, "wraps its text with 16 on each side")
        frame.icon.source = "qrc:/qt/qml/VaxonControls/resources/frame/info.png"
        const icon = findChild(frame, "frameIcon")
        compare(icon.visible, true)
        verify(icon.width <= 24 && icon.height <= 24, "within the 24 x 24 icon size")
        tryCompare(frame, "implicitWidth", icon.width + label.implicitWidth + 32, 1000, "icon beside the text")
        frame.enabled = false
        compare(frame.contentItem.opacity, 0.7)
    }

    // The report-issue flow's upload frame: icon and text centred as a pair.
    function test_iconGivenAtCreation() {
        const frame = createTemporaryObject(frameComponent, stage, {
            text: "Choose file to upload", "icon.source": "qrc:/qt/qml/VaxonControls/resources/frame/info.png" })
        const icon = findChild(frame, "frameIcon"), label = findChild(frame, "frameText")
        compare(icon.visible, true)
        compare(icon.status, Image.Ready)
        waitForRendering(frame)
        const iconLeft = icon.mapToItem(frame, 0, 0).x
        fuzzyCompare(label.mapToItem(frame, 0, 0).x, iconLeft + icon.width, 0.5, "text right after the icon")
        fuzzyCompare(iconLeft - 0, frame.width - (label.mapToItem(frame, 0, 0).x + label.width), 1, "pair centred")
    }

    // A text too long for a narrow frame, beside an icon: icon and text share
    // the content area and the text is elided there, clear of the padding.
    function test_longTextBesideAnIconStaysInside() {
        const frame = createTemporaryObject(frameComponent, stage, {
            width: 200, text: "Choose a file to upload from this computer",
            "icon.source": "qrc:/qt/qml/VaxonControls/resources/frame/info.png" })
        const icon = findChild(frame, "frameIcon"), label = findChild(frame, "frameText")
        waitForRendering(frame)
        verify(icon.mapToItem(frame, 0, 0).x >= 16 - 0.5, "icon at " + icon.mapToItem(frame, 0, 0).x)
        const right = label.mapToItem(frame, 0, 0).x + label.width
        verify(right <= 200 - 16 + 0.5, "text ends at " + right)
        compare(label.truncated, true)
    }

    function test_textFrameLayout_data() {
        return [
            { tag: "texts only", props: { secondText: "Set up a ring" }, textX: 16 },
            { tag: "icon without width shows no picture", props: { "icon.source": Qt.resolvedUrl("../../../VaxonControls/pictures/flag_CA.svg") }, textX: 16 },
            { tag: "picture 114 x 115, spacing 20", props: { imageWidth: 114, imageHeight: 115, contentSpacing: 20, verticalPadding: 0 }, textX: 16 + 114 + 20 },
        ]
    }

    function test_textFrameLayout(data) {
        const frame = createTemporaryObject(textFrameComponent, stage, data.props)
        const first = findChild(frame, "firstText")
        const picture = findChild(frame, "framePicture")
        compare(picture.visible, frame.imageWidth > 0)
        if (frame.imageWidth > 0)
            compare([picture.width, picture.height], [114, 115])
        tryCompare(first, "x", first.x)
        compare(first.mapToItem(frame, 0, 0).x, data.textX, "main text starts")
    }

    function test_secondTextAppears() {
        const frame = createTemporaryObject(textFrameComponent, stage)
        const first = findChild(frame, "firstText"), second = findChild(frame, "secondText")
        compare(second.visible, false)
        const oneTextHeight = frame.implicitHeight
        frame.secondText = "A ring you already set up"
        compare(second.visible, true)
        waitForRendering(frame)
        verify(second.mapToItem(frame, 0, 0).y >= first.mapToItem(frame, 0, 0).y + first.height + 4,
               "second text below the first")
        verify(frame.implicitHeight > oneTextHeight)
        compare(first.font.pixelSize, 16)
        compare(second.color, Qt.color("#D9D9D9D9"))
    }

    function test_longMainTextWraps() {
        const frame = createTemporaryObject(textFrameComponent, stage)
        const oneLine = frame.implicitHeight
        frame.firstText = "A main text that is much too long for one line of a frame three hundred pixels wide"
        const first = findChild(frame, "firstText")
        tryVerify(() => first.lineCount > 1, 1000, "wrapped into " + first.lineCount + " lines")
        tryVerify(() => frame.implicitHeight >= oneLine + first.lineCount * 10, 1000,
                  "the frame grows: " + oneLine + " -> " + frame.implicitHeight)
    }

    // Text that comes from outside the program (a device's error, a server's
    // message) is drawn as it is, markup included; only a frame whose text is
    // the program's own literal switches markup on.
    function test_outsideTextIsPlain_data() {
        return [
            { tag: "MessageFrame", component: frameComponent, property: "text", label: "frameText" },
            { tag: "MessageFrameWithText main text", component: textFrameComponent, property: "firstText", label: "firstText" },
            { tag: "MessageFrameWithText second text", component: textFrameComponent, property: "secondText", label: "secondText" },
            { tag: "WarningFrame", component: warningComponent, property: "text", label: "warningText" },
            { tag: "InfoFrame", component: infoComponent, property: "text", label: "infoText" },
            { tag: "FindOutMoreButton", component: findOutMoreComponent, property: "text", label: "tileTitle" },
        ]
    }

    function test_outsideTextIsPlain(data) {
        const frame = createTemporaryObject(data.component, stage, { width: 2000 })
        frame[data.property] = outsideText
        const label = findChild(frame, data.label)
        compare(label.textFormat, Text.PlainText)
        const reference = createTemporaryObject(plainReference, stage, { text: outsideText, font: label.font })
        fuzzyCompare(label.implicitWidth, reference.implicitWidth, 0.5, "the markup is drawn as text")

        // The program's own literal may opt in to markup.
        frame.textFormat = Text.StyledText
        compare(label.textFormat, Text.StyledText)
        verify(label.implicitWidth < reference.implicitWidth - 20, "markup interpreted")
    }

    function test_charger_notice_markup() {
        // The charger page's static notice: its own two-colour main text.
        const frame = createTemporaryObject(textFrameComponent, stage, {
            enabled: false, hoverEnabled: false, textFormat: Text.StyledText,
            firstText: "<font color=\"#F9FAFB\">Place the ring</font> <font color=\"#D9D9D9\">on its charger</font>" })
        const first = findChild(frame, "firstText")
        verify(first.implicitWidth < 250, "tags not drawn: " + first.implicitWidth)
        mouseMove(frame, 20, 20)
        compare(frame.background.interiorColor, grey, "static notice keeps its resting look")
    }

    function cleanupTestCase() { releasePictures() }
}
