import QtQuick
import QtTest
import VaxonStyle as TS

// The 18 static faces of the font singleton: each loads from the module's
// resources and keeps its own style name, so faces that share a weight class
// (Thin and ExtraLight) still come apart.
TestCase {
    id: testCase
    name: "UrbanistFaces"
    when: windowShown
    visible: true

    Text {
        id: probe
        text: "Hamburgefonstiv 0123"
        font.pixelSize: 40
    }

    function test_face_data() {
        return [
            { tag: "black", file: "Urbanist-Black.ttf", style: "Black" },
            { tag: "blackItalic", file: "Urbanist-BlackItalic.ttf", style: "Black Italic" },
            { tag: "bold", file: "Urbanist-Bold.ttf", style: "Bold" },
            { tag: "boldItalic", file: "Urbanist-BoldItalic.ttf", style: "Bold Italic" },
            { tag: "extraBold", file: "Urbanist-ExtraBold.ttf", style: "ExtraBold" },
            { tag: "extraBoldItalic", file: "Urbanist-ExtraBoldItalic.ttf", style: "ExtraBold Italic" },
            { tag: "extraLight", file: "Urbanist-ExtraLight.ttf", style: "ExtraLight" },
            { tag: "extraLightItalic", file: "Urbanist-ExtraLightItalic.ttf", style: "ExtraLight Italic" },
            { tag: "italic", file: "Urbanist-Italic.ttf", style: "Italic" },
            { tag: "light", file: "Urbanist-Light.ttf", style: "Light" },
            { tag: "lightItalic", file: "Urbanist-LightItalic.ttf", style: "Light Italic" },
            { tag: "medium", file: "Urbanist-Medium.ttf", style: "Medium" },
            { tag: "mediumItalic", file: "Urbanist-MediumItalic.ttf", style: "Medium Italic" },
            { tag: "regular", file: "Urbanist-Regular.ttf", style: "Regular" },
            { tag: "semiBold", file: "Urbanist-SemiBold.ttf", style: "SemiBold" },
            { tag: "semiBoldItalic", file: "Urbanist-SemiBoldItalic.ttf", style: "SemiBold Italic" },
            { tag: "thin", file: "Urbanist-Thin.ttf", style: "Thin" },
            { tag: "thinItalic", file: "Urbanist-ThinItalic.ttf", style: "Thin Italic" }
        ]
    }

    function test_face(data) {
        const loader = TS.Urbanist[data.tag]
        compare(String(loader.source), "resources/fonts/static/" + data.file)
        tryCompare(loader, "status", FontLoader.Ready)
        compare(loader.font.family, "Urbanist")
        compare(loader.font.styleName, data.style)

        // A text that copies family and style name draws exactly that face.
        probe.font.family = loader.font.family
        probe.font.styleName = loader.font.styleName
        compare(probe.fontInfo.family, "Urbanist")
        compare(probe.fontInfo.styleName, data.style)
    }

    function test_stylesAreDistinct() {
        const seen = {}
        for (const row of test_face_data()) {
            const style = TS.Urbanist[row.tag].font.styleName
            verify(!(style in seen), row.tag + " shares the style name " + style + " with " + seen[style])
            seen[style] = row.tag
        }
        compare(TS.Urbanist.family, "Urbanist")
    }

    // Both faces declare the same weight class; the style name alone tells
    // them apart, and they draw with different stroke widths and advances.
    function test_thinIsNotExtraLight() {
        const widths = {}
        for (const face of ["thin", "extraLight"]) {
            probe.font.family = TS.Urbanist[face].font.family
            probe.font.styleName = TS.Urbanist[face].font.styleName
            widths[face] = probe.implicitWidth
            compare(probe.fontInfo.styleName, TS.Urbanist[face].font.styleName)
        }
        verify(TS.Urbanist.thin.font.styleName !== TS.Urbanist.extraLight.font.styleName)
        verify(widths.thin !== widths.extraLight,
               "thin " + widths.thin + " vs extraLight " + widths.extraLight)
    }
}
