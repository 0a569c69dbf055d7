import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A red notice with a warning triangle, shown and hidden by its page.
//
// Texts are plain text by default (`textFormat` is Text.PlainText, from
// MessageFrame): a frame may show text from outside the program, which must
// never be read as markup. A page whose own literal carries markup (<b>,
// <font color=...>) sets `textFormat: Text.StyledText` on the frame.
MessageFrame {
    id: control

    property int wrapMode: Text.NoWrap
    property int elide: Text.ElideRight

    interiorColor: TS.VaxonStyleDefs.redColor
    borderColor: TS.VaxonStyleDefs.redColor
    text: qsTr("Accept the Terms to continue")
    Layout.minimumHeight: 56

    contentItem: RowLayout {
        Image {
            objectName: "warningIcon"
            source: Qt.resolvedUrl("resources/frame/Alert-Triangle.png")
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        TS.SButtonMed {
            objectName: "warningText"
            text: control.text
            textFormat: control.textFormat
            color: TS.VaxonStyleDefs.redColor
            elide: control.elide
            wrapMode: control.wrapMode
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }
    }
}
