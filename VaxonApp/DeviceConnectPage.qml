import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The list from which the user picks one device that a connector found
// nearby: a searching view while the connector's list is empty, a list of
// rows as soon as it holds a device. The page neither scans nor judges: the
// model says what each row shows and whether it may be chosen, and the page
// reports the choice by its selectable id.
Item {
    id: page
    objectName: "deviceConnectPage"

    property var connectorReference: null
    property var discoveryModel: connectorReference ? connectorReference.discoveryModel : null
    property string pageTitleDevicesFound: qsTr("Vaxon device found")
    property string selectDeviceString: qsTr("Select a device to connect:")
    property string connectButtonString: qsTr("Connect")
    property string cancelButtonString: qsTr("Cancel")
    property bool topBarVisible: false
    property Component extraFooter: null
    property string topHint: ""
    // The chosen row's selectable id; empty while nothing is chosen.
    property string selectedDeviceIndex: ""
    // Whether the chosen device may be passed on. A click binds it to the
    // verdict of the device with the chosen id as the model gives it now, so
    // a device that left the list or lost its verdict is never passed on.
    property bool currentlySelectedContinuable: false

    signal deviceItemChosen(string nameId)
    signal cancelClicked()
    signal backClicked()
    signal closeClicked()
    signal privShowWarning()

    function goBack() { backClicked() }

    function updateDiscoveryView() {
        if (page.discoveryModel && page.discoveryModel.ringCount > 0)
            anythingDiscovered()
        else
            showSearchingForDevices()
    }

    function showView(viewId, component) {
        if (stack.currentItem && stack.currentItem.viewId === viewId)
            return
        if (stack.currentItem)
            stack.replace(null, component, {}, QQC.StackView.Immediate)
        else
            stack.push(component, {}, QQC.StackView.Immediate)
    }

    function anythingDiscovered() { showView("devicesFound", devicesFoundView) }
    function showSearchingForDevices() { showView("searchingForDevices", searchingView) }

    // The current verdict of the listed device with this id; false when no
    // listed device has it. Reads the mirror's count and each row's verdict,
    // so a binding on it follows removals, insertions and changes.
    function clickableOf(id) {
        if (id === "")
            return false
        const count = rowMirror.count
        for (let i = 0; i < count; ++i) {
            const row = rowMirror.objectAt(i)
            if (row && row.ringSelectableId === id)
                return row.ringClickable
        }
        return false
    }

    function chooseRow(id) {
        currentlySelectedContinuable = Qt.binding(function () { return page.clickableOf(page.selectedDeviceIndex) })
        selectedDeviceIndex = id
    }

    function connectChosen() {
        if (!currentlySelectedContinuable || !clickableOf(selectedDeviceIndex)) {
            privShowWarning()
            return
        }
        deviceItemChosen(selectedDeviceIndex)
    }

    Component.onCompleted: {
        updateDiscoveryView()
        Qt.callLater(updateDiscoveryView)
    }
    onConnectorReferenceChanged: Qt.callLater(updateDiscoveryView)
    onDiscoveryModelChanged: Qt.callLater(updateDiscoveryView)

    QQC.StackView.onActivated: {
        selectedDeviceIndex = ""
        currentlySelectedContinuable = false
        Qt.callLater(updateDiscoveryView)
    }

    Connections {
        target: page.discoveryModel
        ignoreUnknownSignals: true
        function onRingCountChanged() { page.updateDiscoveryView() }
    }

    // One object per listed device, kept in step with the model, to look a
    // device up by its id whichever rows the list has drawn.
    Instantiator {
        id: rowMirror
        model: page.discoveryModel
        delegate: QtObject {
            required property string ringSelectableId
            required property bool ringClickable
        }
    }

    Style.StackView {
        id: stack
        objectName: "viewStack"
        anchors.fill: parent
    }

    Component {
        id: searchingView
        Style.Page {
            objectName: "searchingForDevices"
            readonly property string viewId: "searchingForDevices"
            background: Item {}

            Connections {
                target: page.discoveryModel
                ignoreUnknownSignals: true
                function onFirstElementAdded() { page.updateDiscoveryView() }
            }

            header: CommonToolbar {
                pageTitle: qsTr("Searching for nearby devices...")
                pageTitleAlignment: Text.AlignHCenter
            }

            Flickable {
                id: searchBody
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: searchColumn.implicitHeight
                flickableDirection: Flickable.VerticalFlick

                ColumnLayout {
                    id: searchColumn
                    width: searchBody.width
                    spacing: 0
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Layout.minimumHeight: searchBody.height
                        ColumnLayout {
                            spacing: 24
                            Layout.alignment: Qt.AlignCenter
                            Layout.preferredWidth: searchBody.width
                            Style.SBodyMed2 {
                                objectName: "topHint"
                                text: page.topHint
                                visible: page.topHint !== ""
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignHCenter
                                color: Style.VaxonStyleDefs.neutralWhiteT85
                                Layout.fillWidth: true
                                Layout.maximumWidth: searchBody.width
                            }
                            BusyIndicator {
                                objectName: "searchingBusy"
                                Layout.alignment: Qt.AlignHCenter
                            }
                        }
                    }
                }
            }

            footer: Style.ToolBar {
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    PrimaryBlackButton {
                        objectName: "searchingCancelButton"
                        text: qsTr("Cancel")
                        Layout.fillWidth: true
                        onClicked: page.cancelClicked()
                    }
                }
            }
        }
    }

    Component {
        id: devicesFoundView
        Style.Page {
            id: foundView
            objectName: "devicesFound"
            readonly property string viewId: "devicesFound"
            background: Item {}

            header: CommonToolbar {
                id: foundToolbar
                objectName: "devicesFoundToolbar"
                pageTitle: page.pageTitleDevicesFound
                leftButton: page.topBarVisible ? foundToolbar.backButtonComponent : null
                rightButton: page.topBarVisible ? foundToolbar.closeButtonComponent : null
                onBackButtonClicked: page.backClicked()
                onCloseButtonClicked: page.closeClicked()
            }

            ListView {
                id: deviceList
                objectName: "deviceList"
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                clip: true
                model: page.discoveryModel

                header: ColumnLayout {
                    width: deviceList.width
                    spacing: 24
                    Item { Layout.topMargin: 24 }
                    Style.MBodyMed {
                        objectName: "selectDeviceText"
                        text: page.selectDeviceString
                        wrapMode: Text.WordWrap
                        color: Style.VaxonStyleDefs.neutralWhite
                        Layout.preferredWidth: deviceList.width
                    }
                    Item {}
                    WarningFrameWithTrigger {
                        id: warning
                        objectName: "chooseWarning"
                        text: qsTr("Select an option to continue")
                        shouldWarn: !page.currentlySelectedContinuable
                        Layout.preferredWidth: deviceList.width
                        Layout.bottomMargin: 8
                        Connections {
                            target: page
                            function onPrivShowWarning() { warning.open() }
                        }
                    }
                }

                delegate: ColumnLayout {
                    id: row
                    required property int index
                    required property string ringSelectableId
                    required property string ringDisplayModel
                    required property string ringDisplayName
                    required property int ringBatteryLevel
                    required property bool ringClickable
                    required property bool ringConnectable
                    required property string ringNoConnectReason
                    required property string ringNoConnectReasonSecondary
                    required property string ringDebugString
                    readonly property bool chosen: ringSelectableId === page.selectedDeviceIndex

                    objectName: "deviceRow_" + ringSelectableId
                    width: deviceList.width
                    spacing: 0

                    MessageFrameButton {
                        objectName: "rowButton"
                        checked: row.chosen
                        padding: 16
                        Layout.fillWidth: true
                        Layout.minimumHeight: 111
                        onClicked: page.chooseRow(row.ringSelectableId)

                        contentItem: RowLayout {
                            spacing: 11
                            ColumnLayout {
                                spacing: 0
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                                Style.MButtonSemi {
                                    objectName: "displayModel"
                                    text: row.ringDisplayModel
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: row.ringClickable ? Style.VaxonStyleDefs.neutralWhite
                                                             : Style.VaxonStyleDefs.neutralWhiteT85
                                    Layout.fillWidth: true
                                }
                                // Carries the advertised name, which a nearby
                                // device chooses itself: never markup.
                                Style.SBodyMed {
                                    objectName: "displayName"
                                    text: row.ringDisplayName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Style.VaxonStyleDefs.neutralWhite
                                    Layout.fillWidth: true
                                }
                            }
                            Item { Layout.fillWidth: true }
                            BatteryControl {
                                objectName: "battery"
                                chargePercent: row.ringBatteryLevel
                                visible: row.ringBatteryLevel >= 0
                                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                            }
                            Style.SButtonMed {
                                objectName: "batteryPercent"
                                text: row.ringBatteryLevel + "%"
                                textFormat: Text.PlainText
                                color: "#b9b9b9"
                                visible: row.ringBatteryLevel >= 0
                                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                            }
                        }
                    }
                    Style.SBodyMed2 {
                        objectName: "reason"
                        text: row.ringNoConnectReason
                        wrapMode: Text.WordWrap
                        color: row.ringConnectable ? Style.VaxonStyleDefs.neutralWhiteT85
                                                   : Style.VaxonStyleDefs.redColor
                        visible: row.chosen && text !== ""
                        Layout.topMargin: 8
                        Layout.fillWidth: true
                    }
                    Style.MBodyMed {
                        objectName: "secondaryReason"
                        text: row.ringNoConnectReasonSecondary
                        wrapMode: Text.WordWrap
                        color: Style.VaxonStyleDefs.neutralWhite
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        visible: row.chosen && text !== ""
                        Layout.topMargin: 16
                        Layout.fillWidth: true
                    }
                }
            }

            footer: Style.ToolBar {
                largerPadding: true
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8
                    Loader {
                        objectName: "extraFooterLoader"
                        sourceComponent: page.extraFooter
                        visible: item !== null
                        Layout.fillWidth: true
                    }
                    Style.Button {
                        objectName: "connectButton"
                        text: page.connectButtonString
                        Layout.fillWidth: true
                        onClicked: page.connectChosen()
                    }
                    PrimaryBlackButton {
                        objectName: "cancelButton"
                        text: page.cancelButtonString
                        Layout.fillWidth: true
                        onClicked: page.cancelClicked()
                    }
                }
            }
        }
    }
}
