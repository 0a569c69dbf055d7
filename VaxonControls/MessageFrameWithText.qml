import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A message frame with an optional picture at the left and a main text over
// an optional secondary text; the set-up pages offer their choices with it.
//
// Texts are plain text by default (`textFormat` is Text.PlainText, from
// MessageFrame): a frame may show text from outside the program, which must
// never be read as markup. A page whose own literal carries markup (<b>,
// <font color=...>) sets `textFormat: Text.StyledText` on the frame.
MessageFrame {
    id: control

    property string firstText: ""
    property string secondText: ""
    property int imageWidth: 0
    property int imageHeight: 0
    property int contentSpacing: 24
    property color firstTextColor: TS.VaxonStyleDefs.neutralWhite
    // The pixel size of the main text's font.
    property int firstLineHeight: 16
    property color secondTextColor: TS.VaxonStyleDefs.neutralWhiteT85

    interiorColor: checked || hovered ? TS.VaxonStyleDefs.primary100 : "#d9d9d9"
    interiorOpacity: checked ? 0.15 : hovered ? 0.07 : 0.15
    borderColor: interiorColor
    // Unlike the plain frame, pressing alone does not light the border.
    borderOpacity: checked || hovered ? 1.0 : 0.20
    hoverEnabled: settings.isDesktopApp

    contentItem: RowLayout {
        spacing: control.contentSpacing

        Image {
            objectName: "framePicture"
            source: control.icon.source
            visible: control.imageWidth > 0
            Layout.preferredWidth: control.imageWidth
            Layout.preferredHeight: control.imageHeight
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter

            TS.SButtonSemi {
                objectName: "firstText"
                text: control.firstText
                textFormat: control.textFormat
                wrapMode: Text.WordWrap
                color: control.firstTextColor
                font.pixelSize: control.firstLineHeight
                verticalAlignment: Text.AlignVCenter
                Layout.fillWidth: true
            }

            TS.SButtonMed {
                objectName: "secondText"
                text: control.secondText
                textFormat: control.textFormat
                wrapMode: Text.WordWrap
                color: control.secondTextColor
                verticalAlignment: Text.AlignVCenter
                visible: control.secondText !== ""
                Layout.fillWidth: true
            }
        }
    }
}
