import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A framed support entry: a large picture, a thin divider and a wrapped title.
// At rest the frame is a faint white; it turns lavender while hovered or
// checked, and its border lights up while pressed.
MessageFrameButton {
    id: control

    horizontalPadding: 24
    verticalPadding: 24
    primaryButtonRadius: 16
    interiorColor: checked || hovered ? TS.VaxonStyleDefs.primary100 : TS.VaxonStyleDefs.neutralWhite
    interiorOpacity: checked ? 0.15 : hovered ? 0.07 : 0.05
    borderOpacity: checked || hovered || pressed ? 1.0 : 0.10

    contentItem: RowLayout {
        spacing: 24

        Image {
            objectName: "tilePicture"
            source: control.icon.source
            Layout.preferredWidth: control.icon.width
            Layout.preferredHeight: control.icon.height
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        Rectangle {
            objectName: "divider"
            color: TS.VaxonStyleDefs.neutralWhiteT20
            Layout.preferredWidth: 1
            Layout.fillHeight: true
        }

        TS.Header4Semi {
            objectName: "tileTitle"
            text: control.text
            textFormat: control.textFormat
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }
    }
}
