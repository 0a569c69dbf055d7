import QtQuick
import QtTest
import VaxonStyle as TS

StyleTestCase {
    id: testCase
    name: "Button"

    readonly property color primaryMain: "#6C47E2"
    readonly property color neutralWhite: "#F9FAFB"
    readonly property string squareIcon: "qrc:/qt/qml/VaxonStyle/resources/controls/page_indicator_active_shadow.png"

    Component { id: buttonComponent; TS.Button { x: 20; y: 20 } }

    function fillLayer(button) { return button.background.children[0] }

    function test_implicitSize_data() {
        return [
            { tag: "short label", props: { text: "OK" }, width: 109, height: 58 },
            { tag: "44-pixel icon, paddings 8", props: { "icon.source": squareIcon, "icon.width": 44,
                                                         "icon.height": 44, verticalPadding: 8 },
              width: 109, height: 60 },
            { tag: "user implicit height", props: { text: "Tag", implicitHeight: 44 }, width: 109, height: 44 },
        ]
    }

    function test_implicitSize(data) {
        const button = createTemporaryObject(buttonComponent, stage, data.props)
        compare(button.implicitWidth, data.width)
        compare(button.implicitHeight, data.height)
    }

    function test_wideLabelWidensTheButton() {
        const button = createTemporaryObject(buttonComponent, stage,
                                             { text: "Continue with the firmware update" })
        verify(button.contentItem.implicitWidth > 73)
        compare(button.implicitWidth, button.contentItem.implicitWidth + 36)
    }

    function test_heightFloorWithEmptyBackground() {
        const button = createTemporaryObject(buttonComponent, stage, { text: "Delete" })
        button.background = createTemporaryQmlObject('import QtQuick; Item { }', testCase)
        compare(button.implicitHeight, 58)
    }

    function test_font() {
        const button = createTemporaryObject(buttonComponent, stage, { text: "OK" })
        compare(button.font.pixelSize, 18)
        compare(button.font.weight, 600)
        fuzzyCompare(button.font.letterSpacing, 0.1, 0.01)
        compare(button.hoverEnabled, true)
        compare([button.icon.width, button.icon.height], [24, 24])
    }

    // Outline layer opacity, label opacity and fill opacity per state.
    function test_stateOpacities_data() {
        return [
            { tag: "enabled", enabled: true, down: false, background: 1.0, label: 1.0, fill: 1.0 },
            { tag: "pressed", enabled: true, down: true, background: 1.0, label: 1.0, fill: 0.1 },
            { tag: "disabled", enabled: false, down: false, background: 0.5, label: 0.7, fill: 1.0 },
        ]
    }

    function test_stateOpacities(data) {
        const button = createTemporaryObject(buttonComponent, stage, { text: "OK", enabled: data.enabled })
        if (data.down)
            mousePress(button)
        compare(button.background.opacity, data.background)
        compare(button.contentItem.opacity, data.label)
        tryCompare(fillLayer(button), "opacity", data.fill, 1000)
        if (data.down)
            mouseRelease(button)
    }

    function test_fillColours_data() {
        return [
            { tag: "resting fill", props: {}, press: false, expected: primaryMain },
            { tag: "disabled fill at half", props: { enabled: false }, press: false, expected: "half" },
            { tag: "pressed fill at a tenth", props: {}, press: true, expected: "tenth" },
            { tag: "custom opacities multiply", props: { borderOpacity: 0.1, primaryButtonOpacity: 0.2,
                                                         innerColor: "white" },
              press: false, expected: "white0.02" },
        ]
    }

    function test_fillColours(data) {
        const button = createTemporaryObject(buttonComponent, stage, Object.assign({ text: "" }, data.props))
        if (data.press) {
            mousePress(button, 5, 5)
            tryCompare(fillLayer(button), "opacity", 0.1, 1000)
        }
        const expected = data.expected === "half" ? over(primaryMain, 0.5)
                       : data.expected === "tenth" ? over(primaryMain, 0.1)
                       : data.expected === "white0.02" ? over(Qt.color("white"), 0.02)
                       : data.expected
        comparePixel(button, 54, 29, expected, "fill")
        if (data.press)
            mouseRelease(button, 5, 5)
    }

    function test_labelStaysNeutralWhite() {
        const button = createTemporaryObject(buttonComponent, stage, { text: "OK", innerColor: "white" })
        compare(button.contentItem.color, neutralWhite)
    }

    // The fill fades linearly over 100 ms of the animation clock, both ways.
    function test_pressFade() {
        const button = createTemporaryObject(buttonComponent, stage, { text: "OK" })
        const fill = fillLayer(button)
        animationClock.freeze()
        mousePress(button)
        compare(fill.opacity, 1.0, "the fill fades rather than jumping")
        animationClock.step(50)
        fuzzyCompare(fill.opacity, 0.55, 0.05, "halfway after 50 ms")
        animationClock.step(60)
        compare(fill.opacity, 0.1)
        mouseRelease(button)
        compare(fill.opacity, 0.1)
        animationClock.step(50)
        fuzzyCompare(fill.opacity, 0.55, 0.05, "halfway back")
        animationClock.step(60)
        compare(fill.opacity, 1.0)
    }

    // A release during the fade turns it round from where it stands.
    function test_quickPressReversesFromWhereItStands() {
        const button = createTemporaryObject(buttonComponent, stage, { text: "OK" })
        const fill = fillLayer(button)
        animationClock.freeze()
        mousePress(button)
        animationClock.step(40)
        const turned = fill.opacity
        fuzzyCompare(turned, 0.64, 0.05, "40 ms into the fade")
        mouseRelease(button)
        compare(fill.opacity, turned, "no jump at the release")
        animationClock.step(20)
        verify(fill.opacity > turned && fill.opacity < 1.0, "on its way back: " + fill.opacity)
        animationClock.step(100)
        compare(fill.opacity, 1.0)
    }

    function test_hoverIsReportedButNotDrawn() {
        const button = createTemporaryObject(buttonComponent, stage, { text: "OK" })
        const before = grabImage(button).pixel(54, 29)
        mouseMove(button, 54, 29)
        tryCompare(button, "hovered", true)
        verify(near(grabImage(button).pixel(54, 29), before, 0))
    }
}
