import QtQuick
import QtTest
import QtQuick.Templates
import VaxonStyle as TS

StyleTestCase {
    id: testCase
    name: "ComboBox"

    readonly property color primaryMain: "#6C47E2"
    readonly property color neutralWhite: "#F9FAFB"
    readonly property color lightPurple: "#BD00FF"
    readonly property color ash: "#333333"

    Component { id: comboComponent; TS.ComboBox { x: 10; y: 40; width: 200 } }
    ListModel {
        id: channels
        ListElement { channelDisplayName: "Stable" }
        ListElement { channelDisplayName: "Beta" }
        ListElement { channelDisplayName: "Nightly" }
    }

    function openPopup(combo) {
        combo.popup.open()
        tryCompare(combo.popup, "opened", true, 1000)
        return combo.popup.contentItem
    }

    function cleanup() {
        animationClock.thaw()
        wait(0)
    }

    function test_fieldGeometry() {
        const combo = createTemporaryObject(comboComponent, stage, { model: ["Stable"] })
        compare(combo.implicitHeight, 52)
        verify(combo.implicitWidth >= 120)
        compare([combo.topInset, combo.bottomInset], [6, 6])
        compare([combo.background.y, combo.background.height], [6, 40])
        compare(combo.background.radius, 2)
        compare([combo.indicator.width, combo.indicator.height], [12, 8])
        compare(combo.indicator.y + 4, combo.height / 2)
    }

    // The triangle sits in the room that the padding makes and covers no text.
    function test_triangleLeavesTheTextUncovered_data() {
        return [ { tag: "left to right", mirrored: false, left: 0, right: 12 },
                 { tag: "right to left", mirrored: true, left: 12, right: 0 } ]
    }

    function test_triangleLeavesTheTextUncovered(data) {
        const combo = createTemporaryObject(comboComponent, stage,
                                            { model: ["A channel name long enough to reach the triangle"] })
        combo.LayoutMirroring.enabled = data.mirrored
        compare([combo.leftPadding, combo.rightPadding], [data.left, data.right])
        const text = combo.contentItem
        const triangle = combo.indicator
        verify(triangle.x >= text.x + text.width || triangle.x + triangle.width <= text.x,
               "triangle " + triangle.x + "-" + (triangle.x + 12) + ", text " + text.x + "-" + (text.x + text.width))
        verify(triangle.x >= 0 && triangle.x + triangle.width <= combo.width)
    }

    function test_triangleColour() {
        const combo = createTemporaryObject(comboComponent, stage, { model: ["Stable"] })
        const p = combo.indicator.mapToItem(stage, 6, 2)
        tryVerify(() => near(grabImage(stage).pixel(p.x, p.y), primaryMain, 12), 2000, "purple triangle")
    }

    function test_border() {
        const combo = createTemporaryObject(comboComponent, stage, { model: ["Stable"] })
        compare(combo.background.border.color, neutralWhite)
        compare(combo.background.border.width, 1)
        combo.forceActiveFocus(Qt.TabFocusReason)
        tryCompare(combo, "visualFocus", true)
        compare(combo.background.border.width, 2)
        mousePress(combo)
        compare(combo.background.border.color, primaryMain)
        mouseRelease(combo)
        combo.popup.close()
    }

    function test_nonEditableShowsDisplayText() {
        const combo = createTemporaryObject(comboComponent, stage, { model: ["Stable", "Beta"], currentIndex: 1 })
        compare(combo.contentItem.text, "Beta")
        verify(!combo.contentItem.enabled)
        openPopup(combo)
        compare(combo.popup.y, 0)
        combo.popup.close()
    }

    function test_editable() {
        const combo = createTemporaryObject(comboComponent, stage, { model: ["Stable", "Beta"], editable: true })
        verify(combo.contentItem.enabled)
        verify(combo.contentItem.autoScroll)
        combo.editText = "Custom"
        compare(combo.contentItem.text, "Custom")
        openPopup(combo)
        compare(combo.popup.y, combo.height - 5)
        verify(combo.contentItem.readOnly, "read-only while down")
        combo.popup.close()
    }

    function test_rowText_data() {
        return [
            { tag: "list model with a text role", model: channels, role: "channelDisplayName",
              rows: ["Stable", "Beta", "Nightly"] },
            { tag: "array of objects", model: [{ channelDisplayName: "Alpha" }, { channelDisplayName: "Beta" }],
              role: "channelDisplayName", rows: ["Alpha", "Beta"] },
            { tag: "array of texts", model: ["One", "Two", "Three", "Four"], role: "", rows: ["One", "Two", "Three", "Four"] },
        ]
    }

    function test_rowText(data) {
        const combo = createTemporaryObject(comboComponent, stage, { model: data.model, textRole: data.role })
        const list = openPopup(combo)
        for (let i = 0; i < data.rows.length; ++i)
            compare(list.itemAtIndex(i).contentItem.text, data.rows[i])
        // Rows of 40 pixels, plus 8 above and below.
        compare(combo.popup.height, 40 * data.rows.length + 16)
        compare(list.itemAtIndex(0).width, combo.width)
        combo.popup.close()
    }

    function test_longPopupIsCappedAndScrolls() {
        const model = []
        for (let i = 0; i < 30; ++i)
            model.push("Channel " + i)
        const combo = createTemporaryObject(comboComponent, stage, { model: model })
        const list = openPopup(combo)
        compare(combo.popup.height, testCase.height - 24)
        verify(list.clip)
        verify(list.contentHeight > list.height)
        const indicator = list.ScrollIndicator.vertical
        verify(indicator)
        compare(indicator.implicitWidth, 8, "the module's scroll indicator")
        combo.popup.close()
    }

    function test_rowColours() {
        const combo = createTemporaryObject(comboComponent, stage, { model: ["Stable", "Beta"] })
        combo.forceActiveFocus()
        const list = openPopup(combo)
        keyClick(Qt.Key_Down)
        compare(combo.highlightedIndex, 1)
        const normal = list.itemAtIndex(0), highlighted = list.itemAtIndex(1)
        compare(normal.contentItem.color, ash)
        compare(highlighted.contentItem.color, lightPurple)
        compare(normal.background.color, Qt.color("#FFFFFF"))
        compare(normal.background.children[0].color, lightPurple)
        compare(normal.background.children[0].height, 1)
        compare(normal.contentItem.elide, Text.ElideRight)
        compare(normal.contentItem.font, combo.font)
        normal.down = true
        compare(normal.background.color, Qt.color("#dddedf"))
        compare(normal.background.children[0].color, Qt.color("#17a81a"))
        normal.down = undefined
        normal.enabled = false
        compare(normal.background.opacity, 0.3)
        // The row keeps the item delegate's paddings and font size.
        compare(normal.padding, 6)
        compare(normal.font.pixelSize, 20)
        combo.popup.close()
    }

    function test_popupTransitions() {
        const combo = createTemporaryObject(comboComponent, stage, { model: ["Stable"] })
        combo.popup.open()
        verify(combo.popup.scale < 1.0, "grows from 0.9: " + combo.popup.scale)
        compare(combo.popup.transformOrigin, Item.Top)
        tryCompare(combo.popup, "scale", 1.0, 1000)
        combo.popup.close()
        tryVerify(() => combo.popup.scale < 1.0, 1000)
        tryCompare(combo.popup, "visible", false, 1000)
    }
}
