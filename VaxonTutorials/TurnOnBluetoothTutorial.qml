import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the TurnOnBluetoothTutorial page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "turnOnBluetoothTutorial"
    signal close()
    signal ringSetupTutorial()
    signal authTutorial()
    signal ringChargeTutorial()
    function goBack() { close() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "TurnOnBluetoothTutorial"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "closeButton"; text: "close"; Layout.fillWidth: true; onClicked: page.close() }
        Style.Button { objectName: "ringSetupTutorialButton"; text: "ringSetupTutorial"; Layout.fillWidth: true; onClicked: page.ringSetupTutorial() }
        Style.Button { objectName: "authTutorialButton"; text: "authTutorial"; Layout.fillWidth: true; onClicked: page.authTutorial() }
        Style.Button { objectName: "ringChargeTutorialButton"; text: "ringChargeTutorial"; Layout.fillWidth: true; onClicked: page.ringChargeTutorial() }
        Item { Layout.fillHeight: true }
    }
}
