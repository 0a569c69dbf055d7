import QtQuick
import QtTest
import VaxonStyle as TS

StyleTestCase {
    id: testCase
    name: "TextFieldAndTextArea"

    readonly property color neutralWhite: "#F9FAFB"
    readonly property color neutralWhiteT85: "#D9D9D9D9"
    readonly property color primaryMain: "#6C47E2"

    Component { id: fieldComponent; TS.TextField { x: 10; y: 10 } }
    Component { id: areaComponent; TS.TextArea { x: 10; y: 10 } }
    Component { id: sizedBackground; Rectangle { implicitWidth: 200; color: "transparent" } }
    Component { id: plainBackground; Rectangle { color: "transparent" } }

    function placeholderOf(control) {
        for (let i = 0; i < control.children.length; ++i) {
            if (control.children[i].objectName === "placeholder")
                return control.children[i]
        }
        return null
    }

    function test_sharedLook_data() {
        return [ { tag: "field", component: fieldComponent }, { tag: "area", component: areaComponent } ]
    }

    function test_sharedLook(data) {
        const control = createTemporaryObject(data.component, stage, { placeholderText: "Type your email" })
        compare([control.leftPadding, control.rightPadding, control.topPadding, control.bottomPadding],
                [16, 16, 24, 24])
        compare(control.font.pixelSize, 16)
        compare(control.font.weight, 500)
        compare(control.color, neutralWhite)
        compare(control.selectionColor, primaryMain)
        compare(control.selectedTextColor, neutralWhite)
        compare(control.placeholderTextColor, neutralWhiteT85)
        const bg = control.background
        compare([bg.borderRadius, bg.borderWidth, bg.interiorOpacity, bg.borderOpacity], [16, 1, 0.05, 0.10])
        control.textFieldRadius = 28
        compare(bg.borderRadius, 28)
        const placeholder = placeholderOf(control)
        verify(placeholder.visible)
        compare(placeholder.color, neutralWhiteT85)
        compare(placeholder.font, control.font)
        compare(placeholder.elide, Text.ElideRight)
        control.enabled = false
        compare(control.color, neutralWhite, "a disabled input keeps its colours")
    }

    function test_placeholderAlignment_data() {
        return [
            { tag: "field centres", component: fieldComponent, alignment: TextInput.AlignVCenter },
            { tag: "area keeps the top", component: areaComponent, alignment: TextEdit.AlignTop },
        ]
    }

    function test_placeholderAlignment(data) {
        const control = createTemporaryObject(data.component, stage, { placeholderText: "host:port", height: 120 })
        compare(placeholderOf(control).verticalAlignment, data.alignment)
        compare(placeholderOf(control).y, 24)
    }

    function test_implicitSize_data() {
        return [
            { tag: "field: placeholder decides", component: fieldComponent, text: "" },
            { tag: "field: text decides", component: fieldComponent,
              text: "a text much wider than the short placeholder" },
            { tag: "area: placeholder decides", component: areaComponent, text: "" },
            { tag: "area: text decides", component: areaComponent,
              text: "a text much wider than the short placeholder" },
        ]
    }

    function test_implicitSize(data) {
        const control = createTemporaryObject(data.component, stage, { placeholderText: "Type", text: data.text })
        const placeholder = placeholderOf(control)
        compare(control.implicitWidth, Math.max(control.contentWidth, placeholder.implicitWidth) + 32)
        compare(control.implicitHeight, Math.max(control.contentHeight, placeholder.implicitHeight) + 48)
    }

    function test_fieldBackgroundWithWidthDecides() {
        const field = createTemporaryObject(fieldComponent, stage, { text: "short" })
        field.background = createTemporaryObject(sizedBackground, testCase)
        compare(field.implicitWidth, 200)
        field.text = "a text far wider than two hundred pixels in this font, surely"
        compare(field.implicitWidth, 200)
        field.background = createTemporaryObject(plainBackground, testCase)
        compare(field.implicitWidth, field.contentWidth + 32, "a background without width leaves the content rule")
    }

    function test_areaNeverNarrowerThanContent() {
        const area = createTemporaryObject(areaComponent, stage, { text: "short" })
        area.background = createTemporaryObject(sizedBackground, testCase)
        compare(area.implicitWidth, 200)
        area.text = "a text far wider than two hundred pixels in this font, surely"
        compare(area.implicitWidth, area.contentWidth + 32)
    }

    function test_ownPaddingsChangeHeight() {
        const field = createTemporaryObject(fieldComponent, stage, { placeholderText: "Message",
                                                                    topPadding: 13, bottomPadding: 13 })
        compare(field.implicitHeight, Math.max(field.contentHeight, placeholderOf(field).implicitHeight) + 26)
    }

    function test_placeholderVisibility() {
        const field = createTemporaryObject(fieldComponent, stage, { placeholderText: "Type something", width: 300 })
        const placeholder = placeholderOf(field)
        field.forceActiveFocus()
        verify(field.activeFocus)
        verify(placeholder.visible, "a left-aligned field keeps its placeholder with focus")
        keyClick(Qt.Key_A)
        verify(!placeholder.visible)
        keyClick(Qt.Key_Backspace)
        verify(placeholder.visible)
        field.horizontalAlignment = Qt.AlignHCenter
        verify(!placeholder.visible, "a centred field hides it while focused")
        field.focus = false
        testCase.forceActiveFocus()
        verify(placeholder.visible)
    }

    function test_longPlaceholderStaysOneLineAndElides() {
        const area = createTemporaryObject(areaComponent, stage, {
            width: 200, wrapMode: TextEdit.WordWrap,
            placeholderText: "Describe the issue in as many words as you like, the more the better"
        })
        const placeholder = placeholderOf(area)
        verify(placeholder.truncated)
        compare(placeholder.lineCount, 1)
    }

    function test_surfaceColours() {
        const field = createTemporaryObject(fieldComponent, stage, { width: 200, height: 60 })
        comparePixel(field, 100, 30, over(neutralWhite, 0.05), "interior")
        comparePixel(field, 100, 0, over(neutralWhite, 0.10), "outline")
    }
}
