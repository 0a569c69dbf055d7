pragma Singleton
import QtQuick

// One loader per static face of the Urbanist typeface. A text picks a face by
// copying font.family and font.styleName from one loader, so it gets exactly
// that file's face whatever names the font database derives from it.
QtObject {
    readonly property FontLoader black: FontLoader { source: "resources/fonts/static/Urbanist-Black.ttf" }
    readonly property FontLoader blackItalic: FontLoader { source: "resources/fonts/static/Urbanist-BlackItalic.ttf" }
    readonly property FontLoader bold: FontLoader { source: "resources/fonts/static/Urbanist-Bold.ttf" }
    readonly property FontLoader boldItalic: FontLoader { source: "resources/fonts/static/Urbanist-BoldItalic.ttf" }
    readonly property FontLoader extraBold: FontLoader { source: "resources/fonts/static/Urbanist-ExtraBold.ttf" }
    readonly property FontLoader extraBoldItalic: FontLoader { source: "resources/fonts/static/Urbanist-ExtraBoldItalic.ttf" }
    readonly property FontLoader extraLight: FontLoader { source: "resources/fonts/static/Urbanist-ExtraLight.ttf" }
    readonly property FontLoader extraLightItalic: FontLoader { source: "resources/fonts/static/Urbanist-ExtraLightItalic.ttf" }
    readonly property string family: "Urbanist"
    readonly property FontLoader italic: FontLoader { source: "resources/fonts/static/Urbanist-Italic.ttf" }
    readonly property FontLoader light: FontLoader { source: "resources/fonts/static/Urbanist-Light.ttf" }
    readonly property FontLoader lightItalic: FontLoader { source: "resources/fonts/static/Urbanist-LightItalic.ttf" }
    readonly property FontLoader medium: FontLoader { source: "resources/fonts/static/Urbanist-Medium.ttf" }
    readonly property FontLoader mediumItalic: FontLoader { source: "resources/fonts/static/Urbanist-MediumItalic.ttf" }
    readonly property FontLoader regular: FontLoader { source: "resources/fonts/static/Urbanist-Regular.ttf" }
    readonly property FontLoader semiBold: FontLoader { source: "resources/fonts/static/Urbanist-SemiBold.ttf" }
    readonly property FontLoader semiBoldItalic: FontLoader { source: "resources/fonts/static/Urbanist-SemiBoldItalic.ttf" }
    readonly property FontLoader thin: FontLoader { source: "resources/fonts/static/Urbanist-Thin.ttf" }
    readonly property FontLoader thinItalic: FontLoader { source: "resources/fonts/static/Urbanist-ThinItalic.ttf" }
}
