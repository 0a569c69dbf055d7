import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import brain

// Stands between the user and an operation that needs the Bluetooth adapter
// while it is not usable: one view per Bluetooth state, one button that asks
// the system for what is missing. Reports bluetoothGoodToGo() when the state
// turns PoweredOn; its owner decides what follows.
Style.Page {
    id: page
    objectName: "bluetoothAccessScreen"

    property string bluetoothOffTitle: qsTr("Turn on Bluetooth on your phone")
    property string bluetoothOffDescription: qsTr("Please turn Bluetooth on to connect with your Vaxon device and proceed.")
    property string bluetoothOffButton: qsTr("Turn Bluetooth on")
    property bool closeAppButtonVisible: false
    property string bluetoothOffIcon: Qt.resolvedUrl("resources/app/Type-Bluetooth-Notification.png")
    property string bluetoothOffIconBluetooth: Qt.resolvedUrl("resources/app/Type-Bluetooth-Notification.png")

    // The application's quit; tests replace it to see the request.
    property var quitApplication: function () { Qt.quit() }

    signal bluetoothGoodToGo()
    signal bluetoothAbort()

    function goBack() { bluetoothAbort() }

    // PoweredOn keeps the view shown now: the owner replaces the page.
    function toViewState(btState) {
        switch (btState) {
        case BluetoothStateManager.NotDetermined: return "AllowBluetooth"
        case BluetoothStateManager.Denied: return "BluetoothDenied"
        case BluetoothStateManager.PoweredOff: return "BluetoothOff"
        case BluetoothStateManager.PowerOnDenied: return "BluetoothOnDenied"
        default: return page.state
        }
    }

    readonly property int bluetoothState: bluetoothStateManager ? bluetoothStateManager.bluetoothState
                                                                : BluetoothStateManager.PoweredOn
    onBluetoothStateChanged: state = toViewState(bluetoothState)
    Component.onCompleted: state = toViewState(bluetoothState)

    QtObject {
        id: view
        property string title: ""
        property string description: ""
        property string image: ""
        property string buttonText: ""
    }

    states: [
        State {
            name: "AllowBluetooth"
            PropertyChanges {
                target: view
                title: qsTr("Allow Bluetooth access")
                description: qsTr("To enable communication with your device, please grant Bluetooth permission.\n\nVaxon does not use this permission for any other purpose")
                image: Qt.resolvedUrl("resources/app/Type-Bluetooth-Active.png")
                buttonText: qsTr("Got it")
            }
        },
        State {
            name: "BluetoothDenied"
            PropertyChanges {
                target: view
                title: qsTr("Allow Bluetooth access")
                description: qsTr("The app needs permission to discover and communicate with your Vaxon device.")
                image: Qt.resolvedUrl("resources/app/Type-Bluetooth-Inactive.png")
                buttonText: qsTr("Go to settings")
            }
        },
        State {
            name: "BluetoothOff"
            PropertyChanges {
                target: view
                title: page.bluetoothOffTitle
                description: page.bluetoothOffDescription
                image: page.bluetoothOffIcon
                buttonText: page.bluetoothOffButton
            }
        },
        State {
            name: "BluetoothOnDenied"
            PropertyChanges {
                target: view
                title: qsTr("Turn on Bluetooth on your phone")
                description: qsTr("Please enable Bluetooth in Settings or the Command Center to connect with your Vaxon device and proceed.")
                image: page.bluetoothOffIconBluetooth
                buttonText: qsTr("Go to settings")
            }
        }
    ]

    Connections {
        target: bluetoothStateManager
        function onBluetoothStateChanged() {
            if (bluetoothStateManager.bluetoothState === BluetoothStateManager.PoweredOn) {
                console.info("Bluetooth good to go")
                page.bluetoothGoodToGo()
            }
        }
    }

    // Keeps a click from landing while the page slides in, and a double click
    // from asking twice.
    Timer {
        id: enableTimer
        objectName: "enableTimer"
        interval: 100
        repeat: false
        running: true
        onTriggered: actionButton.enabled = true
    }

    function runAction(viewName) {
        switch (viewName) {
        case "AllowBluetooth":
            bluetoothStateManager.requestBluetoothPermission()
            break
        case "BluetoothDenied":
            // The message is modal: the follow-up runs once it is closed.
            bluetoothStateManager.openBluetoothPermissionDialog()
            Qt.callLater(function () { bluetoothStateManager.requestPermissionAfterSettingsDialog() })
            break
        case "BluetoothOff":
            bluetoothStateManager.requestPowerOn()
            break
        case "BluetoothOnDenied":
            bluetoothStateManager.openBluetoothSettingsDialog()
            break
        }
    }

    header: Style.ToolBar {
        ToolBarButtons {
            anchors.fill: parent
            goBackVisible: true
            needHelpVisible: false
            onGoBackClicked: page.goBack()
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
        contentHeight: bodyColumn.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: bodyColumn
            width: page.width - 40
            spacing: 0

            ViewTileText {
                objectName: "title"
                text: view.title
                textFormat: Text.PlainText
                Layout.topMargin: 16
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
            }
            CentralScalableImage {
                objectName: "viewImage"
                source: view.image
                Layout.topMargin: 48
                Layout.bottomMargin: 80
                Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            }
            ViewDescriptionText {
                objectName: "description"
                text: view.description
                textFormat: Text.PlainText
                color: Style.VaxonStyleDefs.neutralWhiteT85
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
                // All its lines count in the scrolling content, so a window
                // too short for the page can still scroll the last one in.
                Layout.preferredHeight: Math.max(36, implicitHeight)
            }
        }
    }

    footer: Style.ToolBar {
        ColumnLayout {
            id: footerColumn
            width: parent.width
            spacing: 8

            Style.Button {
                id: actionButton
                objectName: "actionButton"
                text: view.buttonText
                enabled: false
                Layout.preferredWidth: footerColumn.width
                Layout.maximumWidth: footerColumn.width
                onClicked: {
                    const viewName = page.state
                    console.info("View clicked in state " + viewName)
                    enabled = false
                    enableTimer.restart()
                    Qt.callLater(page.runAction, viewName)
                }
            }
            PrimaryBlackButton {
                objectName: "closeAppButton"
                text: qsTr("Close the app")
                visible: page.closeAppButtonVisible
                Layout.preferredWidth: footerColumn.width
                Layout.maximumWidth: footerColumn.width
                onClicked: Qt.callLater(page.quitApplication)
            }
        }
    }
}
