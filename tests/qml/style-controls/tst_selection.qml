import QtQuick
import QtTest
import VaxonStyle as TS

StyleTestCase {
    id: testCase
    name: "CheckBoxSwitchRadioButton"

    readonly property color primaryMain: "#6C47E2"
    readonly property color neutralWhite: "#F9FAFB"
    readonly property color primary100: "#B5A1F4"

    Component { id: checkBoxComponent; TS.CheckBox { x: 10; y: 10 } }
    Component { id: switchComponent; TS.Switch { x: 10; y: 10 } }
    Component { id: radioComponent; TS.RadioButton { x: 10; y: 10 } }
    Component { id: wideCheckBox; TS.CheckBox { x: 10; y: 10; width: 300 } }
    SignalSpy { id: linkSpy; signalName: "linkActivated" }

    function mirror(control) {
        control.LayoutMirroring.enabled = true
        return control
    }

    // Geometry of the three controls: size, indicator place, text paddings.
    function test_geometry_data() {
        return [
            { tag: "check box, one line", component: checkBoxComponent, props: { text: "Remember me" },
              height: 54, indicator: [0, 25], textPadding: [33, 0], rightPadding: 8 },
            { tag: "check box without text", component: checkBoxComponent, props: {},
              width: 41, height: 54, indicator: [4, 25], textPadding: [33, 0], rightPadding: 8 },
            { tag: "switch without text", component: switchComponent, props: {},
              width: 55, height: 33, indicator: [3, 49], textPadding: [55, 0], rightPadding: 0 },
            { tag: "switch with text", component: switchComponent, props: { text: "Logs" },
              height: 33, indicator: [0, 49], textPadding: [55, 0], rightPadding: 0 },
            { tag: "radio button, one line", component: radioComponent, props: { text: "All channels" },
              height: 54, indicator: [8, 26], textPadding: [34, 0], rightPadding: 8 },
        ]
    }

    function test_geometry(data) {
        const control = createTemporaryObject(data.component, stage, data.props)
        if (data.width !== undefined)
            compare(control.implicitWidth, data.width)
        compare(control.implicitHeight, data.height)
        compare([control.indicator.x, control.indicator.width], data.indicator)
        compare([control.contentItem.leftPadding, control.contentItem.rightPadding], data.textPadding)
        compare(control.rightPadding, data.rightPadding)
        // The indicator is centred between the vertical paddings.
        compare(control.indicator.y + control.indicator.height / 2, control.height / 2)
    }

    function test_mirroredPlacement_data() {
        return [
            { tag: "check box", component: wideCheckBox, fromRight: 25 + 8, textPadding: [0, 33] },
            { tag: "switch", component: switchComponent, fromRight: 49, textPadding: [0, 55] },
            { tag: "radio button", component: radioComponent, fromRight: 26 + 8, textPadding: [0, 34] },
        ]
    }

    function test_mirroredPlacement(data) {
        const control = mirror(createTemporaryObject(data.component, stage, { text: "Text" }))
        compare(control.indicator.x, control.width - data.fromRight)
        compare([control.contentItem.leftPadding, control.contentItem.rightPadding], data.textPadding)
    }

    function test_checkBoxTwoLinesKeepsPictureCentred() {
        const box = createTemporaryObject(checkBoxComponent, stage, { text: "First line\n(second line)" })
        verify(box.implicitHeight > 54)
        compare(box.indicator.y, box.topPadding + (box.availableHeight - 24) / 2)
    }

    function test_checkBoxPictures_data() {
        return [
            { tag: "unchecked", state: Qt.Unchecked, picture: "checkbox_unchecked.png" },
            { tag: "checked", state: Qt.Checked, picture: "checkbox_checked.png" },
            { tag: "partially checked", state: Qt.PartiallyChecked, picture: "checkbox_unchecked.png" },
        ]
    }

    function test_checkBoxPictures(data) {
        const box = createTemporaryObject(checkBoxComponent, stage, { tristate: true, checkState: data.state })
        verify(String(box.indicator.source).endsWith("resources/controls/" + data.picture), box.indicator.source)
        compare(box.indicator.status, Image.Ready)
        compare([box.indicator.implicitWidth, box.indicator.implicitHeight], [25, 24])
    }

    function test_checkBoxPicturePixels() {
        const box = createTemporaryObject(checkBoxComponent, stage, { checked: true })
        comparePixel(box.indicator, 5, 5, primary100, "checked square")
        box.checked = false
        comparePixel(box.indicator, 12, 12, Qt.rgba(0, 0, 0, 1), "unchecked inside")
        comparePixel(box.indicator, 4, 12, over(neutralWhite, 0.65), "unchecked border", 6)
    }

    function test_checkBoxText() {
        const box = createTemporaryObject(checkBoxComponent, stage, { text: "Remember me" })
        compare(box.contentItem.color, Qt.color("#FFFFFF"))
        compare(box.contentItem.wrapMode, Text.WordWrap)
        compare(box.contentItem.linkColor, primaryMain)
        compare(box.font.pixelSize, 16)
        box.textColor = "#d9d9d9"
        compare(box.contentItem.color, Qt.color("#d9d9d9"))
        box.enabled = false
        compare(box.contentItem.opacity, 1.0, "a disabled check box looks enabled")
    }

    function test_checkBoxHoverFadesOnlyText() {
        const box = createTemporaryObject(checkBoxComponent, stage, { text: "Remember me", hoverEnabled: true })
        const source = box.indicator.source
        mouseMove(box, 60, 20)
        tryCompare(box, "hovered", true)
        compare(box.contentItem.opacity, 0.85)
        compare(box.indicator.source, source)
    }

    // Every link target leaves the check box as it stands, whatever its
    // scheme: the page that receives it decides what to open.
    function test_checkBoxLinkForwarding_data() {
        return [
            { tag: "https", link: "https://example.com/terms" },
            { tag: "http", link: "http://example.com/terms" },
            { tag: "mailto", link: "mailto:support@example.com?subject=Terms" },
            { tag: "relative", link: "terms.html" },
        ]
    }

    function test_checkBoxLinkForwarding(data) {
        const box = createTemporaryObject(wideCheckBox, stage,
                                          { text: "<a href=\"" + data.link + "\">Terms and conditions</a>" })
        linkSpy.clear()
        linkSpy.target = box
        // A real click on the link, so the target is the one the text item reads.
        mouseClick(box, 33 + 20, box.height / 2)
        compare(linkSpy.count, 1)
        compare(linkSpy.signalArguments[0][0], data.link)
        compare(box.checked, false, "a click on a link does not toggle")
    }

    function test_checkBoxClickOnLinkDoesNotToggle() {
        const box = createTemporaryObject(wideCheckBox, stage,
                                          { text: "<a href=\"https://example.com/terms\">Terms and conditions</a>" })
        linkSpy.clear()
        linkSpy.target = box
        mouseClick(box, 33 + 20, box.height / 2)
        compare(linkSpy.count, 1)
        compare(box.checked, false)
        mouseClick(box, 10, box.height / 2)
        compare(box.checked, true, "a click on the picture toggles")
        compare(linkSpy.count, 1)
    }

    function handle(control) { return control.indicator.children[0] }

    function test_switchRestPositions_data() {
        return [
            { tag: "off", checked: false, x: 2, picture: "switch_indicator_off.png" },
            { tag: "on", checked: true, x: 18, picture: "switch_indicator_on.png" },
        ]
    }

    function test_switchRestPositions(data) {
        const control = createTemporaryObject(switchComponent, stage, { checked: data.checked })
        tryCompare(handle(control), "x", data.x, 1000)
        compare(handle(control).y, 2)
        verify(String(handle(control).source).endsWith("resources/switch/" + data.picture))
        compare([control.indicator.implicitWidth, control.indicator.implicitHeight], [49, 33])
        compare([handle(control).implicitWidth, handle(control).implicitHeight], [29, 29])
    }

    function test_switchClickGlides() {
        const control = createTemporaryObject(switchComponent, stage)
        tryCompare(handle(control), "x", 2, 1000)
        animationClock.freeze()
        mouseClick(control)
        compare(control.checked, true)
        verify(String(handle(control).source).endsWith("switch_indicator_on.png"), "picture swaps at once")
        compare(handle(control).x, 2, "the handle glides from where it stood")
        // 16 pixels at 150 pixels a second: about 107 ms.
        animationClock.step(53)
        verify(handle(control).x > 2 && handle(control).x < 18, "halfway: " + handle(control).x)
        animationClock.step(70)
        compare(handle(control).x, 18)
    }

    function test_switchColours() {
        const control = createTemporaryObject(switchComponent, stage, { checked: true })
        tryCompare(handle(control), "x", 18, 1000)
        comparePixel(control.indicator, 6, 16, primaryMain, "track")
        comparePixel(control.indicator, 18 + 14, 16, neutralWhite, "light handle")
        control.checked = false
        tryCompare(handle(control), "x", 2, 1000)
        comparePixel(control.indicator, 2 + 14, 16, Qt.color("#211057"), "dark handle")
    }

    // Dragging from off: the handle waits at 2 until the middle third, turns
    // light only from three quarters, and a release past half turns it on.
    function test_switchDrag() {
        const control = createTemporaryObject(switchComponent, stage)
        const h = handle(control)
        mousePress(control, 3 + 16, 16)
        mouseMove(control, 3 + 16 + 4, 16)
        mouseMove(control, 3 + 16 + 8, 16)
        verify(control.pressed)
        const followX = h.x
        verify(h.x >= 2 && h.x <= 18)
        verify(control.position < 0.75 || String(h.source).endsWith("_on.png"))
        mouseMove(control, 3 + 49, 16)
        tryCompare(h, "x", 18, 1000)
        mouseRelease(control, 3 + 49, 16)
        compare(control.checked, true)
        verify(String(h.source).endsWith("switch_indicator_on.png"))
    }

    // While the switch is held the handle follows the drag at once (no glide),
    // held 2 pixels inside either end of the track; the picture follows the
    // position, not the visual position, and turns light only from 0.75.
    // offset: the pointer's distance from the track's left edge.
    function test_switchHandleWhileHeld_data() {
        return [
            { tag: "before the middle third", mirrored: false, offset: 10, x: 2, on: false },
            { tag: "in the middle third", mirrored: false, offset: 25, x: 10.5, on: false },
            { tag: "past the middle third, below 0.75", mirrored: false, offset: 34, x: 18, on: false },
            { tag: "from 0.75", mirrored: false, offset: 37, x: 18, on: true },
            { tag: "mirrored, position 0.8", mirrored: true, offset: 10, x: 2, on: true },
            { tag: "mirrored, in the middle third", mirrored: true, offset: 25, x: 10.5, on: false },
            { tag: "mirrored, position 0.24", mirrored: true, offset: 37, x: 18, on: false },
        ]
    }

    function test_switchHandleWhileHeld(data) {
        const control = createTemporaryObject(switchComponent, stage)
        if (data.mirrored)
            mirror(control)
        const h = handle(control)
        const track = control.indicator.x
        tryCompare(h, "x", data.mirrored ? 18 : 2, 1000)
        const start = data.mirrored ? track + 47 : track + 2
        mousePress(control, start, 16, Qt.LeftButton)
        // Past the drag threshold first, then to the point under test.
        mouseMove(control, data.mirrored ? start - 30 : start + 30, 16, -1, Qt.LeftButton)
        mouseMove(control, track + data.offset, 16, -1, Qt.LeftButton)
        verify(control.down)
        compare(h.x, data.x)
        verify(String(h.source).endsWith(data.on ? "switch_indicator_on.png" : "switch_indicator_off.png"),
               "position " + control.position + ": " + h.source)
        mouseRelease(control, track + data.offset, 16, Qt.LeftButton)
    }

    function test_radioStates_data() {
        return [
            { tag: "unchecked", checked: false, hover: false, press: false, ring: primaryMain, dot: null },
            { tag: "checked", checked: true, hover: false, press: false, ring: primaryMain, dot: primaryMain },
            { tag: "hovered", checked: true, hover: true, press: false, ring: neutralWhite, dot: primaryMain },
            { tag: "checked and pressed", checked: true, hover: false, press: true, ring: null, dot: neutralWhite },
            { tag: "unchecked and pressed", checked: false, hover: false, press: true, ring: null, dot: null },
        ]
    }

    function test_radioStates(data) {
        const radio = createTemporaryObject(radioComponent, stage, { text: "All channels", checked: data.checked })
        const dot = radio.indicator.children[0]
        if (data.hover) {
            mouseMove(radio, 21, radio.height / 2)
            tryCompare(radio, "hovered", true)
        }
        if (data.press)
            mousePress(radio, 21, radio.height / 2)
        if (data.ring)
            compare(radio.indicator.border.color, data.ring)
        compare(dot.visible, data.dot !== null)
        if (data.dot) {
            compare(dot.color, data.dot)
            comparePixel(radio, 21, radio.height / 2, data.dot, "dot")
        }
        if (data.press)
            mouseRelease(radio, 21, radio.height / 2)
    }

    function test_radioText() {
        const radio = createTemporaryObject(radioComponent, stage, { text: "All channels" })
        compare(radio.contentItem.color, neutralWhite)
        compare(radio.contentItem.font, radio.font)
        compare(radio.contentItem.opacity, 1.0)
        radio.enabled = false
        compare(radio.contentItem.opacity, 0.5)
        compare(radio.indicator.border.color, primaryMain)
    }
}
