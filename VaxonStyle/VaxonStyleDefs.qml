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

    // The variable upright font. The font package ships static faces only,
    // and Qt 6.4 draws a variable font at its default instance whatever
    // weight is asked, so the regular face stands in for the file. Texts that
    // take this family and ask for a weight therefore set no style name (a
    // style name would pin them to the stand-in's Regular): the font database
    // then picks the static face of that weight (500 Medium, 600 SemiBold).
    readonly property FontLoader urbanistFont: FontLoader {
        // Reading the font singleton loads all its static faces with this
        // loader, so a weight request finds its face even where no text style
        // has loaded them yet.
        readonly property bool staticFacesLoaded: Urbanist.regular.status === FontLoader.Ready
        source: "resources/fonts/Urbanist-VariableFont_wght.ttf"
    }
}
