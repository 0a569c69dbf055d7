import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as QQC
import VaxonStyle as Style
import VaxonControls
import VaxonTutorials
import brain

// The home page's "Device" tab: the active device's picture, name, battery and
// connection, the update banner, quick tips, details and the settings rows.
// It changes no core state: every choice leaves as a signal. It pushes the
// how-to-start tutorial and the LED quiz itself, opens the copy popup over a
// details row and the unpair sheet. Values that come from the device (serial
// number, versions, log id) are shown as plain text.
ColumnLayout {
    id: tab
    objectName: "homePageRingTab"

    spacing: 0

    readonly property bool hasMultipleDevices: app.hasMultipleDevices
    readonly property bool canAddDevice: app.canAddDevice
    readonly property bool supportsSecondDeviceAdd: !(settings.isAndroid && app.androidVersion < 34)
    property var pairedDevicesModel: null
    readonly property var activeRing: app.deviceManager && app.deviceManager.activeDevice
                                      ? app.deviceManager.activeDevice : ring
    // Read through a method: follows a change of the active device, not a
    // change of hand or finger while the tab exists.
    readonly property string savedFingerprints: activeRing ? activeRing.scanFingerName() : ""
    readonly property bool hasSavedFingerprints: fingerprintsChosen(savedFingerprints)
    readonly property int fwUpdateState: bundleUpdateController.bgFotaManager
                                         ? bundleUpdateController.bgFotaManager.state : 0
    readonly property string lastSyncText: qsTr("Last sync: %1").arg(activeRing ? activeRing.battery.lastSync : "")
    readonly property int deviceType: deviceTypeOf(activeRing)
    readonly property string batteryState: activeRing ? activeRing.battery.currentState : "INVALID"
    readonly property bool updateBannerShown: fwUpdateState === BackgroundFotaManager.UpdateAvailable
        && !!activeRing && bundleUpdateController.bgFotaManager.updateTargetSerial === activeRing.serialNumber

    // The battery row's status; a state name outside the four known ones
    // keeps the last text and icon.
    property string batteryStatusText: qsTr("Disconnected")
    property string batteryStatusIcon: "resources/app/plug_slash.png"
    readonly property bool levelPillShown: batteryState === "CHARGING" || batteryState === "CONNECTED"

    signal bundleUpdateClicked()
    signal notificatioSettingsClicked()
    signal languageSettingsClicked()
    signal passkeyManagementClicked()
    signal unpairRingClicked()
    signal unpairDeviceClicked(int deviceIndex, string serialNumber)
    signal factoryResetClicked()
    signal factoryResetDeviceClicked(int deviceIndex, string serialNumber)
    signal checkBatteryLevelTutorialClicked()
    signal addSecondDeviceClicked()
    signal switchDeviceClicked(int deviceIndex)

    // 4 is the stick, everything else the ring.
    function deviceTypeOf(device) {
        if (!device)
            return 3
        if (device.xjVersion > 0)
            return device.xjVersion
        const serial = device.serialNumber || ""
        if (serial.length > 0) {
            const first = serial.charAt(0).toUpperCase()
            if (first === "K")
                return 4
            if (first === "R")
                return 3
        }
        return 3
    }

    // False when neither hand nor finger is chosen ("Unselected Unselected").
    function fingerprintsChosen(names) {
        const trimmed = names.trim()
        if (trimmed.length === 0)
            return false
        const unselected = qsTr("Unselected").toLowerCase()
        return trimmed.toLowerCase() !== unselected + " " + unselected
    }

    function firmwareVersionText() {
        if (!activeRing)
            return ""
        return activeRing.firmwareVersion !== "" ? activeRing.firmwareVersion : String(activeRing.firmwareRevision)
    }

    function fidoVersionText() {
        if (!activeRing)
            return ""
        const version = activeRing.fidoVersion
        return version !== "" && version !== activeRing.fidoRevision ? version : activeRing.fidoRevision
    }

    function applyBatteryState(state) {
        switch (state) {
        case "INVALID":
        case "DISCONNECTED":
            batteryStatusText = qsTr("Disconnected")
            batteryStatusIcon = "resources/app/plug_slash.png"
            break
        case "CHARGING":
            batteryStatusText = qsTr("Charging")
            batteryStatusIcon = "resources/app/charging.png"
            break
        case "CONNECTED":
            batteryStatusText = qsTr("Connected")
            batteryStatusIcon = "resources/app/antenna-signal.png"
            break
        }
    }
    onBatteryStateChanged: applyBatteryState(batteryState)

    function openCopyPopup(parent, event, text) {
        const popup = copyPopupComponent.createObject(parent, { "copySource": text })
        popup.openWithEvent(event)
        return popup
    }

    function openQuickTip(position) {
        if (position === 0)
            applicationStackView.push(registrationTutorial)
        else if (position === 1)
            applicationStackView.push(ledQuizPage, {}, QQC.StackView.PushTransition)
    }

    Component.onCompleted: {
        applyBatteryState(batteryState)
        for (const row of [savedFingerprintsRow, serialNumberRow, firmwareVersionRow, fidoVersionRow,
                           bootloaderVersionRow, hardwareRevisionRow, logIdRow])
            row.copyRequested.connect(openCopyPopup)
        console.info("Add second device button - canAddDevice:", canAddDevice, "app.isPaired:", app.isPaired,
                     "androidVersion:", app.androidVersion, "supportsSecondDeviceAdd:", supportsSecondDeviceAdd,
                     "visible:", addSecondDeviceRow.visible)
    }

    Component { id: copyPopupComponent; CopyPopup { objectName: "copyPopup" } }

    Component {
        id: registrationTutorial
        RegistrationTutorial {
            onFinished: applicationStackView.pop(QQC.StackView.PushTransition)
            onGoToSupport: applicationStackView.pop(QQC.StackView.PushTransition)
            onLoginTutorial: replaceApplicationTopPush(loginTutorialPage)
        }
    }
    Component {
        id: loginTutorialPage
        LoginTutorial {
            onFinished: applicationStackView.pop(QQC.StackView.PushTransition)
            onGoToSupport: applicationStackView.pop(QQC.StackView.PushTransition)
        }
    }

    UnpairRingPopup {
        id: unpairPopup
        objectName: "tabUnpairPopup"
        hasMultipleDevices: false
        pairedDevicesModel: null
        onUnpairClicked: tab.unpairRingClicked()
        onUnpairDeviceClicked: (deviceIndex, serialNumber) => tab.unpairDeviceClicked(deviceIndex, serialNumber)
    }

    // ---- top: logo, banner, picture ----

    Item { Layout.preferredHeight: 16 }

    Image {
        objectName: "smallLogo"
        source: "resources/app/vaxon_logo_small.png"
        Layout.alignment: Qt.AlignHCenter
    }

    Style.Pane {
        objectName: "updateBanner"
        visible: tab.updateBannerShown
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        leftPadding: 16
        rightPadding: 16
        topPadding: 24
        bottomPadding: 24
        borderColor: "#d9d9d9"
        interiorColor: "#d9d9d9"
        borderOpacity: 0.20
        interiorOpacity: 0.15

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            Style.SButtonMed {
                text: qsTr("Device update available")
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Style.SButtonMed {
                text: qsTr("For the best experience, please update the firmware on your Vaxon device.")
                wrapMode: Text.WordWrap
                color: Style.VaxonStyleDefs.neutralWhiteT85
                Layout.fillWidth: true
            }
            PrimaryColorButton {
                objectName: "bannerUpdateButton"
                text: qsTr("Check for updates")
                Layout.fillWidth: true
                Layout.preferredHeight: 58
                Layout.topMargin: 24
                textColor: Style.VaxonStyleDefs.neutralWhite
                font.letterSpacing: 0.1
                primaryButtonReleasedOpacity: 0.10
                onClicked: tab.bundleUpdateClicked()
            }
        }
    }

    CentralScalableImage {
        objectName: "devicePicture"
        source: tab.deviceType === 4 ? "resources/app/QLN-Home-Logo.png" : "resources/app/XJ3-Home-Logo.png"
        Layout.maximumWidth: 236
        Layout.maximumHeight: 236
        Layout.preferredHeight: 236
        Layout.bottomMargin: 8
    }

    // ---- name and battery ----

    ColumnLayout {
        spacing: 32
        Layout.fillWidth: true
        Layout.topMargin: 12

        Style.Header1 {
            objectName: "deviceName"
            text: tab.deviceType === 4 ? qsTr("Vaxon Orvalet") : qsTr("Vaxon Ring")
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            Layout.fillWidth: true
        }

        Item {
            id: batteryRow
            objectName: "batteryRow"
            readonly property real pillsWidth: (tab.levelPillShown ? levelPill.implicitWidth : 0)
                                               + connectionPill.implicitWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(tab.width, pillsWidth + 32)
            Layout.preferredHeight: Math.max(levelPill.implicitHeight, connectionPill.implicitHeight)

            Style.Pane {
                id: levelPill
                objectName: "levelPill"
                visible: tab.levelPillShown
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                borderRadius: 24
                leftPadding: 16
                rightPadding: 16
                topPadding: 8
                bottomPadding: 8
                Row {
                    spacing: 8
                    BatteryControl {
                        objectName: "batteryControl"
                        anchors.verticalCenter: parent.verticalCenter
                        chargePercent: tab.activeRing ? tab.activeRing.battery.level : 0
                    }
                    Style.ButtonSemiLabel {
                        objectName: "levelLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.StyledText
                        text: "<b>" + (tab.activeRing ? tab.activeRing.battery.level : 0) + "%</b>"
                    }
                }
            }

            Style.Pane {
                id: connectionPill
                objectName: "connectionPill"
                anchors.verticalCenter: parent.verticalCenter
                x: tab.levelPillShown ? batteryRow.width - width : (batteryRow.width - width) / 2
                borderRadius: 24
                leftPadding: 16
                rightPadding: 16
                topPadding: 8
                bottomPadding: 8
                Row {
                    spacing: 8
                    Image {
                        objectName: "statusIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        source: tab.batteryStatusIcon
                    }
                    Style.ButtonSemiLabel {
                        objectName: "statusText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.batteryStatusText
                        color: Style.VaxonStyleDefs.neutralWhite
                        font.weight: 600
                        font.pixelSize: 16
                        font.letterSpacing: 0.5
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    // ---- chips, version, sync, tips, details, settings ----

    ColumnLayout {
        spacing: 24
        Layout.fillWidth: true
        Layout.topMargin: 12

        Item {
            objectName: "deviceChips"
            visible: tab.hasMultipleDevices
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 56 : 0

            Row {
                anchors.centerIn: parent
                spacing: 8
                Repeater {
                    id: chipRepeater
                    objectName: "chipRepeater"
                    model: tab.pairedDevicesModel
                    delegate: Rectangle {
                        id: chip
                        objectName: "deviceChip" + index
                        required property int index
                        required property int xjVersion
                        required property string batteryState
                        required property bool isActive
                        height: 40
                        radius: 20
                        width: chipContent.implicitWidth + 24
                        color: isActive ? Qt.alpha(Style.VaxonStyleDefs.primary100, 0.15)
                                        : Qt.alpha(Style.VaxonStyleDefs.neutralWhite, 0.05)
                        border.width: isActive ? 2 : 1
                        border.color: isActive ? Style.VaxonStyleDefs.primary100
                                               : Qt.alpha(Style.VaxonStyleDefs.neutralWhite, 0.2)
                        Row {
                            id: chipContent
                            anchors.centerIn: parent
                            spacing: 6
                            Rectangle {
                                objectName: "chipDot"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                radius: 4
                                color: chip.batteryState === "CONNECTED" || chip.batteryState === "CHARGING"
                                       ? "#4ADE80" : "#9CA3AF"
                            }
                            Style.XSButtonSemi {
                                objectName: "chipLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.xjVersion === 4 ? qsTr("Orvalet") : qsTr("Ring")
                                color: chip.isActive ? Style.VaxonStyleDefs.neutralWhite
                                                     : Style.VaxonStyleDefs.neutralWhiteT85
                            }
                        }
                        MouseArea {
                            objectName: "chipArea"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            hoverEnabled: settings.isDesktopApp
                            onClicked: {
                                if (!chip.isActive)
                                    tab.switchDeviceClicked(chip.index)
                            }
                        }
                    }
                }
            }
        }

        Style.MBodyMed {
            objectName: "appVersion"
            text: settings.version
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        Style.MButtonMed {
            objectName: "syncLine"
            text: tab.batteryState === "INVALID"
                  ? qsTr("Connect your device to a charge cable or tap the fingerprint sensor once to view battery levels in the app.")
                  : tab.lastSyncText
            textFormat: Text.PlainText
            color: Style.VaxonStyleDefs.neutralWhiteT85
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        Row {
            spacing: 8
            Layout.alignment: Qt.AlignHCenter
            Style.SButtonSemi {
                id: learnMore
                objectName: "learnMore"
                text: qsTr("<b>Learn more</b>")
                textFormat: Text.StyledText
                color: learnMoreArea.containsMouse || learnMoreArea.pressed ? Style.VaxonStyleDefs.linkColor
                                                                           : Style.VaxonStyleDefs.neutralWhite
                MouseArea {
                    id: learnMoreArea
                    objectName: "learnMoreArea"
                    anchors.fill: parent
                    hoverEnabled: settings.isDesktopApp
                    onClicked: tab.checkBatteryLevelTutorialClicked()
                }
            }
            Image {
                objectName: "learnMoreArrow"
                anchors.verticalCenter: learnMore.verticalCenter
                source: "resources/app/gt.png"
            }
        }

        ColumnLayout {
            spacing: 16
            Layout.fillWidth: true
            Layout.topMargin: 48
            Layout.bottomMargin: 32

            Style.SButtonSemi {
                text: qsTr("Quick tips")
                color: Style.VaxonStyleDefs.neutralWhiteT85
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ListView {
                id: quickTips
                objectName: "quickTips"
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Layout.fillWidth: true
                Layout.preferredHeight: 164
                model: ListModel {
                    id: quickTipsModel
                    Component.onCompleted: {
                        append({ "name": qsTr("How do I start using my device?"),
                                 "contentIcon": "resources/app/tutorial_frame_2.png" })
                        append({ "name": qsTr("What do my device LEDs mean?"),
                                 "contentIcon": "resources/app/tutorial_frame_1.png" })
                    }
                }
                delegate: QuickTipsDelegate {
                    required property int index
                    required property string name
                    required property string contentIcon
                    objectName: "quickTip" + index
                    itemName: name
                    itemContentIcon: Qt.resolvedUrl(contentIcon)
                    font.pixelSize: 18
                    font.weight: 600
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: "#8247E2" }
                        GradientStop { position: 1.0; color: "#9E47E2" }
                    }
                    onClicked: tab.openQuickTip(index)
                }
            }
        }

        ColumnLayout {
            spacing: 16
            Layout.fillWidth: true
            Layout.bottomMargin: 32

            Style.SButtonSemi {
                text: qsTr("Details")
                color: Style.VaxonStyleDefs.neutralWhiteT85
                elide: Text.ElideRight
                Layout.fillWidth: true
            }

            Style.Pane {
                objectName: "detailsPane"
                Layout.fillWidth: true
                leftPadding: 16
                rightPadding: 16
                topPadding: 24
                bottomPadding: 24

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 16

                    DetailsRow {
                        id: savedFingerprintsRow
                        objectName: "savedFingerprintsRow"
                        visible: tab.hasSavedFingerprints
                        itemKey: qsTr("Saved fingerprints")
                        valueRule: () => tab.savedFingerprints
                    }
                    DetailsLine { visible: tab.hasSavedFingerprints }
                    DetailsRow {
                        id: serialNumberRow
                        objectName: "serialNumberRow"
                        itemKey: qsTr("Serial number")
                        valueRule: () => tab.activeRing ? tab.activeRing.serialNumber : ""
                    }
                    DetailsLine {}
                    DetailsRow {
                        id: firmwareVersionRow
                        objectName: "firmwareVersionRow"
                        itemKey: qsTr("Firmware version")
                        valueRule: () => tab.firmwareVersionText()
                    }
                    DetailsLine {}
                    DetailsRow {
                        id: fidoVersionRow
                        objectName: "fidoVersionRow"
                        itemKey: qsTr("FIDO Applet version")
                        valueRule: () => tab.fidoVersionText()
                    }
                    DetailsLine {}
                    DetailsRow {
                        id: bootloaderVersionRow
                        objectName: "bootloaderVersionRow"
                        itemKey: qsTr("Bootloader version")
                        valueRule: () => tab.activeRing ? tab.activeRing.bootloaderVersion : ""
                    }
                    DetailsLine {}
                    DetailsRow {
                        id: hardwareRevisionRow
                        objectName: "hardwareRevisionRow"
                        itemKey: qsTr("Hardware revision")
                        valueRule: () => tab.activeRing ? tab.activeRing.hardwareRevision : ""
                    }
                    DetailsLine { visible: !EXTERNAL_RELEASE }
                    DetailsRow {
                        id: logIdRow
                        objectName: "logIdRow"
                        visible: !EXTERNAL_RELEASE
                        itemKey: "Log ID (INT)"
                        valueRule: () => app.uniqueId
                    }
                    PrimaryColorButton {
                        objectName: "detailsUpdateButton"
                        text: qsTr("Check for updates")
                        Layout.fillWidth: true
                        Layout.topMargin: 16
                        font.letterSpacing: 0.1
                        onClicked: tab.bundleUpdateClicked()
                    }
                }
            }

            ColumnLayout {
                spacing: 16
                Layout.fillWidth: true
                Layout.bottomMargin: 32

                Style.ButtonSemiLabel {
                    text: qsTr("Settings")
                    color: Style.VaxonStyleDefs.neutralWhiteT85
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }

                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true

                    SettingsButton {
                        objectName: "notificationsRow"
                        text: qsTr("Notifications")
                        icon.source: Qt.resolvedUrl("resources/app/Icon_Notification.png")
                        Layout.fillWidth: true
                        onClicked: tab.notificatioSettingsClicked()
                    }
                    SettingsButton {
                        objectName: "languageRow"
                        text: qsTr("Language")
                        icon.source: Qt.resolvedUrl("resources/app/Icon_Language.png")
                        Layout.fillWidth: true
                        onClicked: tab.languageSettingsClicked()
                    }
                    SettingsButton {
                        objectName: "passkeyRow"
                        visible: settings.isWindows || settings.isAndroid || settings.isIOS || settings.isMacOS
                        text: qsTr("Passkey Management")
                        icon.source: Qt.resolvedUrl("resources/app/Icon_Notification.png")
                        Layout.fillWidth: true
                        onClicked: tab.passkeyManagementClicked()
                    }
                    SettingsButton {
                        objectName: "unpairRow"
                        text: qsTr("Unpair the device")
                        icon.source: Qt.resolvedUrl("resources/app/Icon_Unpair_Ring.png")
                        Layout.fillWidth: true
                        onClicked: unpairPopup.open()
                    }
                    SettingsButton {
                        objectName: "factoryResetRow"
                        text: qsTr("Factory reset")
                        icon.source: Qt.resolvedUrl("resources/app/Icon_Factory_Reset.png")
                        Layout.fillWidth: true
                        onClicked: tab.factoryResetClicked()
                    }
                    SettingsButton {
                        id: addSecondDeviceRow
                        objectName: "addSecondDeviceRow"
                        visible: tab.canAddDevice && app.isPaired && tab.supportsSecondDeviceAdd
                        text: qsTr("Add second device")
                        icon.source: Qt.resolvedUrl("resources/app/Icon_Notification.png")
                        Layout.fillWidth: true
                        onClicked: tab.addSecondDeviceClicked()
                    }
                }
            }
        }
    }

    // A details row whose value is computed by its rule, again at the click
    // that opens the copy popup. Device values are plain text.
    component DetailsRow: PropertyListRow {
        id: detailsRow
        property var valueRule: () => ""
        signal copyRequested(Item row, var mouse, string value)
        itemValue: valueRule()
        Layout.fillWidth: true
        onTextClicked: mouse => copyRequested(detailsRow, mouse, valueRule())
    }

    component DetailsLine: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Style.VaxonStyleDefs.neutralWhiteT20
    }
}
