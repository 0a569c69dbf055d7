import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the PairDeviceFlow page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "pairDeviceFlow"
    signal pairingFlowComplete()

    Component.onCompleted: ringPairController.beginFlow()
    Component.onDestruction: ringPairController.terminateFlow()

    Connections {
        target: ringPairController
        function onPairingComplete() { page.pairingFlowComplete() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "PairDeviceFlow"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "pairingFlowCompleteButton"; text: "pairingFlowComplete"; Layout.fillWidth: true; onClicked: page.pairingFlowComplete() }
        Item { Layout.fillHeight: true }
    }
}
