import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// The versions installed on the active device: firmware, bootloader, FIDO and
// PIV applets, where they came from and the last read's status. Device texts
// are shown as plain text.
TS.Page {
    id: page
    objectName: "bundleUpdatePage"

    property QtObject deviceInfoModel: null
    property string pageTitle: ""
    property string button1Text: ""
    property bool button1Visible: false
    property bool button1Enabled: true
    property string button2Text: ""
    property bool button2Visible: false
    property bool cancelButtonVisible: true

    readonly property bool loading: deviceInfoModel !== null && deviceInfoModel.loading === true
    readonly property bool hasSnapshot: deviceInfoModel !== null && deviceInfoModel.hasSnapshot === true

    signal startBundleUpdateClicked()
    signal cancelBundleUpdateClicked()
    signal button1Clicked()
    signal button2Clicked()

    function goBack() { cancelBundleUpdateClicked() }

    function deviceInfoValue(value) {
        return value && String(value).length > 0 ? String(value) : qsTr("Unavailable")
    }

    onButton1Clicked: {
        if (state === "GetDeviceInfo")
            startBundleUpdateClicked()
    }
    onButton2Clicked: {
        if (state === "GetDeviceInfo")
            cancelBundleUpdateClicked()
    }

    header: TC.CommonToolbar {
        objectName: "toolbar"
        pageTitle: page.pageTitle
        pageTitleAlignment: Text.AlignHCenter
        leftButton: backButtonComponent
        rightButton: page.cancelButtonVisible ? closeButtonComponent : null
        onBackButtonClicked: page.cancelBundleUpdateClicked()
        onCloseButtonClicked: page.cancelBundleUpdateClicked()
    }

    footer: TS.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            TS.Button {
                id: button1
                objectName: "button1"
                Layout.fillWidth: true
                visible: page.button1Visible
                enabled: page.button1Enabled
                text: page.button1Text
                onClicked: page.button1Clicked()
            }
            TC.PrimaryBlackButton {
                id: button2
                objectName: "button2"
                Layout.fillWidth: true
                visible: page.button2Visible
                text: page.button2Text
                onClicked: page.button2Clicked()
            }
        }
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        Loader {
            id: mainColumn
            objectName: "mainColumn"
            anchors.fill: parent
        }
    }

    component VersionRow: TS.Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        color: TS.VaxonStyleDefs.neutralWhite
    }

    Component {
        id: getDeviceInfo
        Flickable {
            id: getDeviceInfoFlickable
            objectName: "getDeviceInfoFlickable"
            clip: true
            contentWidth: width
            contentHeight: getDeviceInfoWrapColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: getDeviceInfoWrapColumn
                width: getDeviceInfoFlickable.width
                ColumnLayout {
                    id: getDeviceInfoColumn
                    Layout.fillWidth: true
                    spacing: 16
                    TC.BusyIndicator {
                        objectName: "busyIndicator"
                        Layout.alignment: Qt.AlignHCenter
                        visible: page.loading
                        running: visible
                    }
                    TS.Label {
                        objectName: "tapHint"
                        Layout.fillWidth: true
                        visible: page.deviceInfoModel === null || (!page.loading && !page.hasSnapshot)
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        color: TS.VaxonStyleDefs.neutralWhite
                        text: page.deviceInfoModel !== null
                              ? qsTr("Tap Refresh Device Info to read the installed bundle versions from the active ring.")
                              : qsTr("Device info unavailable.")
                    }
                    // A failed read with no version to show still says why.
                    TS.Label {
                        objectName: "failedReadStatus"
                        Layout.fillWidth: true
                        visible: page.deviceInfoModel !== null && !page.loading && !page.hasSnapshot
                                 && text !== ""
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        color: TS.VaxonStyleDefs.neutralWhiteT85
                        text: page.deviceInfoModel ? (page.deviceInfoModel.statusText || "") : ""
                    }
                    ColumnLayout {
                        objectName: "versionList"
                        Layout.fillWidth: true
                        spacing: 8
                        visible: page.deviceInfoModel !== null && !page.loading && page.hasSnapshot
                        VersionRow {
                            objectName: "sourceRow"
                            text: qsTr("Source: %1").arg(page.deviceInfoModel ? page.deviceInfoModel.sourceLabel : "")
                        }
                        VersionRow {
                            objectName: "statusRow"
                            visible: text !== ""
                            wrapMode: Text.WordWrap
                            color: TS.VaxonStyleDefs.neutralWhiteT85
                            text: page.deviceInfoModel ? (page.deviceInfoModel.statusText || "") : ""
                        }
                        VersionRow {
                            objectName: "firmwareRow"
                            text: qsTr("Firmware: %1").arg(page.deviceInfoValue(page.deviceInfoModel ? page.deviceInfoModel.firmwareVersion : ""))
                        }
                        VersionRow {
                            objectName: "bootloaderRow"
                            text: qsTr("Bootloader: %1").arg(page.deviceInfoValue(page.deviceInfoModel ? page.deviceInfoModel.bootloaderVersion : ""))
                        }
                        VersionRow {
                            objectName: "fidoRow"
                            text: qsTr("FIDO: %1").arg(page.deviceInfoValue(page.deviceInfoModel ? page.deviceInfoModel.fidoAppletVersion : ""))
                        }
                        VersionRow {
                            objectName: "pivRow"
                            text: qsTr("PIV: %1").arg(page.deviceInfoValue(page.deviceInfoModel ? page.deviceInfoModel.pivAppletVersion : ""))
                        }
                    }
                }
            }
        }
    }

    state: "GetDeviceInfo"
    states: [
        State {
            name: "GetDeviceInfo"
            PropertyChanges {
                target: page
                pageTitle: qsTr("Device Info")
                button1Visible: true
                button1Enabled: page.deviceInfoModel === null || !page.loading
                button1Text: page.hasSnapshot ? qsTr("Refresh Device Info") : qsTr("Get Device Info")
                button2Visible: true
                button2Text: qsTr("Cancel")
            }
            PropertyChanges { target: mainColumn; sourceComponent: getDeviceInfo }
        }
    ]
}
