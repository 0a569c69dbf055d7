import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import VaxonStyle as TS

// The wide purple button of a main support category: picture at the left,
// title beside it.
T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 16
    spacing: 24
    hoverEnabled: settings.isDesktopApp

    font.family: TS.Urbanist.semiBold.font.family
    font.styleName: TS.Urbanist.semiBold.font.styleName
    font.pixelSize: 16
    font.letterSpacing: 0.05

    background: Rectangle {
        objectName: "categoryBackground"
        radius: 16
        opacity: control.hovered || control.pressed ? 0.8 : 1.0
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.58; color: "#8B47E2" }
            GradientStop { position: 0.9942; color: "#6C47E2" }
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
        alignment: Qt.AlignLeft
        opacity: control.enabled ? 1.0 : 0.7
    }
}
