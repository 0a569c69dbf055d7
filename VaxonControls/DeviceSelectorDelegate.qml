import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// One row of a paired-devices list: picture, name with an "Active" badge,
// serial number, battery and connection state, and a selection mark. The row
// only reports clicks; the list keeps the selection.
Rectangle {
    id: root

    property string deviceName: ""
    property string serialNumber: ""
    property int batteryLevel: 0
    property string batteryState: "DISCONNECTED"
    property bool isActive: false
    property bool isSelected: false
    property int deviceType: 3
    property url deviceIconSource: ""

    signal clicked()

    // The battery is known only while the device is in reach.
    readonly property bool showsBattery: batteryState === "CHARGING" || batteryState === "CONNECTED"

    function alpha(base, fraction) {
        return Qt.rgba(base.r, base.g, base.b, fraction)
    }

    implicitWidth: 300
    implicitHeight: content.implicitHeight + 32
    radius: 16
    color: "transparent"
    border.color: isSelected ? TS.VaxonStyleDefs.primary100
                : mouseArea.containsMouse || mouseArea.pressed ? alpha(TS.VaxonStyleDefs.primary100, 0.5)
                : alpha(TS.VaxonStyleDefs.neutralWhite, 0.10)
    border.width: isSelected ? 2 : 1

    Rectangle {
        objectName: "rowFill"
        anchors.fill: parent
        radius: root.radius
        color: root.isSelected ? root.alpha(TS.VaxonStyleDefs.primary100, 0.15)
             : mouseArea.containsMouse ? root.alpha(TS.VaxonStyleDefs.neutralWhite, 0.07)
             : root.alpha(TS.VaxonStyleDefs.neutralWhite, 0.05)
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Item {
            objectName: "iconCell"
            readonly property int cellWidth: deviceIcon.visible ? 40 : 0
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredHeight: 40
            Layout.preferredWidth: cellWidth
            Layout.minimumWidth: cellWidth
            Layout.maximumWidth: cellWidth

            Image {
                id: deviceIcon
                anchors.centerIn: parent
                width: 36
                height: 36
                source: root.deviceIconSource
                fillMode: Image.PreserveAspectFit
                visible: root.deviceIconSource.toString() !== ""
            }
        }

        ColumnLayout {
            objectName: "textColumn"
            spacing: 4
            Layout.fillWidth: true

            RowLayout {
                spacing: 8
                Layout.fillWidth: true

                TS.SButtonSemi {
                    objectName: "deviceName"
                    text: root.deviceName
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }

                Rectangle {
                    objectName: "activeBadge"
                    visible: root.isActive
                    implicitHeight: 20
                    implicitWidth: badgeLabel.implicitWidth + 12
                    radius: 10
                    color: root.alpha(TS.VaxonStyleDefs.primary100, 0.2)

                    TS.XSButtonMed {
                        id: badgeLabel
                        anchors.centerIn: parent
                        text: qsTr("Active")
                        color: TS.VaxonStyleDefs.primary100
                    }
                }
            }

            TS.SButtonMed {
                objectName: "serialNumber"
                text: root.serialNumber
                color: TS.VaxonStyleDefs.neutralWhiteT85
                elide: Text.ElideRight
                Layout.fillWidth: true
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true

                BatteryControl {
                    objectName: "battery"
                    chargePercent: root.batteryLevel
                    visible: root.showsBattery
                }

                TS.XSButtonMed {
                    objectName: "batteryPercent"
                    text: root.batteryLevel + "%"
                    color: TS.VaxonStyleDefs.neutralWhiteT85
                    visible: root.showsBattery
                }

                TS.XSButtonMed {
                    objectName: "status"
                    text: root.batteryState === "CHARGING" ? qsTr("Charging")
                        : root.batteryState === "CONNECTED" ? qsTr("Connected")
                        : qsTr("Disconnected")
                    color: TS.VaxonStyleDefs.neutralWhiteT85
                    Layout.fillWidth: true
                }
            }
        }

        Rectangle {
            objectName: "selectionMark"
            implicitWidth: 24
            implicitHeight: 24
            radius: 12
            border.width: 2
            border.color: root.isSelected ? TS.VaxonStyleDefs.primary100
                                          : root.alpha(TS.VaxonStyleDefs.neutralWhite, 0.3)
            color: root.isSelected ? TS.VaxonStyleDefs.primary100 : "transparent"
            Layout.alignment: Qt.AlignVCenter

            Image {
                objectName: "checkMark"
                anchors.centerIn: parent
                width: 12
                height: 12
                source: Qt.resolvedUrl("resources/buttons/check_white.png")
                visible: root.isSelected
            }
        }
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: settings.isDesktopApp
        onClicked: root.clicked()
    }
}
