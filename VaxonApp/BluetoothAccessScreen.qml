import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import brain

// Stand-in for the BluetoothAccessScreen page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "bluetoothAccessScreen"
    signal bluetoothGoodToGo()
    signal bluetoothAbort()
    function goBack() { bluetoothAbort() }

    Connections {
        target: bluetoothStateManager
        function onBluetoothStateChanged() {
            if (bluetoothStateManager.bluetoothState === BluetoothStateManager.PoweredOn)
                page.bluetoothGoodToGo()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "BluetoothAccessScreen"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "bluetoothGoodToGoButton"; text: "bluetoothGoodToGo"; Layout.fillWidth: true; onClicked: page.bluetoothGoodToGo() }
        Style.Button { objectName: "bluetoothAbortButton"; text: "bluetoothAbort"; Layout.fillWidth: true; onClicked: page.bluetoothAbort() }
        Item { Layout.fillHeight: true }
    }
}
