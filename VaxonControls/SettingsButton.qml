import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A full-width framed row leading to a settings page or a link: icon, label
// and an arrow at the right. The message frame's border follows its fill,
// which is a faint white at rest and lavender when hovered or checked.
MessageFrameButton {
    id: control

    interiorColor: checked || hovered ? TS.VaxonStyleDefs.primary100 : TS.VaxonStyleDefs.neutralWhite
    interiorOpacity: checked ? 0.15 : hovered ? 0.07 : 0.05
    borderOpacity: checked || hovered || pressed ? 1.0 : 0.10
    // Qt reports hover on disabled controls too; a disabled row looks as at rest.
    hoverEnabled: settings.isDesktopApp && enabled

    horizontalPadding: 16
    verticalPadding: 24
    primaryButtonRadius: 16

    contentItem: RowLayout {
        spacing: 16

        Image {
            objectName: "settingsIcon"
            source: control.icon.source
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        TS.SButtonSemi {
            objectName: "settingsLabel"
            text: control.text
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        Image {
            objectName: "settingsArrow"
            source: Qt.resolvedUrl("resources/buttons/Arrow_1.png")
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
        }
    }
}
