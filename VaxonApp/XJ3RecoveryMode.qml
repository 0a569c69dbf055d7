import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as QQC
import VaxonStyle as Style
import VaxonControls
import brain as Brain

// Brings an XJ3 ring back from recovery mode: the page's own recovery
// controller downloads the bootloader and the firmware of the chosen channels
// and writes both, the bootloader first; the update page shows each step, the
// two writes as the two halves of one progress. Reports only by its signals.
Style.Page {
    id: page
    objectName: "xJ3RecoveryMode"

    // The page's own controller, made with the page; a test may hand in one.
    property QtObject recoveryController: null
    property int deviceType: page.deviceTypeOf(typeof app !== "undefined" ? app : null,
                                               typeof ringPairController !== "undefined" ? ringPairController : null,
                                               typeof ring !== "undefined" ? ring : null)
    readonly property alias stackView: stackView

    signal closePage()
    signal requestSecureElementStage()

    // The paired ring that recovery works on first (the active device where
    // it is one, else another paired ring): a paired stick beside it is not
    // the device in recovery. Then the active device: the pairing choice may
    // be left from an earlier pairing. Then that choice, then the primary
    // device's serial.
    function deviceTypeOf(theApp, pairController, primaryRing) {
        const manager = theApp ? theApp.deviceManager : null
        const active = manager ? manager.activeDevice : null
        const ring = pairedRingOf(manager, active)
        if (ring)
            return ring.xjVersion
        if (active && active.xjVersion !== 0)
            return active.xjVersion
        if (pairController && pairController.selectedXj !== 0)
            return pairController.selectedXj
        const serial = primaryRing && primaryRing.serialNumber ? String(primaryRing.serialNumber).toUpperCase() : ""
        if (serial.startsWith("K"))
            return 4
        return 3
    }

    // A paired device whose type is a ring's (4 is the stick's), the active
    // one first; null without one.
    function pairedRingOf(manager, active) {
        const isPairedRing = device => device && device.isPaired === true
                                       && device.xjVersion !== 0 && device.xjVersion !== 4
        if (isPairedRing(active))
            return active
        const count = manager ? manager.deviceCount : 0
        for (let index = 0; index < count; ++index) {
            const device = manager.deviceAt(index)
            if (isPairedRing(device))
                return device
        }
        return null
    }

    function goBack() {
        if (stackView.busy)
            return
        const current = stackView.currentItem
        if (current && typeof current.goBack === "function")
            current.goBack()
    }

    function startRecovery() {
        if (bluetoothStateManager.bluetoothState !== Brain.BluetoothStateManager.PoweredOn)
            stackView.push(btAccessScreen)
        else
            recoveryController.start()
    }

    Component {
        id: ownController
        Brain.XJ3RecoveryController {}
    }

    Component.onCompleted: {
        if (!recoveryController)
            recoveryController = ownController.createObject(page)
        console.info("Push initial view")
        stackView.push(welcomePage, {}, QQC.StackView.Immediate)
    }

    Connections {
        target: page.recoveryController
        function onRecoveryCompletedReturnToMenu() { page.closePage() }
    }

    QQC.StackView {
        id: stackView
        objectName: "recoveryStack"
        anchors.fill: parent
    }

    Component {
        id: welcomePage
        Style.Page {
            objectName: "recoveryWelcomePage"
            function goBack() { page.closePage() }
            header: CommonToolbar {
                id: welcomeToolbar
                pageTitle: qsTr("Vaxon Ring 3 Recovery Mode")
                leftButton: welcomeToolbar.backButtonComponent
                rightButton: welcomeToolbar.closeButtonComponent
                onBackButtonClicked: page.closePage()
                onCloseButtonClicked: page.closePage()
            }
            footer: Style.ToolBar {
                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8
                    Style.Button {
                        objectName: "letsDoItButton"
                        width: parent.width
                        text: qsTr("Let's do it!")
                        onClicked: {
                            if (EXTERNAL_RELEASE) {
                                stackView.replace(otaForRecoveryScreen, {}, QQC.StackView.PushTransition)
                                page.startRecovery()
                            } else {
                                page.recoveryController.channelsModel.refreshChannels()
                                page.recoveryController.bootloaderChannels.refreshChannels()
                                stackView.replace(firmwareSelectionScreen, {}, QQC.StackView.PushTransition)
                            }
                        }
                    }
                    PrimaryBlackButton {
                        objectName: "cancelButton"
                        width: parent.width
                        text: qsTr("Cancel")
                        onClicked: page.closePage()
                    }
                }
            }
            Flickable {
                id: welcomeFlickable
                objectName: "welcomeFlickable"
                anchors.fill: parent
                anchors.leftMargin: settings.gutterSize
                anchors.rightMargin: settings.gutterSize
                clip: true
                contentWidth: width
                contentHeight: welcomePageColumn.height
                flickableDirection: Flickable.VerticalFlick
                Column {
                    id: welcomePageColumn
                    width: welcomeFlickable.width
                    spacing: 0
                    ColumnLayout {
                        width: parent.width
                        height: Math.max(implicitHeight, welcomeFlickable.height)
                        spacing: 0
                        Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 32 }
                        CentralScalableImage {
                            objectName: "devicePicture"
                            source: page.deviceType === 4 ? Qt.resolvedUrl("resources/app/orvalet-charging.svg")
                                                          : Qt.resolvedUrl("resources/app/connect-charger.png")
                            Layout.preferredWidth: Math.min(welcomePageColumn.width, sourceSize.width)
                            Layout.preferredHeight: sourceSize.width > 0
                                ? sourceSize.height * Layout.preferredWidth / sourceSize.width : 0
                        }
                        Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 32 }
                        NumGrid {
                            Layout.fillWidth: true
                            NumGridCounter { index: 1 }
                            NumGridText {
                                text: qsTr("<font color=\"%1\">Disconnect your device</font> from the charger cable")
                                    .arg(Style.VaxonStyleDefs.neutralWhite)
                            }
                            NumGridCounter { index: 2 }
                            NumGridText { text: qsTr("Enter next screen") }
                            NumGridCounter { index: 3 }
                            NumGridText {
                                text: qsTr("Connect device to charger <font color=\"%1\">when requested</font>. If it doesn't work, try disconnecting and connecting ring to charger again")
                                    .arg(Style.VaxonStyleDefs.neutralWhite)
                            }
                        }
                        Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }
                    }
                }
            }
        }
    }

    Component {
        id: firmwareSelectionScreen
        Style.Page {
            id: firmwareSelectionScreenPage
            objectName: "recoveryChannelPage"
            readonly property QtObject channels: page.recoveryController.channelsModel
            readonly property QtObject bootloaders: page.recoveryController.bootloaderChannels
            property bool uiEnabled: !page.recoveryController.uiRefreshing && !bootloaders.refreshingModel
            readonly property alias errorDrawer: errorDrawer

            function goBack() { stackView.replace(welcomePage, {}, QQC.StackView.PopTransition) }

            // With rows listed one must be chosen; an empty list goes on with
            // the models' own selected channel, as the controller reads it.
            function confirm() {
                if (channels.selectedChannelIndex < 0 && firmwareCombo.count > 0) {
                    nothingSelectedWarn.open()
                    return
                }
                stackView.replace(otaForRecoveryScreen, {}, QQC.StackView.PushTransition)
                page.startRecovery()
            }

            Connections {
                target: firmwareSelectionScreenPage.channels
                function onChannelRefreshFailed(message) {
                    errorDrawer.errorReason = message
                    errorDrawer.open()
                }
            }

            header: CommonToolbar {
                id: selectionToolbar
                pageTitle: qsTr("Vaxon Recovery Mode")
                leftButton: selectionToolbar.backButtonComponent
                rightButton: selectionToolbar.closeButtonComponent
                onBackButtonClicked: firmwareSelectionScreenPage.goBack()
                onCloseButtonClicked: page.closePage()
            }
            footer: Style.ToolBar {
                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8
                    Style.Button {
                        objectName: "confirmButton"
                        width: parent.width
                        text: qsTr("Confirm")
                        enabled: firmwareSelectionScreenPage.uiEnabled
                        onClicked: firmwareSelectionScreenPage.confirm()
                    }
                    Style.Button {
                        objectName: "secureElementOnlyButton"
                        width: parent.width
                        text: qsTr("Update Secure Element Only")
                        onClicked: {
                            page.recoveryController.closeAllNotifications()
                            page.requestSecureElementStage()
                        }
                    }
                    PrimaryBlackButton {
                        objectName: "cancelButton"
                        width: parent.width
                        text: qsTr("Cancel")
                        onClicked: page.closePage()
                    }
                }
            }
            Flickable {
                id: prefsFlickable
                anchors.fill: parent
                anchors.leftMargin: settings.gutterSize
                anchors.rightMargin: settings.gutterSize
                clip: true
                contentWidth: width
                contentHeight: firmwarePrefsColumn.height
                flickableDirection: Flickable.VerticalFlick
                Column {
                    id: firmwarePrefsColumn
                    width: prefsFlickable.width
                    spacing: 8
                    Style.TextBodyMed {
                        width: parent.width
                        topPadding: 32
                        bottomPadding: 32
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: qsTr("Please select update channel:")
                    }
                    Style.RadioButton {
                        objectName: "rankedOnlyRadio"
                        width: parent.width
                        text: qsTr("Display only ranked channels (recommended)")
                        checked: firmwareSelectionScreenPage.channels.onlyRanked
                        enabled: firmwareSelectionScreenPage.uiEnabled
                        onPressed: {
                            firmwareSelectionScreenPage.channels.onlyRanked = true
                            firmwareSelectionScreenPage.bootloaders.onlyRanked = true
                        }
                    }
                    Style.RadioButton {
                        objectName: "allChannelsRadio"
                        width: parent.width
                        text: qsTr("Display all channels")
                        checked: !firmwareSelectionScreenPage.channels.onlyRanked
                        enabled: firmwareSelectionScreenPage.uiEnabled
                        onPressed: {
                            firmwareSelectionScreenPage.channels.onlyRanked = false
                            firmwareSelectionScreenPage.bootloaders.onlyRanked = false
                        }
                    }
                    Style.ComboBox {
                        id: firmwareCombo
                        objectName: "firmwareChannelCombo"
                        width: parent.width
                        model: firmwareSelectionScreenPage.channels
                        textRole: "channelDisplayName"
                        enabled: firmwareSelectionScreenPage.uiEnabled
                        currentIndex: firmwareSelectionScreenPage.channels.selectedChannelIndex
                        onActivated: index => firmwareSelectionScreenPage.channels.selectedChannelIndex = index
                    }
                    WarningFrameWithTrigger {
                        id: nothingSelectedWarn
                        objectName: "nothingSelectedWarn"
                        width: parent.width
                        text: qsTr("Select update channel")
                        shouldWarn: firmwareSelectionScreenPage.channels.selectedChannelIndex < 0 && firmwareCombo.count > 0
                    }
                    Style.CheckBox {
                        objectName: "mfgCheckBox"
                        width: parent.width
                        visible: !EXTERNAL_RELEASE
                        text: qsTr("Download MFG firmware\n(INTERNAL APP ONLY)")
                        checked: page.recoveryController.mfgUpdate
                        enabled: firmwareSelectionScreenPage.uiEnabled
                        onToggled: page.recoveryController.mfgUpdate = checked
                    }
                    Style.SButtonMed {
                        visible: !EXTERNAL_RELEASE
                        text: qsTr("Bootloader channel")
                        color: Style.VaxonStyleDefs.neutralWhiteT85
                    }
                    Style.ComboBox {
                        id: bootloaderComboBox
                        objectName: "bootloaderComboBox"
                        width: parent.width
                        visible: !EXTERNAL_RELEASE
                        model: firmwareSelectionScreenPage.bootloaders
                        textRole: "channelDisplayName"
                        enabled: !firmwareSelectionScreenPage.bootloaders.refreshingModel
                        currentIndex: firmwareSelectionScreenPage.bootloaders.selectedChannelIndex
                        onActivated: index => firmwareSelectionScreenPage.bootloaders.selectedChannelIndex = index
                    }
                }
            }
            BusyIndicator {
                objectName: "refreshBusy"
                anchors.centerIn: parent
                visible: !firmwareSelectionScreenPage.uiEnabled
                running: visible
            }
            Style.Drawer {
                id: errorDrawer
                objectName: "errorDrawer"
                property string errorReason: ""
                y: settings.topSpacing
                width: firmwareSelectionScreenPage.width
                QQC.Overlay.modal: Item {}
                QQC.Overlay.modeless: Item {}
                Column {
                    width: parent.width
                    spacing: 8
                    // The reason comes from a server or the network: shown as text.
                    Style.SBodyMed {
                        objectName: "errorText"
                        width: parent.width
                        wrapMode: Text.WordWrap
                        textFormat: Text.StyledText
                        text: qsTr("Failed to refresh: ") + Style.HtmlWrapper.escapeText(errorDrawer.errorReason)
                    }
                    Style.Button {
                        objectName: "refreshButton"
                        width: Math.min(implicitWidth, parent.width)
                        text: qsTr("Refresh")
                        onClicked: {
                            errorDrawer.close()
                            firmwareSelectionScreenPage.channels.refreshChannels()
                            firmwareSelectionScreenPage.bootloaders.refreshChannels()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: btAccessScreen
        BluetoothAccessScreen {
            onBluetoothAbort: page.closePage()
            onBluetoothGoodToGo: {
                stackView.pop()
                page.recoveryController.start()
            }
        }
    }

    Component {
        id: otaForRecoveryScreen
        OtaPage {
            id: otaPage
            objectName: "otaForRecoveryScreen"
            background: Item {}

            property int localUpdateState: page.recoveryController.updateState
            readonly property int stageBootloader: 1
            readonly property int stageFirmware: 2
            property int currentStage: stageBootloader
            property bool bootloaderTransferSeen: false
            // True from the bootloader stage until the run ends.
            property bool writeRunning: false

            updateVersion: page.recoveryController.flashingVersion
            stateDescription: page.recoveryController.statusString
            userHint: page.recoveryController.userHint
            // A loader's or the network's text: escaped before it becomes rich text.
            generalFailureReason: escapeHtml(page.recoveryController.errorReason)
            lastError: page.recoveryController.errorOfCode(page.recoveryController.errorDetail)
            // From the bootloader write until the run ends, leaving abandons a
            // write in progress: the close button shows and leaving asks first.
            cancelButtonVisible: true
            updateSessionRunning: writeRunning
            updateProgress: Math.floor(totalProgressFraction() * 100 + 0.5)
            state: updaterStateToState(localUpdateState)

            function goBack() {}

            // The page asks first while the write runs, then emits these.
            onCancelUpdateClicked: page.closePage()
            onSkipUpdateClicked: page.closePage()
            onSupportClicked: page.closePage()
            onStartUpdateClicked: {
                resetProgressTracking()
                page.startRecovery()
            }

            function resetProgressTracking() {
                currentStage = stageBootloader
                bootloaderTransferSeen = false
            }

            function stageProgressFraction() {
                return Math.max(0, Math.min(1, page.recoveryController.progress))
            }

            function totalProgressFraction() {
                if (localUpdateState === Brain.XJ3RecoveryController.Success)
                    return 1
                if (currentStage === stageFirmware)
                    return 0.5 + 0.5 * stageProgressFraction()
                return 0.5 * stageProgressFraction()
            }

            function inFirmwareHandoff() {
                return bootloaderTransferSeen && currentStage === stageFirmware
            }

            function updateStageTracking() {
                switch (localUpdateState) {
                case Brain.XJ3RecoveryController.BootloaderUpdateInProgress:
                    currentStage = stageBootloader
                    writeRunning = true
                    break
                case Brain.XJ3RecoveryController.Uploading:
                case Brain.XJ3RecoveryController.Confirming:
                    if (currentStage === stageBootloader)
                        bootloaderTransferSeen = true
                    break
                case Brain.XJ3RecoveryController.WaitingForRing:
                case Brain.XJ3RecoveryController.Connecting:
                    if (bootloaderTransferSeen)
                        currentStage = stageFirmware
                    break
                case Brain.XJ3RecoveryController.Success:
                    if (bootloaderTransferSeen)
                        currentStage = stageFirmware
                    writeRunning = false
                    break
                default:
                    writeRunning = false
                    break
                }
            }

            function updaterStateToState(updaterState) {
                console.info("Updater state changed to " + updaterState)
                switch (updaterState) {
                case Brain.XJ3RecoveryController.Nothing: return "SearchingForRing"
                case Brain.XJ3RecoveryController.DownloadingFirmware: return "DownloadingFirmware"
                case Brain.XJ3RecoveryController.DownloadFailed: return "GeneralFailure"
                case Brain.XJ3RecoveryController.WaitingForRing:
                    return inFirmwareHandoff() ? "UpdateInProgress" : "SearchingForRing"
                case Brain.XJ3RecoveryController.Connecting:
                    return inFirmwareHandoff() ? "UpdateInProgress" : "ConnectingToRing"
                case Brain.XJ3RecoveryController.Uploading: return "UpdateInProgress"
                case Brain.XJ3RecoveryController.Confirming: return "ConfirmingUpdate"
                case Brain.XJ3RecoveryController.Success: return "UpdateSuccess"
                case Brain.XJ3RecoveryController.Failure: return "UpdateFailed"
                case Brain.XJ3RecoveryController.BootloaderUpdateInProgress: return "BootloaderUpdateInProgress"
                }
                return "SearchingForRing"
            }

            onLocalUpdateStateChanged: updateStageTracking()
            Component.onCompleted: {
                resetProgressTracking()
                updateStageTracking()
            }
        }
    }
}
