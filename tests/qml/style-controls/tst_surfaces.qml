import QtQuick
import QtTest
import VaxonStyle as TS

StyleTestCase {
    id: testCase
    name: "Surfaces"

    readonly property color white: "#F9FAFB"

    Component { id: surfaceComponent; TS.RectangleWithCustomBorder { width: 60; height: 40 } }
    Component { id: content200x100; Item { implicitWidth: 200; implicitHeight: 100 } }
    Component { id: paneComponent; TS.Pane { } }
    Component { id: frameComponent; TS.Frame { } }
    Component { id: groupBoxComponent; TS.GroupBox { } }

    function createPanel(component, props) {
        const panel = createTemporaryObject(component, stage, props)
        verify(panel)
        createTemporaryObject(content200x100, panel.contentItem)
        return panel
    }

    function test_surfacePixels_data() {
        return [
            { tag: "defaults: white interior inset 1, no outline",
              props: {}, edge: black(), inside: Qt.rgba(1, 1, 1, 1) },
            { tag: "border width 0: interior fills the item",
              props: { borderWidth: 0 }, edge: Qt.rgba(1, 1, 1, 1), inside: Qt.rgba(1, 1, 1, 1) },
            { tag: "faint outline never fades an opaque interior",
              props: { interiorColor: "#381F8B", borderColor: "white", borderOpacity: 0.10 },
              edge: Qt.rgba(0.1, 0.1, 0.1, 1), inside: Qt.color("#381F8B") },
            { tag: "faded interior never fades the outline",
              props: { interiorColor: "white", interiorOpacity: 0.05, borderColor: "#6C47E2" },
              edge: Qt.color("#6C47E2"), inside: Qt.rgba(0.05, 0.05, 0.05, 1) },
        ]
    }

    function test_surfacePixels(data) {
        const surface = createTemporaryObject(surfaceComponent, stage, data.props)
        comparePixel(surface, 30, 0, data.edge, "outline")
        comparePixel(surface, 0, 20, data.edge, "outline")
        comparePixel(surface, 30, 20, data.inside, "interior")
    }

    function test_gradientReplacesColour() {
        const surface = createTemporaryObject(surfaceComponent, stage, { interiorColor: "red" })
        const gradient = Qt.createQmlObject(
            'import QtQuick; Gradient { GradientStop { position: 0; color: "#0000ff" } '
            + 'GradientStop { position: 1; color: "#0000ff" } }', surface)
        surface.interiorGradient = gradient
        surface.interiorOpacity = 0.5
        comparePixel(surface, 30, 20, over(Qt.color("#0000ff"), 0.5), "gradient interior")
    }

    function test_panelGeometry_data() {
        return [
            { tag: "Frame around 200x100", component: frameComponent, props: {},
              width: 232, height: 148, paddings: [24, 24, 16, 16] },
            { tag: "Pane around 200x100", component: paneComponent, props: {},
              width: 200, height: 100, paddings: [0, 0, 0, 0] },
            { tag: "Pane with paddings 24/16", component: paneComponent,
              props: { horizontalPadding: 24, verticalPadding: 16 },
              width: 248, height: 132, paddings: [16, 16, 24, 24] },
            { tag: "GroupBox without title", component: groupBoxComponent, props: {},
              width: 232, height: 140, paddings: [16, 24, 16, 16] },
        ]
    }

    // paddings: top, bottom, left, right
    function test_panelGeometry(data) {
        const panel = createPanel(data.component, data.props)
        compare(panel.implicitWidth, data.width)
        compare(panel.implicitHeight, data.height)
        compare([panel.topPadding, panel.bottomPadding, panel.leftPadding, panel.rightPadding],
                data.paddings)
    }

    function test_standardSurfaceLook_data() {
        return [
            { tag: "Pane", component: paneComponent },
            { tag: "Frame", component: frameComponent },
            { tag: "GroupBox", component: groupBoxComponent },
        ]
    }

    // Interior neutral white at 0.05 inside a 1-pixel outline at 0.10.
    function test_standardSurfaceLook(data) {
        const panel = createPanel(data.component, { x: 20, y: 20 })
        const bg = panel.background
        compare(bg.borderRadius, 16)
        compare(bg.borderWidth, 1)
        const y = bg.y + bg.height / 2
        comparePixel(panel, panel.width / 2, y, over(white, 0.05), "interior")
        comparePixel(panel, 0, y, over(white, 0.10), "outline")
    }

    function test_paneFollowsLookProperties() {
        const pane = createPanel(paneComponent, {})
        pane.interiorColor = "#FD6B6B"
        pane.interiorOpacity = 1.0
        pane.borderRadius = 24
        compare(pane.background.borderRadius, 24)
        comparePixel(pane, 100, 50, Qt.color("#FD6B6B"), "interior")
    }

    function test_groupBoxTitle() {
        const box = createPanel(groupBoxComponent, { title: "Ring logger" })
        const h = box.implicitLabelHeight
        verify(h > 0)
        compare(box.topPadding, 24 + h)
        compare(box.label.x, 16)
        compare(box.label.y, 0)
        box.width = 300
        box.height = 200
        compare(box.background.y, h)
        compare(box.background.y + box.background.height, box.height)
        // The content starts 24 below the surface's top edge.
        compare(box.topPadding - box.background.y, 24)
    }

    function test_groupBoxWithoutTitle() {
        const box = createPanel(groupBoxComponent, { width: 300, height: 200 })
        compare(box.background.y, -8)
        compare(box.background.height, 208)
    }

    function test_groupBoxLongTitleWidensAndElides() {
        const title = "A title far wider than the content of the box, so that it decides the width"
        const box = createPanel(groupBoxComponent, { title: title })
        compare(box.implicitWidth, box.label.implicitWidth + 32)
        box.width = 200
        verify(box.label.truncated, "title is cut with an ellipsis")
    }

    function test_groupBoxReplacedLabel() {
        const box = createPanel(groupBoxComponent, {})
        const label = createTemporaryQmlObject(
            'import QtQuick; Item { x: 3; implicitWidth: 300; implicitHeight: 30 }', testCase)
        box.label = label
        compare(box.topPadding, 16 + 30 + 8)
        compare(box.implicitWidth, 300 + 32)
        compare(label.x, 3)
    }
}
