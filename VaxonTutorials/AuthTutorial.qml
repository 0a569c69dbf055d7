import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the AuthTutorial page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "authTutorial"
    signal close()
    signal goToSupport()
    function goBack() { close() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "AuthTutorial"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "closeButton"; text: "close"; Layout.fillWidth: true; onClicked: page.close() }
        Style.Button { objectName: "goToSupportButton"; text: "goToSupport"; Layout.fillWidth: true; onClicked: page.goToSupport() }
        Item { Layout.fillHeight: true }
    }
}
