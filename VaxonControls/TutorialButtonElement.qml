import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import VaxonStyle as TS

// A framed tutorial tile with the picture above the title, on a purple
// gradient that lightens while hovered or pressed.
T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    topPadding: 32
    rightPadding: 16
    bottomPadding: 24
    leftPadding: 16
    spacing: 10
    display: T.AbstractButton.TextUnderIcon
    hoverEnabled: settings.isDesktopApp

    font.family: TS.Urbanist.semiBold.font.family
    font.styleName: TS.Urbanist.semiBold.font.styleName
    font.pixelSize: 16
    font.weight: 600
    font.letterSpacing: 0.1

    background: TS.RectangleWithCustomBorder {
        objectName: "tileBackground"
        implicitWidth: 132
        implicitHeight: 102
        borderRadius: 16
        borderColor: TS.VaxonStyleDefs.primary100
        borderOpacity: 0.20
        interiorOpacity: control.hovered || control.pressed ? 0.8 : 1.0
        interiorGradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0x6C / 255, 0x47 / 255, 0xE2 / 255, 0.25) }
            GradientStop { position: 1.0; color: Qt.rgba(0x6C / 255, 0x47 / 255, 0xE2 / 255, 0.05) }
        }
    }

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: TS.VaxonStyleDefs.neutralWhite
        opacity: control.enabled ? 1.0 : 0.7
    }
}
