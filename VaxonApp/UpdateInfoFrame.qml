import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// What to keep in place while the device is being updated.
Style.Pane {
    objectName: "whileUpdatingInfoFrame"
    padding: 16

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8
        Image {
            objectName: "infoIcon"
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            source: Qt.resolvedUrl("resources/app/info.png")
        }
        Style.SButtonMed {
            objectName: "infoText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            wrapMode: Text.WordWrap
            // A wrapped document carries a style sheet: only RichText reads it.
            textFormat: Text.RichText
            text: Style.HtmlWrapper.wrapText(qsTr("While updating, please keep:<ul><li>your device connected to power source</li><li>the app open and near your device</li></ul>"))
        }
    }
}
