import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A full-width framed row leading to a settings page or a link: icon, label
// and an arrow at the right. The frame lights up in lavender when hovered.
TS.Button {
    id: control

    // The framed look of a message frame: the border follows the fill colour.
    property color interiorColor: checked || hovered ? TS.VaxonStyleDefs.primary100
                                                     : TS.VaxonStyleDefs.neutralWhite
    property real interiorOpacity: checked ? 0.15 : hovered ? 0.07 : 0.05

    borderColor: interiorColor
    borderOpacity: checked || hovered || pressed ? 1.0 : 0.10

    font.family: TS.Urbanist.medium.font.family
    font.styleName: TS.Urbanist.medium.font.styleName
    font.pixelSize: 18
    hoverEnabled: settings.isDesktopApp
    horizontalPadding: 16
    verticalPadding: 24
    primaryButtonRadius: 16

    background: TS.RectangleWithCustomBorder {
        borderColor: control.borderColor
        borderOpacity: control.borderOpacity
        borderRadius: control.primaryButtonRadius
        interiorColor: control.interiorColor
        interiorOpacity: control.interiorOpacity
    }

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
