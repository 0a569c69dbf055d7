import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A neutral notice with an information icon and a wrapping white text.
//
// Texts are plain text by default (`textFormat` is Text.PlainText, from
// MessageFrame): a frame may show text from outside the program, which must
// never be read as markup. A page whose own literal carries markup (<b>,
// <font color=...>) sets `textFormat: Text.StyledText` on the frame.
MessageFrame {
    id: control

    property int elide: Text.ElideRight
    property int wrapMode: Text.WordWrap

    text: ""
    verticalPadding: 16

    contentItem: RowLayout {
        spacing: 8

        Image {
            objectName: "infoIcon"
            source: Qt.resolvedUrl("resources/frame/info.png")
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        Text {
            objectName: "infoText"
            text: control.text
            textFormat: control.textFormat
            color: TS.VaxonStyleDefs.neutralWhite
            font.family: TS.VaxonStyleDefs.urbanistFont.font.family
            // No style name (not even an inherited one): the weight picks the face
            // of that weight, see VaxonStyleDefs.urbanistFont.
            font.styleName: ""
            font.pixelSize: 16
            font.weight: 500
            elide: control.elide
            wrapMode: control.wrapMode
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }
    }
}
