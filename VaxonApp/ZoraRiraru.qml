import QtQuick
import QtQml.Models
import QtQuick.Controls as QQC
import QtQuick.Layouts
import brain
import VaxonStyle as TS
import VaxonControls as TC
import VaxonPlatform as TP

// Developer page: downloads a device's log, hands it to translation and
// upload and shows the run; it can also stream the live log to a TCP
// listener and clear the device logs kept on this computer. The page owns
// its controller, which lives and dies with it.
TS.Page {
    id: page
    objectName: "zoraRiraru"

    signal closePage()

    property string loggerAddress: ""
    property bool includeAppLogs: false

    function goBack() { closePage() }

    // Device names and serials come from the device: they must not be read
    // as markup inside the page's bold lines.
    function escapeHtml(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                           .replace(/"/g, "&quot;")
    }

    // The serial number arrives as bytes; shown as UTF-8 text (an empty
    // byte string reaches the script as no buffer at all: shown empty).
    function bytesToText(bytes) {
        if (!bytes)
            return ""
        if (typeof bytes === "string")
            return bytes
        let view
        try {
            view = new Uint8Array(bytes)
        } catch (e) {
            return ""
        }
        let encoded = ""
        for (let i = 0; i < view.length; ++i)
            encoded += "%" + (view[i] < 16 ? "0" : "") + view[i].toString(16)
        try {
            return decodeURIComponent(encoded)
        } catch (e) {
            let latin = ""
            for (let j = 0; j < view.length; ++j)
                latin += String.fromCharCode(view[j])
            return latin
        }
    }

    function connectOrDisconnect() {
        if (!controller)
            return
        if (controller.loggerConnected) {
            controller.disconnectLogger()
            return
        }
        page.loggerAddress = addressField.text
        controller.connectLogger()
    }

    background: Item {}

    // The page's worker. It needs the running application's core (its
    // primary ring); without one, as in a window shown without it, the page
    // shows its controls and does nothing.
    Instantiator {
        id: controllerMaker
        active: typeof brain !== "undefined" && brain !== null
        delegate: UploadRingLogsController {
            objectName: "uploadRingLogsController"
            loggerAddress: page.loggerAddress
            includeAppLogs: page.includeAppLogs
        }
    }
    readonly property var controller: controllerMaker.object
    readonly property bool loggerConnected: controller ? controller.loggerConnected : false
    readonly property int controllerState: controller ? controller.controllerState : UploadRingLogsController.Nothing

    Connections {
        target: page.controller
        function onLoggerError(error) {
            miniNotifier.text = page.escapeHtml(error)
            miniNotifier.openView()
        }
        function onSwitchToMainPage() { stackLayout.currentIndex = 0 }
        function onSwitchToDevicePage() {
            stackLayout.currentIndex = 1
            deviceLookupTimer.restart()
        }
    }

    VaxonSettings {
        id: prefs
        objectName: "zoraRiraruPrefs"
        prefix: "zoraRiraru"
        property alias loggerAddress: page.loggerAddress
        property alias includeAppLogs: page.includeAppLogs
    }

    TP.MiniNotifier {
        id: miniNotifier
        objectName: "miniNotifier"
    }

    // The device search of the device page: gives up when no device is
    // listed in time.
    Timer {
        id: deviceLookupTimer
        objectName: "deviceLookupTimer"
        interval: settings.ringDiscoveryTimeout
        repeat: false
        onTriggered: {
            if (page.controller)
                page.controller.cancelWithReason("Could not find any device")
        }
    }
    Connections {
        target: page.controller ? page.controller.connector.discoveryModel : null
        function onFirstElementAdded() { deviceLookupTimer.stop() }
    }

    StackLayout {
        id: stackLayout
        objectName: "stackLayout"
        anchors.fill: parent
        currentIndex: 0
        onCurrentIndexChanged: {
            if (currentIndex === 0)
                deviceLookupTimer.stop()
        }

        TS.Page {
            id: mainPage
            objectName: "loggingMainPage"
            background: Item {}

            header: TC.CommonToolbar {
                id: toolbar
                pageTitle: qsTr("Device logging")
                leftButton: toolbar.backButtonComponent
                rightButton: toolbar.closeButtonComponent
                onBackButtonClicked: page.closePage()
                onCloseButtonClicked: page.closePage()
            }

            footer: TS.ToolBar {
                TS.Button {
                    objectName: "startButton"
                    text: qsTr("Start")
                    width: parent.width
                    enabled: page.controller !== null && page.controllerState === UploadRingLogsController.Nothing
                    onClicked: page.controller.downloadLogs()
                }
            }

            Flickable {
                id: flick
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: column.implicitHeight
                flickableDirection: Flickable.VerticalFlick

                ColumnLayout {
                    id: column
                    width: flick.width
                    spacing: 8

                    TS.SBodyMed {
                        objectName: "appLogIdText"
                        text: "App log ID:\n" + app.uniqueId
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        Layout.fillWidth: true
                    }
                    TS.MBodyMed {
                        objectName: "statusText"
                        text: "Status: <b>" + page.escapeHtml(page.controller ? page.controller.statusString : "") + "</b>"
                        textFormat: Text.StyledText
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    TS.MBodyMed {
                        text: "Progress:"
                        Layout.fillWidth: true
                    }
                    TS.ProgressBar {
                        objectName: "progressBar"
                        from: 0
                        to: 1
                        value: page.controller ? page.controller.progress : 0
                        indeterminate: page.controllerState === UploadRingLogsController.Connecting
                        Layout.fillWidth: true
                    }
                    TS.MBodyMed {
                        objectName: "serialText"
                        text: "Device serial: <b>" + page.escapeHtml(page.bytesToText(page.controller ? page.controller.serialNumber : null)) + "</b>"
                        textFormat: Text.StyledText
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    TS.ToolSeparator {
                        orientation: Qt.Horizontal
                        Layout.fillWidth: true
                    }
                    TS.GroupBox {
                        title: "Direct TCP log (optional)"
                        Layout.fillWidth: true

                        ColumnLayout {
                            width: parent.width
                            spacing: 8

                            TS.SBodyMed {
                                text: "Logger address (you can optionally log directly to TCP socket)\n"
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                            RowLayout {
                                spacing: 8
                                Layout.fillWidth: true
                                TS.TextField {
                                    id: addressField
                                    objectName: "addressField"
                                    placeholderText: "host:port"
                                    text: page.loggerAddress
                                    enabled: !page.loggerConnected
                                    Layout.fillWidth: true
                                }
                                TS.Button {
                                    objectName: "connectButton"
                                    text: page.loggerConnected ? "Disconnect" : "Connect"
                                    onClicked: page.connectOrDisconnect()
                                }
                            }
                            QQC.CheckBox {
                                objectName: "includeAppLogsCheckBox"
                                text: "Include live app log in netcat log"
                                checked: page.includeAppLogs
                                enabled: !page.loggerConnected
                                onCheckedChanged: page.includeAppLogs = checked
                            }
                            TS.SBodyMed {
                                text: "You can run netcat on your PC, e.g. <p><b>nc -l -p 5555</b></p> and then specify IP address and port of your computer to watch live logging directly in console"
                                textFormat: Text.StyledText
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                    TS.Button {
                        objectName: "clearLogDbButton"
                        text: "Clear log DB"
                        Layout.fillWidth: true
                        onClicked: {
                            if (page.controller)
                                page.controller.clearLogDb()
                        }
                    }
                }
            }
        }

        TS.Page {
            id: devicePage
            objectName: "loggingDevicePage"
            background: Item {}

            DeviceConnectPage {
                id: deviceConnect
                objectName: "loggingDeviceConnectPage"
                anchors.fill: parent
                connectorReference: page.controller ? page.controller.connector : null
                topBarVisible: true
                pageTitleDevicesFound: qsTr("Device uploading")
                selectDeviceString: qsTr("Select device to download logs")
                connectButtonString: qsTr("Connect")
                cancelButtonString: qsTr("Cancel")
                onDeviceItemChosen: function(name) { page.controller.ringLogDeviceChosen(name) }
                onCloseClicked: page.controller.cancelWithReason("Cancelled")
                onBackClicked: page.controller.cancelWithReason("Cancelled")
                onCancelClicked: page.controller.cancelWithReason("Cancelled")
            }
        }
    }
}
