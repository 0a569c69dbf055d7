import QtQuick
import QtQuick.Templates as T
import QtTest
import VaxonStyle as TS

// The items that frame a screen: page, tool bar, separator and the window
// background, with the sizes and paddings their layouts rely on.
TestCase {
    id: testCase
    name: "PageFrame"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: sizedItem
        Item {}
    }

    function sized(w, h) {
        return createTemporaryObject(sizedItem, testCase, { implicitWidth: w, implicitHeight: h })
    }

    function test_toolBar_data() {
        // content: implicit height of the bar's one child (0: empty bar).
        return [
            { tag: "empty header", position: T.ToolBar.Header, larger: false, content: 0,
              left: 20, top: 16, bottom: 0, height: 54 },
            { tag: "empty footer", position: T.ToolBar.Footer, larger: false, content: 0,
              left: 20, top: 0, bottom: 16, height: 54 },
            { tag: "header with 40 of content", position: T.ToolBar.Header, larger: false, content: 40,
              left: 20, top: 16, bottom: 0, height: 56 },
            { tag: "footer with 40 of content", position: T.ToolBar.Footer, larger: false, content: 40,
              left: 20, top: 0, bottom: 16, height: 56 },
            { tag: "footer with larger padding", position: T.ToolBar.Footer, larger: true, content: 0,
              left: 38, top: 0, bottom: 16, height: 54 }
        ]
    }

    function test_toolBar(data) {
        const bar = createTemporaryQmlObject(
            "import QtQuick; import VaxonStyle as TS; TS.ToolBar {}", testCase)
        bar.position = data.position
        bar.largerPadding = data.larger
        if (data.content > 0)
            sized(100, data.content).parent = bar.contentItem
        compare(bar.leftPadding, data.left)
        compare(bar.rightPadding, data.left)
        compare(bar.topPadding, data.top)
        compare(bar.bottomPadding, data.bottom)
        compare(bar.spacing, 16)
        compare(bar.implicitHeight, data.height)
        compare(bar.background.color, Qt.rgba(0, 0, 0, 0))
    }

    // A page's footer bar takes the footer position and the settings' bottom
    // spacing (that it follows changes of it is checked with an engine of its
    // own, as this settings object is shared by every test area).
    function test_pageFooter() {
        const page = createTemporaryQmlObject(
            "import QtQuick; import VaxonStyle as TS; TS.Page { footer: TS.ToolBar {} }", testCase)
        compare(page.footer.position, T.ToolBar.Footer)
        compare(page.footer.bottomPadding, settings.bottomSpacing)
        compare(page.footer.topPadding, 0)
    }

    function test_pageImplicitHeight_data() {
        return [
            { tag: "no header or footer", header: null, footer: 0, height: 100 },
            { tag: "header of height 0 adds nothing", header: 0, footer: 0, height: 100 },
            { tag: "header", header: 30, footer: 0, height: 140 },
            { tag: "header and footer", header: 30, footer: 20, height: 170 }
        ]
    }

    function test_pageImplicitHeight(data) {
        const page = createTemporaryQmlObject(
            "import QtQuick; import VaxonStyle as TS; TS.Page { spacing: 10 }", testCase)
        sized(50, 100).parent = page.contentItem
        if (data.header !== null)
            page.header = sized(60, data.header)
        if (data.footer > 0)
            page.footer = sized(70, data.footer)
        compare(page.implicitHeight, data.height)
    }

    function test_pageWidthAndBackground() {
        const page = createTemporaryQmlObject(
            "import QtQuick; import VaxonStyle as TS; TS.Page {}", testCase)
        sized(50, 10).parent = page.contentItem
        compare(page.implicitWidth, 50)
        page.header = sized(120, 10)
        compare(page.implicitWidth, 120)
        page.footer = sized(200, 10)
        compare(page.implicitWidth, 200)
        // The background is a bare item: nothing drawn, no size of its own.
        compare(page.background.implicitWidth, 0)
        compare(page.background.implicitHeight, 0)
        verify(page.background.color === undefined)
    }

    function test_toolSeparator_data() {
        return [
            { tag: "vertical", orientation: Qt.Vertical, width: 13, height: 12, lineWidth: 1, lineHeight: 8 },
            { tag: "horizontal", orientation: Qt.Horizontal, width: 12, height: 13, lineWidth: 8, lineHeight: 1 }
        ]
    }

    function test_toolSeparator(data) {
        const separator = createTemporaryQmlObject(
            "import QtQuick; import VaxonStyle as TS; TS.ToolSeparator {}", testCase)
        separator.orientation = data.orientation
        compare(separator.implicitWidth, data.width)
        compare(separator.implicitHeight, data.height)
        compare(separator.contentItem.implicitWidth, data.lineWidth)
        compare(separator.contentItem.implicitHeight, data.lineHeight)
        verify(Qt.colorEqual(separator.contentItem.color, TS.VaxonStyleDefs.neutralWhiteT85))
        compare(separator.background, null)
    }

    // Both pictures keep their own logical size: the glow sits just beyond the
    // top-right corner, the cloud stays centred and overhangs narrow windows.
    function test_background() {
        const background = createTemporaryQmlObject(
            "import QtQuick; import VaxonStyle as TS; TS.VaxonAppBackground { width: 393; height: 852 }",
            testCase)
        verify(Qt.colorEqual(background.color, "#030711"))
        const ellipse = background.children[0]
        const cloud = background.children[1]
        tryCompare(ellipse, "status", Image.Ready)
        tryCompare(cloud, "status", Image.Ready)
        compare(ellipse.width, 375)
        compare(ellipse.height, 454)
        compare(ellipse.x, 267)
        compare(ellipse.y, -328)
        compare(cloud.width, 572)
        compare(cloud.height, 573)
        // Centring anchors align to whole pixels: -89.5 and 139.5 land within
        // half a pixel.
        fuzzyCompare(cloud.x, -89.5, 0.5)
        fuzzyCompare(cloud.y, 139.5, 0.5)
        compare(cloud.fillMode, Image.PreserveAspectCrop)

        background.width = 800
        compare(ellipse.x, 674)
        compare(cloud.x, 114)
        compare(cloud.width, 572)
    }

    // The variants for higher pixel ratios draw at the same logical size.
    function test_highDensityVariants_data() {
        return [
            { tag: "bg_ellipse@2x", width: 375, height: 454 },
            { tag: "bg_ellipse@3x", width: 375, height: 454 },
            { tag: "background_gradient@2x", width: 572, height: 573 },
            { tag: "background_gradient@3x", width: 572, height: 573 }
        ]
    }

    function test_highDensityVariants(data) {
        const image = createTemporaryQmlObject(
            "import QtQuick; Image { source: 'qrc:/qt/qml/VaxonStyle/resources/background/"
            + data.tag + ".png' }", testCase)
        tryCompare(image, "status", Image.Ready)
        compare(image.implicitWidth, data.width)
        compare(image.implicitHeight, data.height)
    }
}
