import QtQuick
import QtTest
import QtQuick.Templates as T
import VaxonStyle as TS

StyleTestCase {
    id: testCase
    name: "ItemAndSwipeDelegate"

    readonly property color primaryMain: "#6C47E2"
    readonly property color primary100: "#B5A1F4"
    readonly property color neutralWhite: "#F9FAFB"
    readonly property color appBgColor: "#030711"

    Component { id: itemDelegateComponent; TS.ItemDelegate { x: 10; y: 10; width: 200; text: "Developer" } }
    Component {
        id: swipeDelegateComponent
        TS.SwipeDelegate {
            x: 10; y: 10; text: "Passkey"
            swipe.right: Rectangle { width: 60; height: parent.height; anchors.right: parent.right; color: "red" }
            swipe.left: Rectangle { width: 60; height: parent.height; color: "green" }
        }
    }

    function test_itemDelegateSettings() {
        const row = createTemporaryObject(itemDelegateComponent, stage)
        compare([row.padding, row.spacing, row.icon.width, row.icon.height], [6, 6, 16, 16])
        compare(row.font.pixelSize, 20)
        compare(row.hoverEnabled, true)
        compare(row.contentItem.color, neutralWhite)
    }

    // Background per state: visible, fill, opacity. Pressing wins over
    // hovering; highlight and focus show nothing; disabled hides it all.
    function test_itemDelegateBackground_data() {
        return [
            { tag: "idle", enabled: true, down: false, hover: false, highlighted: false, visible: false },
            { tag: "pressed", enabled: true, down: true, hover: false, highlighted: false,
              visible: true, fill: primary100, opacity: 0.7 },
            { tag: "hovered", enabled: true, down: false, hover: true, highlighted: false,
              visible: true, fill: primaryMain, opacity: 1.0 },
            { tag: "pressed while hovered", enabled: true, down: true, hover: true, highlighted: false,
              visible: true, fill: primary100, opacity: 0.7 },
            { tag: "highlighted", enabled: true, down: false, hover: false, highlighted: true,
              visible: true, fill: "transparent", opacity: 1.0 },
            { tag: "disabled and pressed", enabled: false, down: true, hover: false, highlighted: true, visible: false },
        ]
    }

    function test_itemDelegateBackground(data) {
        const row = createTemporaryObject(itemDelegateComponent, stage,
                                          { enabled: data.enabled, highlighted: data.highlighted })
        if (data.hover) {
            mouseMove(row, 100, 10)
            tryCompare(row, "hovered", true)
        }
        if (data.down)
            row.down = true
        compare(row.background.visible, data.visible)
        if (data.visible) {
            compare(row.background.color, Qt.color(data.fill))
            compare(row.background.opacity, data.opacity)
        }
        if (data.visible && data.fill !== "transparent")
            comparePixel(row, 150, row.height / 2, over(Qt.color(data.fill), data.opacity), "fill")
        compare(row.contentItem.opacity, 1.0)
        compare(row.contentItem.color, neutralWhite)
    }

    function test_labelAlignment_data() {
        return [
            { tag: "text beside icon", display: T.AbstractButton.TextBesideIcon, alignment: Qt.AlignLeft },
            { tag: "text only", display: T.AbstractButton.TextOnly, alignment: Qt.AlignLeft },
            { tag: "icon only", display: T.AbstractButton.IconOnly, alignment: Qt.AlignCenter },
            { tag: "text under icon", display: T.AbstractButton.TextUnderIcon, alignment: Qt.AlignCenter },
        ]
    }

    function test_labelAlignment(data) {
        for (const component of [itemDelegateComponent, swipeDelegateComponent]) {
            const row = createTemporaryObject(component, stage, { display: data.display })
            compare(row.contentItem.alignment & Qt.AlignHorizontal_Mask, data.alignment & Qt.AlignHorizontal_Mask)
        }
    }

    function test_swipeDelegateSettings() {
        const row = createTemporaryObject(swipeDelegateComponent, stage)
        compare([row.topPadding, row.bottomPadding, row.leftPadding, row.rightPadding], [7, 7, 16, 16])
        compare([row.spacing, row.icon.width, row.icon.height], [14, 29, 29])
        compare([row.font.pixelSize, row.font.weight], [18, 500])
        // A short row keeps the 100 x 32 minimum; a long text widens it.
        row.text = ""
        compare([row.implicitWidth, row.implicitHeight], [100, 32])
        row.text = "A passkey with a name far longer than one hundred pixels"
        verify(row.implicitWidth > 300, "grows with its text: " + row.implicitWidth)
    }

    function test_swipeDelegateColours_data() {
        return [
            { tag: "down and highlighted", down: true, highlighted: true, fill: primaryMain, textAlpha: 1.0 },
            { tag: "down", down: true, highlighted: false, fill: primaryMain, textAlpha: 0.8 },
            { tag: "highlighted", down: false, highlighted: true, fill: primary100, textAlpha: 1.0 },
            { tag: "resting", down: false, highlighted: false, fill: appBgColor, textAlpha: 0.8 },
        ]
    }

    function test_swipeDelegateColours(data) {
        const row = createTemporaryObject(swipeDelegateComponent, stage, { highlighted: data.highlighted, width: 200 })
        if (data.down)
            row.down = true
        compare(row.background.color, data.fill)
        const text = row.contentItem.color
        fuzzyCompare(text.a, data.textAlpha, 0.01)
        verify(near(Qt.rgba(text.r, text.g, text.b, 1), neutralWhite, 1))
        comparePixel(row, 190, row.height / 2, data.fill, "background")
    }

    function test_mirroredContent() {
        const row = createTemporaryObject(swipeDelegateComponent, stage)
        row.LayoutMirroring.enabled = true
        verify(row.contentItem.mirrored)
    }
}
