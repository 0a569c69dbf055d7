import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the SupportTab page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "supportTab"
    property bool mainCloseButtonVisible: true
    property bool needHideBottomToolbar: false
    signal closeSupportTab()
    signal factoryResetClicked()
    signal factoryResetDeviceClicked(int deviceIndex, string serialNumber)
    function goBack() { closeSupportTab() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "SupportTab"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "closeSupportTabButton"; text: "closeSupportTab"; Layout.fillWidth: true; onClicked: page.closeSupportTab() }
        Style.Button { objectName: "factoryResetClickedButton"; text: "factoryResetClicked"; Layout.fillWidth: true; onClicked: page.factoryResetClicked() }
        Style.Button { objectName: "factoryResetDeviceClickedButton"; text: "factoryResetDeviceClicked"; Layout.fillWidth: true; onClicked: page.factoryResetDeviceClicked(0, "") }
        // The "Still in trouble?" entries that open the window's flows directly.
        Style.Button { objectName: "recoveryEntryButton"; text: "Vaxon Recovery"; Layout.fillWidth: true; onClicked: main.openXJ3RecoveryPage() }
        Style.Button { objectName: "shippingModeEntryButton"; text: "Enter Shipping Mode"; Layout.fillWidth: true; onClicked: main.openShipingMode() }
        Item { Layout.fillHeight: true }
    }
}
