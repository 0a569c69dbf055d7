import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The sheet that confirms unpairing. With several devices and their model it
// lists them and reports the chosen one; otherwise it asks about the active
// device. It unpairs nothing itself: it closes and reports the decision.
BaseDragPopup {
    id: popup
    objectName: "unpairRingPopup"

    property bool hasMultipleDevices: app.hasMultipleDevices
    property var pairedDevicesModel: null
    property int selectedDeviceIndex: -1
    property string selectedSerialNumber: ""

    readonly property bool selectionShown: hasMultipleDevices && pairedDevicesModel !== null
    readonly property bool confirmEnabled: !hasMultipleDevices || selectedDeviceIndex >= 0

    signal unpairClicked()
    signal unpairDeviceClicked(int deviceIndex, string serialNumber)

    // No choice survives from an earlier opening.
    onOpened: {
        selectedDeviceIndex = -1
        selectedSerialNumber = ""
    }

    function confirm() {
        close()
        if (hasMultipleDevices)
            unpairDeviceClicked(selectedDeviceIndex, selectedSerialNumber)
        else
            unpairClicked()
    }

    popupBodyComponent: ColumnLayout {
        spacing: 0

        Style.Header2SemiM {
            objectName: "unpairTitle"
            text: qsTr("Unpair your device")
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.bottomMargin: popup.hasMultipleDevices ? 24 : 40
        }

        ColumnLayout {
            objectName: "selectionBlock"
            visible: popup.selectionShown
            spacing: 8
            Layout.fillWidth: true
            Layout.bottomMargin: 16

            Style.TextBodyMed1 {
                text: qsTr("Select the device to unpair:")
                Layout.fillWidth: true
            }

            ListView {
                id: deviceList
                objectName: "deviceList"
                clip: true
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds
                model: popup.selectionShown ? popup.pairedDevicesModel : null
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 200)
                // The row's roles come through `model`: the delegate's own
                // properties carry the same names.
                delegate: DeviceSelectorDelegate {
                    id: row
                    required property int index
                    required property var model
                    objectName: "deviceRow" + index
                    width: deviceList.width
                    deviceType: model.xjVersion
                    deviceName: model.xjVersion === 4 ? qsTr("Vaxon Orvalet") : qsTr("Vaxon Ring")
                    deviceIconSource: model.xjVersion === 4 ? Qt.resolvedUrl("resources/app/QLN.svg")
                                                            : Qt.resolvedUrl("resources/app/XJ3.svg")
                    serialNumber: model.serialNumber
                    batteryLevel: model.batteryLevel
                    batteryState: model.batteryState
                    isActive: model.isActive
                    isSelected: index === popup.selectedDeviceIndex
                    onClicked: {
                        popup.selectedDeviceIndex = index
                        popup.selectedSerialNumber = model.serialNumber
                    }
                }
            }
        }

        Style.TextBodyMed1 {
            objectName: "unpairQuestion"
            visible: !popup.hasMultipleDevices
            text: qsTr("Are you sure you want to unpair your device?")
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.bottomMargin: 16
        }

        Style.TextBodyMed1 {
            objectName: "unpairExplanation"
            textFormat: Text.RichText
            wrapMode: Text.WordWrap
            text: Style.HtmlWrapper.wrapText(qsTr("This process will:<ul><li>Disconnect your device from your phone.</li>"
                                                  + "<li>Retain all data on the device so that you can pair it again at any time.</li></ul>"))
            Layout.fillWidth: true
            Layout.bottomMargin: 24
        }

        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true

            PrimaryColorButton {
                objectName: "unpairConfirmButton"
                text: qsTr("Unpair my device")
                tintColor: "#FD6B6B"
                primaryButtonReleasedOpacity: 0.05
                enabled: popup.confirmEnabled
                opacity: enabled ? 1.0 : 0.5
                Layout.fillWidth: true
                onClicked: popup.confirm()
            }
            PrimaryBlackButton {
                objectName: "unpairCancelButton"
                text: qsTr("Cancel")
                Layout.fillWidth: true
                onClicked: popup.close()
            }
        }
    }
}
