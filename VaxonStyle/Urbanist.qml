pragma Singleton
import QtQuick

// One loader per static face of the Urbanist typeface. A text picks a face by
// copying font.family and font.styleName from one loader, so it gets exactly
// that file's face whatever names the font database derives from it. The
// faces the first page draws with (regular, medium, semi-bold) load at once;
// the others once the app's window has drawn its first frame (each face read
// into memory costs about 65 KiB). A text set in one of those faces before
// then takes it when it arrives: the window lays out its texts again when the
// font database changes.
QtObject {
    // The app's start-up gate (root-context "firstFrameGate"); without it
    // every face loads at once.
    readonly property bool firstFrameDrawn: typeof firstFrameGate === "undefined" || !firstFrameGate
                                            || firstFrameGate.open
    readonly property FontLoader black: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-Black.ttf" : "" }
    readonly property FontLoader blackItalic: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-BlackItalic.ttf" : "" }
    readonly property FontLoader bold: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-Bold.ttf" : "" }
    readonly property FontLoader boldItalic: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-BoldItalic.ttf" : "" }
    readonly property FontLoader extraBold: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-ExtraBold.ttf" : "" }
    readonly property FontLoader extraBoldItalic: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-ExtraBoldItalic.ttf" : "" }
    readonly property FontLoader extraLight: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-ExtraLight.ttf" : "" }
    readonly property FontLoader extraLightItalic: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-ExtraLightItalic.ttf" : "" }
    readonly property string family: "Urbanist"
    readonly property FontLoader italic: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-Italic.ttf" : "" }
    readonly property FontLoader light: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-Light.ttf" : "" }
    readonly property FontLoader lightItalic: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-LightItalic.ttf" : "" }
    readonly property FontLoader medium: FontLoader { source: "resources/fonts/static/Urbanist-Medium.ttf" }
    readonly property FontLoader mediumItalic: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-MediumItalic.ttf" : "" }
    readonly property FontLoader regular: FontLoader { source: "resources/fonts/static/Urbanist-Regular.ttf" }
    readonly property FontLoader semiBold: FontLoader { source: "resources/fonts/static/Urbanist-SemiBold.ttf" }
    readonly property FontLoader semiBoldItalic: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-SemiBoldItalic.ttf" : "" }
    readonly property FontLoader thin: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-Thin.ttf" : "" }
    readonly property FontLoader thinItalic: FontLoader { source: firstFrameDrawn ? "resources/fonts/static/Urbanist-ThinItalic.ttf" : "" }
}
