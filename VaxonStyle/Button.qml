import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl

// The primary pill button. The background has two layers: the outline layer
// carries the opacity of the whole background (enabled or not), the fill
// layer inside it carries the press fade.
T.Button {
    id: control

    property real primaryButtonOpacity: 1.0
    property real primaryButtonPressedOpacity: 0.1
    property real primaryButtonRadius: 40
    property real borderOpacity: 1.0
    property real borderOpacityDisabled: 0.5
    property color innerColor: VaxonStyleDefs.primaryMain
    property color borderColor: VaxonStyleDefs.primaryMain

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    // 58 is a floor even when a user's background is lower.
    implicitHeight: Math.max(58,
                             implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    verticalPadding: 10
    horizontalPadding: 18
    spacing: 0
    hoverEnabled: settings.isDesktopApp

    icon.width: 24
    icon.height: 24

    font.family: Urbanist.semiBold.font.family
    font.styleName: Urbanist.semiBold.font.styleName
    font.pixelSize: 18
    font.weight: 600
    font.letterSpacing: 0.1

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: VaxonStyleDefs.neutralWhite
        opacity: control.enabled ? 1.0 : 0.7
    }

    background: Rectangle {
        implicitWidth: 109
        implicitHeight: 58
        radius: control.primaryButtonRadius
        color: "transparent"
        border.width: 1
        border.color: control.borderColor
        opacity: control.enabled ? control.borderOpacity : control.borderOpacityDisabled

        Rectangle {
            objectName: "fillLayer"
            anchors.fill: parent
            color: control.innerColor
            radius: parent.radius
            border.width: 1
            border.color: "transparent"
            opacity: control.pressed ? control.primaryButtonPressedOpacity : control.primaryButtonOpacity

            Behavior on opacity {
                NumberAnimation { duration: 100; easing.type: Easing.Linear }
            }
        }
    }
}
