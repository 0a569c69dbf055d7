import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the PowerOff page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "powerOff"
    signal closeFlow()
    function goBack() { closeFlow() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "PowerOff"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "closeFlowButton"; text: "closeFlow"; Layout.fillWidth: true; onClicked: page.closeFlow() }
        Item { Layout.fillHeight: true }
    }
}
