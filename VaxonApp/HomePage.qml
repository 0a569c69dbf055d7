import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the HomePage page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "homePage"
    property int entryTabIndex: 0
    signal unpairRingClicked()
    signal unpairDeviceClicked(int deviceIndex, string serialNumber)
    signal switchDeviceClicked(int deviceIndex)
    signal addSecondDeviceClicked()
    signal firmwareUpdateClicked()
    signal factoryResetClicked()
    signal factoryResetDeviceClicked(int deviceIndex, string serialNumber)
    signal notificationSettingsClicked()
    signal languageSettingsClicked()
    signal passkeyManagementClicked()
    function goBack() { backButtonQuit() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "HomePage"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "unpairRingClickedButton"; text: "unpairRingClicked"; Layout.fillWidth: true; onClicked: page.unpairRingClicked() }
        Style.Button { objectName: "unpairDeviceClickedButton"; text: "unpairDeviceClicked"; Layout.fillWidth: true; onClicked: page.unpairDeviceClicked(0, "") }
        Style.Button { objectName: "switchDeviceClickedButton"; text: "switchDeviceClicked"; Layout.fillWidth: true; onClicked: page.switchDeviceClicked(0) }
        Style.Button { objectName: "addSecondDeviceClickedButton"; text: "addSecondDeviceClicked"; Layout.fillWidth: true; onClicked: page.addSecondDeviceClicked() }
        Style.Button { objectName: "firmwareUpdateClickedButton"; text: "firmwareUpdateClicked"; Layout.fillWidth: true; onClicked: page.firmwareUpdateClicked() }
        Style.Button { objectName: "factoryResetClickedButton"; text: "factoryResetClicked"; Layout.fillWidth: true; onClicked: page.factoryResetClicked() }
        Style.Button { objectName: "factoryResetDeviceClickedButton"; text: "factoryResetDeviceClicked"; Layout.fillWidth: true; onClicked: page.factoryResetDeviceClicked(0, "") }
        Style.Button { objectName: "notificationSettingsClickedButton"; text: "notificationSettingsClicked"; Layout.fillWidth: true; onClicked: page.notificationSettingsClicked() }
        Style.Button { objectName: "languageSettingsClickedButton"; text: "languageSettingsClicked"; Layout.fillWidth: true; onClicked: page.languageSettingsClicked() }
        Style.Button { objectName: "passkeyManagementClickedButton"; text: "passkeyManagementClicked"; Layout.fillWidth: true; onClicked: page.passkeyManagementClicked() }
        Item { Layout.fillHeight: true }
    }
}
