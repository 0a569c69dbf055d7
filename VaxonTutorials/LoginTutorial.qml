import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the LoginTutorial page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "loginTutorial"
    signal finished()
    signal goToSupport()
    function goBack() { finished() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "LoginTutorial"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "finishedButton"; text: "finished"; Layout.fillWidth: true; onClicked: page.finished() }
        Style.Button { objectName: "goToSupportButton"; text: "goToSupport"; Layout.fillWidth: true; onClicked: page.goToSupport() }
        Item { Layout.fillHeight: true }
    }
}
