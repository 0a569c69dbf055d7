import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Busy page while the app works with a device that should sit on its charger:
// centred status title with a close button, the device on its charger, a hint
// above and below the busy indicator, and "Cancel". The owner binds the texts
// and decides what a cancel means.
Style.Page {
    id: page
    objectName: "factoryResetSpinner"

    property string statusText: ""
    property string hintText: ""
    property string hintText2: ""
    // False while leaving would abandon work the device has already begun:
    // "Cancel" and close are dimmed and do nothing, and neither does back.
    property bool cancelEnabled: true
    // 4 is the stick; any other value shows the ring on its charger.
    property int deviceType: page.deviceTypeOf(typeof app !== "undefined" ? app : null,
                                               typeof ring !== "undefined" ? ring : null)

    signal cancelReset()

    function goBack() {
        if (cancelEnabled)
            cancelReset()
    }

    // The active device's generation first, then the primary device's serial
    // ("K…" the stick, "R…" the ring), else the ring.
    function deviceTypeOf(theApp, primaryRing) {
        const manager = theApp ? theApp.deviceManager : null
        const active = manager ? manager.activeDevice : null
        if (active && active.xjVersion !== 0)
            return active.xjVersion
        const serial = primaryRing && primaryRing.serialNumber ? String(primaryRing.serialNumber).toUpperCase() : ""
        if (serial.startsWith("K"))
            return 4
        return 3
    }

    header: CommonToolbar {
        id: toolbar
        objectName: "spinnerToolbar"
        pageTitle: page.statusText
        pageTitleAlignment: Text.AlignHCenter
        rightButton: Component {
            CloseButtonComponent {
                objectName: "closeButton"
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                Layout.fillHeight: true
                Layout.fillWidth: false
                enabled: page.cancelEnabled
                opacity: enabled ? 1.0 : 0.4
                onClicked: page.cancelReset()
            }
        }
    }

    Flickable {
        id: body
        objectName: "spinnerBody"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: outer.height
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: outer
            width: body.width
            spacing: 0

            ColumnLayout {
                width: parent.width
                height: Math.max(implicitHeight, body.height)
                spacing: 0

                Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 110 }
                CentralScalableImage {
                    objectName: "chargerPicture"
                    source: page.deviceType === 4 ? Qt.resolvedUrl("resources/app/orvalet-charging.svg")
                                                  : Qt.resolvedUrl("resources/app/connect-charger.png")
                    Layout.preferredWidth: Math.min(outer.width, sourceSize.width)
                    Layout.preferredHeight: sourceSize.width > 0
                        ? sourceSize.height * Layout.preferredWidth / sourceSize.width : 0
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 62 }
                Style.MBodyMed {
                    objectName: "hintText"
                    Layout.fillWidth: true
                    text: page.hintText
                    color: Style.VaxonStyleDefs.neutralWhite
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 78 }
                BusyIndicator {
                    objectName: "busyIndicator"
                    Layout.alignment: Qt.AlignHCenter
                    running: page.visible
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 78 }
                Style.MBodyMed {
                    objectName: "hintText2"
                    Layout.fillWidth: true
                    text: page.hintText2
                    color: Style.VaxonStyleDefs.neutralWhite
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }
            }
        }
    }

    footer: Style.ToolBar {
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            PrimaryBlackButton {
                objectName: "cancelButton"
                width: parent.width
                text: qsTr("Cancel")
                enabled: page.cancelEnabled
                opacity: enabled ? 1.0 : 0.4
                onClicked: page.cancelReset()
            }
        }
    }
}
