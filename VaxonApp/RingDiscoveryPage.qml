import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Developer page: what a connector's discovery finds, read-only. A searching
// view until the list reports its first device, then the found devices with
// their battery and, in developer builds, each one's debug line. Nothing can
// be chosen and Connect does nothing.
Style.Page {
    id: page
    objectName: "ringDiscoveryPage"

    property var ringConnector: null
    readonly property var discoveryModel: ringConnector ? ringConnector.discoveryModel : null

    signal cancelClicked()

    Connections {
        target: page.discoveryModel
        ignoreUnknownSignals: true
        function onFirstElementAdded() { stack.replace(null, devicesView) }
    }

    QQC.StackView {
        id: stack
        objectName: "viewStack"
        anchors.fill: parent
        initialItem: searchingView
    }

    Component {
        id: searchingView
        Style.Page {
            objectName: "searchingView"
            background: Item {}
            header: CommonToolbar {
                pageTitle: qsTr("Searching for nearby devices...")
                pageTitleAlignment: Text.AlignHCenter
            }
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 24
                BusyIndicator {
                    objectName: "searchingBusy"
                    Layout.alignment: Qt.AlignHCenter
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
        id: devicesView
        Style.Page {
            objectName: "devicesView"
            background: Item {}
            header: CommonToolbar {
                pageTitle: qsTr("Vaxon devices found")
            }
            ListView {
                id: list
                objectName: "deviceList"
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                clip: true
                model: page.discoveryModel

                header: ColumnLayout {
                    width: list.width
                    Style.MBodyMed {
                        text: qsTr("Select a device to connect:")
                        wrapMode: Text.WordWrap
                        color: Style.VaxonStyleDefs.neutralWhiteT85
                        Layout.fillWidth: true
                        Layout.bottomMargin: 24
                    }
                }

                delegate: MessageFrameButton {
                    id: row
                    required property string ringName
                    required property string ringDebugString
                    required property bool ringConnectable
                    required property int ringBatteryLevel
                    // Fed from the model's battery level (-1: none known).
                    property int chargePercent: ringBatteryLevel

                    objectName: "deviceRow"
                    width: list.width
                    topPadding: 24
                    bottomPadding: 24
                    leftPadding: 16
                    rightPadding: 16
                    checkable: false
                    checked: false

                    contentItem: RowLayout {
                        ColumnLayout {
                            spacing: 0
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                            // The advertised name and the debug line come from
                            // the device: never markup.
                            Style.MButtonMed {
                                objectName: "ringName"
                                text: row.ringName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: row.ringConnectable ? Style.VaxonStyleDefs.neutralWhite
                                                           : Style.VaxonStyleDefs.neutralWhiteT85
                                Layout.fillWidth: true
                            }
                            Style.MButtonMed {
                                objectName: "debugString"
                                text: row.ringDebugString
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                visible: !EXTERNAL_RELEASE
                                Layout.fillWidth: true
                            }
                        }
                        BatteryControl {
                            objectName: "battery"
                            chargePercent: row.chargePercent
                            visible: row.chargePercent >= 0
                            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        }
                        Style.SButtonMed {
                            objectName: "batteryPercent"
                            text: row.chargePercent + "%"
                            textFormat: Text.PlainText
                            color: Style.VaxonStyleDefs.neutralWhiteT85
                            visible: row.chargePercent >= 0
                            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        }
                    }
                }
            }
            footer: Style.ToolBar {
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8
                    Style.Button {
                        objectName: "connectButton"
                        text: qsTr("Connect")
                        Layout.fillWidth: true
                    }
                    PrimaryBlackButton {
                        objectName: "cancelButton"
                        text: qsTr("Cancel")
                        Layout.fillWidth: true
                        onClicked: page.cancelClicked()
                    }
                }
            }
        }
    }
}
