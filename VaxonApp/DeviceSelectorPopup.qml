import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// A bottom sheet that picks one of the paired devices before an operation on
// a single device. It reports the chosen row and its serial number; what
// follows is the owner's business. The choice outlives each opening.
//
// The choice is kept as the device's serial number, not only as a row: rows
// move when a device is removed, and a kept row number would then name
// another device (or none). The row is found again from the serial number on
// every change of the model and at the action; a choice whose device is gone
// is dropped.
BaseDragPopup {
    id: popup
    objectName: "deviceSelectorPopup"

    property var model: null
    property int selectedIndex: -1
    property string title: qsTr("Select a device")
    property string actionButtonText: qsTr("Confirm")
    property bool showCancelButton: true

    // The serial number of the chosen device; empty while nothing is chosen.
    property string selectedSerialNumber: ""
    property bool resolving: false

    signal deviceSelected(int index, string serialNumber)
    signal cancelled()

    function rowCount() {
        return model && model.count !== undefined ? model.count : 0
    }

    function serialAt(row) {
        if (!model || row < 0 || row >= rowCount())
            return ""
        const device = model.get(row)
        return device && device.serialNumber ? String(device.serialNumber) : ""
    }

    function indexOfSerial(serial) {
        if (!model || serial === "")
            return -1
        if (typeof model.indexOfSerial === "function")
            return model.indexOfSerial(serial)
        for (let row = 0; row < rowCount(); ++row) {
            if (serialAt(row) === serial)
                return row
        }
        return -1
    }

    // Points selectedIndex at the chosen device's row again, or drops the
    // choice when that device is no longer listed.
    function resolveSelection() {
        if (selectedSerialNumber === "")
            return
        const row = indexOfSerial(selectedSerialNumber)
        resolving = true
        selectedIndex = row
        if (row < 0)
            selectedSerialNumber = ""
        resolving = false
    }

    function select(row) {
        selectedSerialNumber = serialAt(row)
        selectedIndex = selectedSerialNumber === "" ? -1 : row
    }

    function act() {
        resolveSelection()
        if (selectedIndex < 0)
            return
        const index = selectedIndex
        const serial = serialAt(index)
        close()
        deviceSelected(index, serial)
    }

    function cancel() {
        close()
        cancelled()
    }

    // A row set from outside is kept as that row's device.
    onSelectedIndexChanged: {
        if (!resolving)
            selectedSerialNumber = serialAt(selectedIndex)
    }
    onModelChanged: resolveSelection()

    Connections {
        target: popup.model
        ignoreUnknownSignals: true
        function onCountChanged() { popup.resolveSelection() }
        function onRowsRemoved() { popup.resolveSelection() }
        function onRowsInserted() { popup.resolveSelection() }
        function onRowsMoved() { popup.resolveSelection() }
        function onModelReset() { popup.resolveSelection() }
    }

    onAboutToShow: resolveSelection()
    onOpened: {
        if (selectedIndex >= 0 || rowCount() === 0)
            return
        for (let row = 0; row < rowRoles.count; ++row) {
            const roles = rowRoles.objectAt(row)
            if (roles && roles.isActive) {
                select(row)
                return
            }
        }
    }

    // The rows' roles, for the opening rule: the model's get returns the
    // device object, which does not say whether it is the active one.
    Instantiator {
        id: rowRoles
        model: popup.model
        delegate: QtObject {
            required property bool isActive
        }
    }

    popupBodyComponent: ColumnLayout {
        id: body
        spacing: 0

        Style.Header2SemiM {
            objectName: "selectorTitle"
            text: popup.title
            elide: Text.ElideRight
            Layout.preferredWidth: body.width
            Layout.maximumWidth: body.width
            Layout.bottomMargin: 24
        }

        ListView {
            id: deviceList
            objectName: "deviceList"
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            model: popup.model
            Layout.preferredWidth: body.width
            Layout.maximumWidth: body.width
            Layout.preferredHeight: Math.min(contentHeight, 300)
            Layout.bottomMargin: 24
            delegate: DeviceSelectorDelegate {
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
                isSelected: index === popup.selectedIndex
                onClicked: popup.select(index)
            }
        }

        ColumnLayout {
            spacing: 8
            Layout.preferredWidth: body.width
            Layout.maximumWidth: body.width

            PrimaryColorButton {
                objectName: "actionButton"
                text: popup.actionButtonText
                enabled: popup.selectedIndex >= 0
                opacity: enabled ? 1.0 : 0.5
                Layout.preferredWidth: body.width
                Layout.maximumWidth: body.width
                onClicked: popup.act()
            }
            PrimaryBlackButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                visible: popup.showCancelButton
                Layout.preferredWidth: body.width
                Layout.maximumWidth: body.width
                onClicked: popup.cancel()
            }
        }
    }
}
