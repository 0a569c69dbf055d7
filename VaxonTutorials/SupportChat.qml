import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the SupportChat page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "supportChat"
    signal closeChat()
    function goBack() { closeChat() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "SupportChat"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "closeChatButton"; text: "closeChat"; Layout.fillWidth: true; onClicked: page.closeChat() }
        Item { Layout.fillHeight: true }
    }
}
