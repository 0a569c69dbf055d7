import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A framed note with the information sign at its left.
TS.Pane {
    id: pane
    property alias text: label.text

    Layout.fillWidth: true

    contentItem: RowLayout {
        spacing: 8
        Image {
            objectName: "infoIcon"
            source: "resources/info.png"
            // The layout takes the picture's size before the picture is read.
            Layout.preferredWidth: 24
            Layout.preferredHeight: 25
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }
        TS.SButtonMed {
            id: label
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }
    }
}
