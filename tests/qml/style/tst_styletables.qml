import QtQuick
import QtQuick.Templates as T
import QtTest
import VaxonStyle as TS

// The palette and every text style against their tables: colour values, and
// each style's face, size, weight, letter spacing and line height.
TestCase {
    id: testCase
    name: "StyleTables"
    when: windowShown
    visible: true
    width: 400
    height: 400

    // A control whose font every style sits under: weight 700 and spacing 2,
    // so the attributes a style does not set show as inherited.
    T.Control {
        id: heavyParent
        font.weight: 700
        font.letterSpacing: 2
    }

    function test_palette_data() {
        // alpha: the alpha byte out of 255 the colour must carry.
        return [
            { tag: "appBgColor", color: "#030711", alpha: 255 },
            { tag: "linkColor", color: "#B5A1F4", alpha: 255 },
            { tag: "neutralWhite", color: "#F9FAFB", alpha: 255 },
            { tag: "neutralWhiteT10", color: "#0AF9FAFB", alpha: 10 },
            { tag: "neutralWhiteT15", color: "#0ED9D9D9", alpha: 14 },
            { tag: "neutralWhiteT20", color: "#14D9D9D9", alpha: 20 },
            { tag: "neutralWhiteT5", color: "#05F9FAFB", alpha: 5 },
            { tag: "neutralWhiteT65", color: "#A6F9FAFB", alpha: 166 },
            { tag: "neutralWhiteT70", color: "#B3D9D9D9", alpha: 179 },
            { tag: "neutralWhiteT85", color: "#D9D9D9D9", alpha: 217 },
            { tag: "popupDimColor", color: "#A6030711", alpha: 166 },
            { tag: "primaryMain", color: "#6C47E2", alpha: 255 },
            { tag: "primary100", color: "#B5A1F4", alpha: 255 },
            { tag: "primary600", color: "#381F8B", alpha: 255 },
            { tag: "redColor", color: "#FD6B6B", alpha: 255 },
            { tag: "blackNeutral", color: "#030711", alpha: 255 }
        ]
    }

    function test_palette(data) {
        const value = TS.VaxonStyleDefs[data.tag]
        verify(Qt.colorEqual(value, data.color), data.tag + " is " + value + ", expected " + data.color)
        compare(Math.round(value.a * 255), data.alpha)
    }

    function test_nativeColoursAreTheTextColours() {
        compare(TS.VaxonStyleDefsNative.neutralWhite, "#F9FAFB")
        compare(TS.VaxonStyleDefsNative.neutralWhiteT85, "#D9D9D9D9")
        verify(Qt.colorEqual(TS.VaxonStyleDefs.neutralWhite, TS.VaxonStyleDefsNative.neutralWhite))
        verify(Qt.colorEqual(TS.VaxonStyleDefs.neutralWhiteT85, TS.VaxonStyleDefsNative.neutralWhiteT85))
    }

    function test_variableFontLoads() {
        const loader = TS.VaxonStyleDefs.urbanistFont
        tryCompare(loader, "status", FontLoader.Ready)
        compare(loader.font.family, "Urbanist")
    }

    function test_textStyle_data() {
        // face: the loader's style name; weight null: inherited; spacing null:
        // inherited; lineHeight null: proportional lines of factor 1.
        return [
            // The label names no face: its weight picks the static face.
            { tag: "Label", face: "", drawn: "Medium", size: 18, weight: 500, spacing: null, lineHeight: null },
            { tag: "Header1", face: "SemiBold", size: 40, weight: 600, spacing: 0.05, lineHeight: 48 },
            { tag: "Header2Med", face: "Medium", size: 24, weight: 500, spacing: 0.05, lineHeight: 28.8 },
            { tag: "Header2SemiL", face: "SemiBold", size: 30, weight: 600, spacing: 0.1, lineHeight: 36 },
            { tag: "Header2SemiM", face: "SemiBold", size: 24, weight: 600, spacing: 0.05, lineHeight: 28.8 },
            { tag: "Header3Semi", face: "SemiBold", size: 18, weight: 500, spacing: 0.1, lineHeight: null },
            { tag: "Header4Semi", face: "SemiBold", size: 16, weight: 500, spacing: 0.1, lineHeight: null },
            { tag: "Header4SemiUp", face: "SemiBold", size: 16, weight: 500, spacing: 0.1, lineHeight: null },
            { tag: "TextBodyMed", face: "Regular", size: 18, weight: 600, spacing: 0.01, lineHeight: 21.6 },
            { tag: "TextBodyMed1", face: "Regular", size: 16, weight: 500, spacing: 0.01, lineHeight: 19.2 },
            { tag: "TextBodyMed2", face: "Regular", size: 16, weight: 600, spacing: 0.01, lineHeight: 19.2 },
            { tag: "ButtonSemiLabel", face: "Medium", size: 16, weight: 600, spacing: 0.05, lineHeight: 19.2 },
            { tag: "LabelButtonMed", face: "Medium", size: 16, weight: null, spacing: 0.05, lineHeight: 19.2 },
            { tag: "MButtonSemi", face: "SemiBold", size: 18, weight: 600, spacing: 0.05, lineHeight: null },
            { tag: "MButtonMed", face: "Medium", size: 18, weight: 600, spacing: 0.05, lineHeight: null },
            { tag: "MBButtonMed", face: "Medium", size: 18, weight: 500, spacing: 0.05, lineHeight: null },
            { tag: "SButtonSemi", face: "SemiBold", size: 16, weight: 600, spacing: 0.05, lineHeight: null },
            { tag: "SButtonMed", face: "Medium", size: 16, weight: 500, spacing: 0, lineHeight: null },
            { tag: "XSButtonSemi", face: "SemiBold", size: 14, weight: 600, spacing: 0.05, lineHeight: null },
            { tag: "XSButtonMed", face: "Medium", size: 14, weight: 500, spacing: 0, lineHeight: null },
            { tag: "MBodyMed", face: "Medium", size: 18, weight: 500, spacing: 0.01, lineHeight: 23.4 },
            { tag: "SBodyMed", face: "Medium", size: 16, weight: 600, spacing: 0.01, lineHeight: 20.8 },
            { tag: "SBodyMed1", face: "Medium", size: 16, weight: 500, spacing: 0.01, lineHeight: 20.8 },
            { tag: "SBodyMed2", face: "Medium", size: 16, weight: 500, spacing: 0.01, lineHeight: 20.8 },
            { tag: "XSBodyMed", face: "Medium", size: 14, weight: 600, spacing: 0.01, lineHeight: 18.2 },
            { tag: "XXSBodyMed", face: "Regular", size: 14, weight: 500, spacing: 0.5, lineHeight: 18.2 }
        ]
    }

    // The font keeps letter spacing in steps of 1/64 pixel and drops the rest,
    // so 0.05 reads back as 3/64 and 0.01 as 0.
    function storedSpacing(pixels) {
        return Math.trunc(pixels * 64) / 64
    }

    function createStyle(name, parentItem) {
        const label = createTemporaryQmlObject(
            "import QtQuick; import VaxonStyle as TS; TS." + name + " { width: 120; wrapMode: Text.WordWrap;"
            + " text: 'Every single word here wraps' }", parentItem)
        verify(label, name)
        return label
    }

    function test_textStyle(data) {
        const label = createStyle(data.tag, testCase)
        compare(label.font.family, "Urbanist")
        compare(label.font.styleName, data.face)
        // The face that is drawn, as the font database resolved it.
        tryCompare(label.fontInfo, "family", "Urbanist")
        compare(label.fontInfo.styleName, data.drawn || data.face)
        compare(label.font.pixelSize, data.size)
        compare(label.font.weight, data.weight === null ? Font.Normal : data.weight)
        fuzzyCompare(label.font.letterSpacing, storedSpacing(data.spacing === null ? 0 : data.spacing), 1e-6)
        verify(Qt.colorEqual(label.color, TS.VaxonStyleDefs.neutralWhite))

        if (data.lineHeight === null) {
            compare(label.lineHeightMode, Text.ProportionalHeight)
            compare(label.lineHeight, 1)
        } else {
            compare(label.lineHeightMode, Text.FixedHeight)
            fuzzyCompare(label.lineHeight, data.lineHeight, 1e-9)
            // Every laid-out line is exactly that high.
            verify(label.lineCount >= 2, data.tag + " wraps to " + label.lineCount + " line(s)")
            fuzzyCompare(label.contentHeight, label.lineCount * data.lineHeight, 1)
        }

        // Under a heavy, widely spaced parent only what the style leaves
        // unset is taken from the parent's font.
        const nested = createStyle(data.tag, heavyParent)
        compare(nested.font.weight, data.weight === null ? 700 : data.weight)
        fuzzyCompare(nested.font.letterSpacing, storedSpacing(data.spacing === null ? 2 : data.spacing), 1e-6)
        compare(nested.font.styleName, data.face)
    }
}
