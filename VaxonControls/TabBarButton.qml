import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import VaxonStyle as TS

// One tab of the home page's bar: an icon above its label, at full opacity
// while it is the current tab, pressed or hovered, else at 60 %.
T.TabButton {
    id: control

    property bool currentlySelected: down || checked || hovered

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    horizontalPadding: 10
    verticalPadding: 0
    display: T.AbstractButton.TextUnderIcon
    icon.width: 18
    icon.height: 18
    icon.color: TS.VaxonStyleDefs.neutralWhite
    spacing: 4

    font.family: TS.VaxonStyleDefs.urbanistFont.font.family
    // The loader's name is the family name, not a style: the weight picks the face.
    font.styleName: TS.VaxonStyleDefs.urbanistFont.name
    font.weight: 600
    font.pixelSize: 14

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        topPadding: 10
        bottomPadding: 10
        leftPadding: 10
        rightPadding: 10
        icon: control.icon
        text: control.text
        font: control.font
        color: TS.VaxonStyleDefs.neutralWhite
        opacity: control.currentlySelected ? 1.0 : 0.6
    }

    background: Item {
        implicitHeight: 60
    }
}
