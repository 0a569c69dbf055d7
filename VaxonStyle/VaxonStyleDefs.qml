pragma Singleton
import QtQuick
import VaxonStyle

// The palette of the dark theme. Colour texts with eight digits are read alpha
// first; the two text colours come from native code, which uses them too.
QtObject {
    readonly property color appBgColor: "#030711"
    readonly property color linkColor: "#B5A1F4"
    readonly property color neutralWhite: VaxonStyleDefsNative.neutralWhite
    readonly property color neutralWhiteT10: "#0AF9FAFB"
    readonly property color neutralWhiteT15: "#0ED9D9D9"
    readonly property color neutralWhiteT20: "#14D9D9D9"
    readonly property color neutralWhiteT5: "#05F9FAFB"
    readonly property color neutralWhiteT65: "#A6F9FAFB"
    readonly property color neutralWhiteT70: "#B3D9D9D9"
    readonly property color neutralWhiteT85: VaxonStyleDefsNative.neutralWhiteT85
    readonly property color popupDimColor: "#A6030711"
    readonly property color primaryMain: "#6C47E2"
    readonly property color primary100: "#B5A1F4"
    readonly property color primary600: "#381F8B"
    readonly property color redColor: "#FD6B6B"
    readonly property color blackNeutral: "#030711"

    // The variable upright font (its regular face stands in where the font
    // package ships static faces only).
    readonly property FontLoader urbanistFont: FontLoader {
        source: "resources/fonts/Urbanist-VariableFont_wght.ttf"
    }
}
