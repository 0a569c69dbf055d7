import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Shown while the pairing controller connects to the chosen device. It starts
// and decides nothing: it mirrors the pairing connector's two hints, shows
// either "tap the device" with a picture or a plain busy view, and offers
// "Cancel". The owner binds the hints and handles backClicked.
Style.Page {
    id: page
    objectName: "connectingRingXJ3Screen"

    // The device-type rule: the chosen type, else the active device's, else
    // the primary device's serial ("K…" stick, "R…" ring), else the ring.
    property int deviceType: {
        const controller = typeof ringPairController !== "undefined" ? ringPairController : null
        if (controller && controller.selectedXj > 0)
            return controller.selectedXj
        const active = typeof app !== "undefined" && app && app.deviceManager ? app.deviceManager.activeDevice : null
        if (active && active.xjVersion !== 0)
            return active.xjVersion
        const primary = typeof ring !== "undefined" ? ring : null
        const serial = primary && primary.serialNumber ? primary.serialNumber.toUpperCase() : ""
        if (serial.startsWith("K"))
            return 4
        return 3
    }
    // Bound by the owner to the controller's status line; nothing shows it.
    property string loaderStatus: qsTr("Searching for the device ...")
    // The connector's hint, our own text, plain or with markup.
    property string connectorHint: ""
    // The connector's hint code: "NEED_TAP", "ON_CHARGER" or "NONE".
    property string connectorExtraHint: ""
    property bool pairingNewRing: false

    // The view on screen, 0 plain and 1 need-tap (see hintToIndex).
    readonly property int viewIndex: hintToIndex(connectorExtraHint)
    readonly property url mainImage: deviceType === 4
                                     ? Qt.resolvedUrl("resources/app/QLN_Interactions.png")
                                     : !pairingNewRing ? Qt.resolvedUrl("resources/app/XJ3_Interactions_on_hand.png")
                                                       : Qt.resolvedUrl("resources/app/XJ3_Interactions.png")

    signal backClicked()

    function goBack() { backClicked() }

    function extraHintToTopReason(hint) {
        return hint === "ON_CHARGER" ? qsTr("Device is on charger.") : ""
    }

    function hintToIndex(hint) {
        return hint === "ON_CHARGER" || hint === "NEED_TAP" ? 1 : 0
    }

    // The device has to be tapped: what to do, the device and the gesture.
    component NeedTapView: ColumnLayout {
        id: needTap
        property string topReason: ""
        property string bottomReason: ""
        property url mainImage
        property url subImage
        property bool busyRunning: false

        spacing: 0

        Item { Layout.fillWidth: true; Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 55 }
        Style.MBodyMed {
            objectName: "needTapTopReason"
            text: needTap.topReason
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Style.VaxonStyleDefs.neutralWhite
            Layout.fillWidth: true
        }
        Item { Layout.fillWidth: true; Layout.fillHeight: true; Layout.minimumHeight: 1; Layout.maximumHeight: 56 }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            CentralScalableImage {
                objectName: "mainImage"
                source: needTap.mainImage
                Layout.maximumWidth: Math.min(180, sourceSize.width)
                Layout.maximumHeight: Math.min(180, sourceSize.height)
                Layout.preferredHeight: Math.min(180, sourceSize.height)
            }
            Image {
                objectName: "subImage"
                source: needTap.subImage
                Layout.alignment: Qt.AlignHCenter
            }
            Item { Layout.fillWidth: true; Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 57 }
            Style.MButtonMed {
                objectName: "needTapBottomReason"
                text: needTap.bottomReason
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Style.VaxonStyleDefs.neutralWhite
                Layout.fillWidth: true
            }
        }
        Item { Layout.fillWidth: true; Layout.preferredHeight: 38 }
        BusyIndicator {
            objectName: "needTapBusy"
            running: needTap.busyRunning
            Layout.alignment: Qt.AlignHCenter
        }
        Item { Layout.fillWidth: true; Layout.fillHeight: true }
    }

    // The connection simply runs: the hint, if any, and a busy indicator.
    component PlainConnectView: ColumnLayout {
        id: plain
        property string topReason: ""
        property string bottomReason: qsTr("Thanks for your patience")
        property alias busyRunning: plainBusy

        spacing: 0

        Item { Layout.fillWidth: true; Layout.fillHeight: true }
        ColumnLayout {
            spacing: 32
            Layout.fillWidth: true
            Layout.fillHeight: false
            Style.MBodyMed {
                objectName: "plainTopReason"
                text: plain.topReason
                visible: text !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Style.VaxonStyleDefs.neutralWhite
                Layout.fillWidth: true
            }
            BusyIndicator {
                id: plainBusy
                objectName: "plainBusy"
                Layout.alignment: Qt.AlignHCenter
            }
            Style.MBodyMed {
                objectName: "plainBottomReason"
                text: plain.bottomReason
                visible: text !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Style.VaxonStyleDefs.neutralWhite
                Layout.fillWidth: true
            }
        }
        Item { Layout.fillWidth: true; Layout.fillHeight: true }
    }

    header: Style.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 16
            ToolBarButtons {}
            Style.Header2SemiL {
                objectName: "title"
                text: qsTr("Connecting to the device...")
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: views.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        StackLayout {
            id: views
            objectName: "views"
            width: body.width
            currentIndex: page.viewIndex

            PlainConnectView {
                objectName: "plainConnectView"
                topReason: page.connectorHint
                Layout.fillWidth: true
                Layout.minimumHeight: body.height
            }
            NeedTapView {
                objectName: "needTapView"
                topReason: page.extraHintToTopReason(page.connectorExtraHint)
                bottomReason: page.connectorHint
                mainImage: page.mainImage
                subImage: Qt.resolvedUrl("resources/app/TapTwiceIcon.png")
                busyRunning: views.currentIndex === 1
                Layout.fillWidth: true
                Layout.minimumHeight: body.height
            }
        }
    }

    footer: Style.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            PrimaryBlackButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                Layout.fillWidth: true
                onClicked: page.backClicked()
            }
        }
    }
}
