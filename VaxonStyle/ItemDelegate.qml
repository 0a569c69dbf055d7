import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl

// A list row whose fill shows only while it is pressed or hovered.
T.ItemDelegate {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 6
    spacing: 6

    icon.width: 16
    icon.height: 16

    font.family: Urbanist.medium.font.family
    font.styleName: Urbanist.medium.font.styleName
    font.pixelSize: 20

    hoverEnabled: settings.isDesktopApp

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: control.display === IconLabel.IconOnly || control.display === IconLabel.TextUnderIcon
                   ? Qt.AlignCenter : Qt.AlignLeft
        icon: control.icon
        text: control.text
        font: control.font
        color: VaxonStyleDefs.neutralWhite
    }

    // Pressing wins over hovering; highlight and keyboard focus show the
    // background but give it no fill.
    background: Rectangle {
        visible: enabled && (control.down || control.highlighted || control.visualFocus || control.hovered)
        color: control.down ? VaxonStyleDefs.primary100
                            : control.hovered ? VaxonStyleDefs.primaryMain : "transparent"
        opacity: control.down ? 0.7 : 1.0
    }
}
