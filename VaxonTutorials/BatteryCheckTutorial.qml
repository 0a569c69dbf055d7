import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the BatteryCheckTutorial page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "batteryCheckTutorial"
    signal wentBack()
    signal wentNext()
    signal closed()
    function goBack() { wentBack() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "BatteryCheckTutorial"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "wentBackButton"; text: "wentBack"; Layout.fillWidth: true; onClicked: page.wentBack() }
        Style.Button { objectName: "wentNextButton"; text: "wentNext"; Layout.fillWidth: true; onClicked: page.wentNext() }
        Style.Button { objectName: "closedButton"; text: "closed"; Layout.fillWidth: true; onClicked: page.closed() }
        Item { Layout.fillHeight: true }
    }
}
