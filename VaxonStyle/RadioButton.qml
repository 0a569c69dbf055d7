import QtQuick
import QtQuick.Templates as T

// A drawn ring whose colour tells hover, with a dot while checked whose
// colour tells press.
T.RadioButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    spacing: 8
    padding: 8
    verticalPadding: padding + 6
    hoverEnabled: settings.isDesktopApp

    indicator: Rectangle {
        implicitWidth: 26
        implicitHeight: 26
        x: control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.height / 2 - height / 2
        radius: 13
        color: "transparent"
        border.color: control.hovered ? VaxonStyleDefs.neutralWhite : VaxonStyleDefs.primaryMain

        Rectangle {
            objectName: "dot"
            x: 6
            y: 6
            width: 14
            height: 14
            radius: 7
            visible: control.checked
            color: control.down ? VaxonStyleDefs.neutralWhite : VaxonStyleDefs.primaryMain
        }
    }

    contentItem: TextBodyMed {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: VaxonStyleDefs.neutralWhite
        opacity: control.enabled ? 1.0 : 0.5
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
