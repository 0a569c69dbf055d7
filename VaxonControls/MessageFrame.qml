import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import VaxonStyle as TS

// The framed choice: a rounded frame with a faint fill that turns lavender
// while it is hovered or checked. Pages use it as an option, as a plain framed
// container, and as the base of the warning, info and settings frames.
//
// Texts shown by a frame are plain text unless `textFormat` is changed: a
// frame often shows text from outside the program (a device's error, a
// server's message), and only the program's own literals may carry markup.
// A page whose literal carries markup (<b>, <font color=...>, the charger
// notice) sets `textFormat: Text.StyledText` on the frame.
TS.Button {
    id: control

    property color interiorColor: checked || hovered ? TS.VaxonStyleDefs.primary100 : "#d9d9d9"
    property real interiorOpacity: checked ? 0.15 : hovered ? 0.07 : 0.15
    property int textFormat: Text.PlainText

    borderColor: interiorColor
    borderOpacity: checked || hovered || pressed ? 1.0 : 0.20

    font.family: TS.Urbanist.medium.font.family
    font.styleName: TS.Urbanist.medium.font.styleName
    font.pixelSize: 18
    horizontalPadding: 16
    verticalPadding: 16
    hoverEnabled: settings.isDesktopApp
    primaryButtonRadius: 16

    // The button's icon beside its text, centred as a pair, as the style's
    // button shows them, but with the frame's text format.
    contentItem: Item {
        implicitWidth: pair.implicitWidth
        implicitHeight: pair.implicitHeight
        opacity: control.enabled ? 1.0 : 0.7

        Grid {
            id: pair
            anchors.centerIn: parent
            columns: control.display === T.AbstractButton.TextUnderIcon ? 1 : 2
            columnSpacing: control.spacing
            rowSpacing: control.spacing
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter
            layoutDirection: control.mirrored ? Qt.RightToLeft : Qt.LeftToRight

            IconImage {
                id: frameIcon
                objectName: "frameIcon"
                name: control.icon.name
                source: control.icon.source
                color: control.icon.color
                sourceSize.width: control.icon.width
                sourceSize.height: control.icon.height
                visible: control.display !== T.AbstractButton.TextOnly
                         && (control.icon.name !== "" || control.icon.source.toString() !== "")
            }

            Text {
                objectName: "frameText"
                text: control.text
                textFormat: control.textFormat
                font: control.font
                color: TS.VaxonStyleDefs.neutralWhite
                elide: Text.ElideRight
                // Beside an icon the text gets what the icon leaves of the
                // content area, so a long text is elided inside the padding.
                width: Math.max(0, Math.min(implicitWidth, control.availableWidth
                                - (pair.columns === 2 && frameIcon.visible ? frameIcon.width + pair.columnSpacing : 0)))
                visible: control.display !== T.AbstractButton.IconOnly && text !== ""
            }
        }
    }

    background: TS.RectangleWithCustomBorder {
        objectName: "frameBackground"
        borderColor: control.borderColor
        borderOpacity: control.borderOpacity
        borderRadius: control.primaryButtonRadius
        interiorColor: control.interiorColor
        interiorOpacity: control.interiorOpacity
    }
}
