import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl

// A list row that can be swiped aside to reveal the panes a page supplies.
T.SwipeDelegate {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 7
    leftPadding: 16
    rightPadding: 16
    spacing: 14

    icon.width: 29
    icon.height: 29

    // No style name (not even an inherited one): the weight picks the face
    // of that weight, see VaxonStyleDefs.urbanistFont.
    font.styleName: ""
    font.family: VaxonStyleDefs.urbanistFont.font.family
    font.weight: 500
    font.pixelSize: 18

    swipe.transition: Transition {
        SmoothedAnimation { velocity: 3; easing.type: Easing.InOutCubic }
    }

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: control.display === IconLabel.IconOnly || control.display === IconLabel.TextUnderIcon
                   ? Qt.AlignCenter : Qt.AlignLeft
        icon: control.icon
        text: control.text
        font: control.font
        color: control.highlighted ? VaxonStyleDefs.neutralWhite : Qt.alpha(VaxonStyleDefs.neutralWhite, 0.80)
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 32
        color: control.down ? VaxonStyleDefs.primaryMain
                            : control.highlighted ? VaxonStyleDefs.primary100 : VaxonStyleDefs.appBgColor
    }
}
