import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as Style
import brain

// The staged update of the active device: bootloader, then firmware, then the
// secure element, each only when pending. The flow plans the stages once per
// run, counts the total progress over them, moves from the bootloader to the
// firmware stage when the controller reports the bootloader done, and hands
// over to the secure-element stage on the same update page. All work is the
// root-context controller's; the flow maps its states onto the page.
Style.Page {
    id: flow
    objectName: "otaFlow"

    // The stages chosen on the preferences page, copied when the user starts there.
    property bool requestedBootloaderStage: false
    property bool requestedFirmwareStage: false
    property bool requestedSecureElementStage: false

    readonly property alias stackView: stackView

    signal closeFlow()
    signal supportClicked()
    // Declared for the main window; the flow never emits it.
    signal requestSecureElementStage()

    function captureRequestedStages() {
        requestedBootloaderStage = bundleUpdateController.bootloaderUpdateSelected
        requestedFirmwareStage = bundleUpdateController.firmwareUpdateSelected
        requestedSecureElementStage = bundleUpdateController.secureElementUpdateSelected
    }

    function resetRequestedStages() {
        requestedBootloaderStage = false
        requestedFirmwareStage = false
        requestedSecureElementStage = false
    }

    function goBack() {
        console.info("OtaFlow: Back clicked")
        if (!stackView.busy && stackView.currentItem && typeof stackView.currentItem.goBack === "function")
            stackView.currentItem.goBack()
    }

    // The style module's stack: its pages slide in 200 ms.
    Style.StackView {
        id: stackView
        objectName: "otaFlowStack"
        anchors.fill: parent
        initialItem: EXTERNAL_RELEASE ? mainOta : preferencesPage
    }

    Component {
        id: preferencesPage
        OtaPreferences {
            background: Item {}
            onClickedBack: flow.closeFlow()
            onClickedStart: {
                flow.captureRequestedStages()
                stackView.replace(mainOta, {}, QQC.StackView.PushTransition)
            }
        }
    }

    Component {
        id: mainOta
        OtaPage {
            id: mainOtaPage
            objectName: "mainOtaPage"
            background: Item {}

            readonly property int stageNone: 0
            readonly property int stageBootloader: 1
            readonly property int stageFirmware: 2
            readonly property int stageSecureElement: 3
            readonly property int resultNone: 0
            readonly property int resultUpdated: 1
            readonly property int resultNoUpdate: 2

            property int currentStage: stageNone
            property int primaryStageResult: resultNone
            property bool primaryStageTransitionPending: false
            property bool secureElementStageStarted: false
            property bool secureElementResetWarningAcknowledged: false
            property bool plannedBootloaderStage: false
            property bool plannedFirmwareStage: false
            property bool plannedSecureElementStage: false

            readonly property var controller: bundleUpdateController
            readonly property int activeFlowState: secureElementStageActive ? controller.secureElementFlowState
                                                                            : controller.flowState
            readonly property real totalProgressFraction: totalProgress()

            lastError: controller.lastError
            updateVersion: versionText()
            updateProgress: Math.floor(totalProgressFraction * 100 + 0.5)
            stateDescription: stageTitle(currentStage)
            userHint: secureElementStageActive ? "" : (controller.updaterHint || "")
            progressLineText: progressLine(currentStage, activeFlowState)
            // The device is being worked on: leaving now stops the update half way.
            updateSessionRunning: activeFlowState === BundleUpdateController.ConnectingToRing
                                  || activeFlowState === BundleUpdateController.UpdateInProgress
                                  || activeFlowState === BundleUpdateController.ConfirmingUpdate
                                  || activeFlowState === BundleUpdateController.BootloaderUpdateInProgress

            function goBack() {
                console.info("Back clicked")
                // Back is no way out of the page, except that during a running
                // update it asks whether to leave, as close and skip do.
                if (updateSessionRunning)
                    confirmLeave(goBackClose)
            }
            function goBackClose() {
                console.info("Back button clicked")
                flow.closeFlow()
            }

            function secureElementTest() {
                return controller.secureElementUpdatePending
                        || (!controller.bundleUpdateSelected && flow.requestedSecureElementStage)
            }
            function planRun() {
                const bundle = controller.bundleUpdateSelected
                plannedBootloaderStage = controller.bootloaderUpdatePending || (!bundle && flow.requestedBootloaderStage)
                plannedFirmwareStage = controller.firmwareUpdatePending || (!bundle && flow.requestedFirmwareStage)
                plannedSecureElementStage = secureElementTest()
            }
            function clearPlan() {
                plannedBootloaderStage = false
                plannedFirmwareStage = false
                plannedSecureElementStage = false
            }

            function totalProgress() {
                if (currentStage === stageNone)
                    return 0
                const total = Math.max(1, (plannedBootloaderStage ? 1 : 0) + (plannedFirmwareStage ? 1 : 0)
                                          + (plannedSecureElementStage ? 1 : 0))
                let completed = 0
                if (currentStage === stageFirmware)
                    completed = plannedBootloaderStage ? 1 : 0
                else if (currentStage === stageSecureElement)
                    completed = (plannedBootloaderStage ? 1 : 0) + (plannedFirmwareStage ? 1 : 0)
                let current = 0
                const state = activeFlowState
                if (state === BundleUpdateController.UpdateInProgress
                        || state === BundleUpdateController.BootloaderUpdateInProgress
                        || state === BundleUpdateController.ConfirmingUpdate) {
                    if (currentStage === stageSecureElement)
                        current = controller.secureElementProgress
                    else
                        current = controller.updaterComponent ? controller.updaterComponent.updateProgress : 0
                    current = Math.min(1, Math.max(0, current || 0))
                } else if (state === BundleUpdateController.UpdateSuccess) {
                    current = 1
                }
                return Math.min(1, Math.max(0, (completed + current) / total))
            }

            function stageTitle(stage) {
                switch (stage) {
                case stageBootloader: return qsTr("Updating Bootloader")
                case stageFirmware: return qsTr("Updating Firmware")
                case stageSecureElement: return qsTr("Updating Secure Element")
                }
                return ""
            }

            function progressLine(stage, state) {
                if (stage === stageNone)
                    return ""
                const row = state === BundleUpdateController.CheckingForUpdate || state === BundleUpdateController.DownloadingImage ? 0
                          : state === BundleUpdateController.SearchingForRing || state === BundleUpdateController.ConnectingToRing ? 1
                          : state === BundleUpdateController.UpdateInProgress || state === BundleUpdateController.BootloaderUpdateInProgress ? 2
                          : state === BundleUpdateController.ConfirmingUpdate ? 3 : -1
                if (row < 0)
                    return ""
                const lines = {
                    1: [qsTr("Preparing bootloader update..."), qsTr("Connecting for bootloader update..."),
                        qsTr("Updating bootloader..."), qsTr("Finishing bootloader update...")],
                    2: [qsTr("Preparing firmware update..."), qsTr("Connecting for firmware update..."),
                        qsTr("Updating firmware..."), qsTr("Finishing firmware update...")],
                    3: [qsTr("Preparing Secure Element update..."), qsTr("Connecting for Secure Element update..."),
                        qsTr("Updating Secure Element..."), qsTr("Finishing Secure Element update...")]
                }
                return lines[stage][row]
            }

            function versionText() {
                const primaryVersion = controller.updateVersion || ""
                const target = controller.secureElementTargetVersion || ""
                if (state === "UpdateSuccess") {
                    const items = []
                    if (primaryStageResult === resultUpdated && primaryVersion !== "")
                        items.push(primaryVersion)
                    if (plannedSecureElementStage && secureElementStageStarted
                            && controller.secureElementFlowState === BundleUpdateController.UpdateSuccess && target !== "")
                        items.push(qsTr("Secure Element %1").arg(target))
                    if (items.length > 0)
                        return items.join(" + ")
                }
                if (!secureElementStageActive)
                    return primaryVersion
                if (primaryStageResult === resultUpdated
                        && controller.secureElementFlowState === BundleUpdateController.NoUpdateAvailable)
                    return primaryVersion
                return target !== "" ? target : primaryVersion
            }

            function startUpdate() {
                planRun()
                secureElementStageActive = false
                secureElementStageStarted = false
                primaryStageResult = resultNone
                primaryStageTransitionPending = false
                if (plannedBootloaderStage) {
                    currentStage = stageBootloader
                    state = "BootloaderUpdateInProgress"
                } else if (plannedFirmwareStage) {
                    currentStage = stageFirmware
                    state = "UpdateInProgress"
                } else {
                    currentStage = stageNone
                    state = "CheckingForUpdates"
                }
                controller.startUpdateClick()
            }

            function progressState() {
                return currentStage === stageBootloader ? "BootloaderUpdateInProgress" : "UpdateInProgress"
            }

            function startSecureElementStage() {
                secureElementStageActive = true
                secureElementStageStarted = true
                currentStage = stageSecureElement
                if (!plannedSecureElementStage)
                    plannedSecureElementStage = true
                state = progressState()
                controller.startSecureElementUpdate(secureElementResetWarningAcknowledged)
            }

            function handlePrimaryState() {
                const s = controller.flowState
                if (primaryStageTransitionPending && currentStage === stageBootloader
                        && (s === BundleUpdateController.SearchingForRing || s === BundleUpdateController.ConnectingToRing
                            || s === BundleUpdateController.UpdateInProgress)) {
                    currentStage = stageFirmware
                    primaryStageTransitionPending = false
                }
                switch (s) {
                case BundleUpdateController.CheckingForUpdate: state = "CheckingForUpdates"; break
                case BundleUpdateController.DownloadingImage: state = "DownloadingImage"; break
                case BundleUpdateController.TimeToUpdate: state = "TimeToUpdate"; break
                case BundleUpdateController.UpdateFailed: state = "UpdateFailed"; break
                case BundleUpdateController.SearchingForRing:
                case BundleUpdateController.ConnectingToRing:
                case BundleUpdateController.BootloaderUpdateInProgress:
                case BundleUpdateController.UpdateInProgress:
                case BundleUpdateController.ConfirmingUpdate:
                    state = progressState()
                    break
                case BundleUpdateController.NetworkError: state = "ConnectionLost"; break
                case BundleUpdateController.AppOutOfDate: state = "AppOutOfDate"; break
                case BundleUpdateController.UpdateSuccess:
                    primaryStageResult = resultUpdated
                    if (secureElementTest() && !secureElementStageStarted)
                        startSecureElementStage()
                    else
                        state = "UpdateSuccess"
                    break
                case BundleUpdateController.NoUpdateAvailable:
                    if (secureElementTest() && !secureElementStageStarted) {
                        primaryStageResult = resultNoUpdate
                        startSecureElementStage()
                    } else {
                        state = "NoUpdateAvailable"
                    }
                    break
                }
            }

            function handleSecureElementState() {
                switch (controller.secureElementFlowState) {
                case BundleUpdateController.CheckingForUpdate:
                case BundleUpdateController.SearchingForRing:
                case BundleUpdateController.ConnectingToRing:
                case BundleUpdateController.UpdateInProgress:
                case BundleUpdateController.ConfirmingUpdate:
                    state = "UpdateInProgress"
                    break
                case BundleUpdateController.TimeToUpdate: state = "TimeToUpdate"; break
                case BundleUpdateController.UpdateFailed: state = "UpdateFailed"; break
                case BundleUpdateController.NetworkError: state = "ConnectionLost"; break
                case BundleUpdateController.UpdateSuccess: state = "UpdateSuccess"; break
                case BundleUpdateController.NoUpdateAvailable:
                    plannedSecureElementStage = false
                    if (primaryStageResult === resultUpdated) {
                        secureElementStageActive = false
                        state = "UpdateSuccess"
                    } else {
                        state = "NoUpdateAvailable"
                    }
                    break
                }
            }

            onStartUpdateClicked: {
                if (state === "TimeToUpdate" && shouldShowSecureElementStage())
                    secureElementResetWarningAcknowledged = true
                if (secureElementStageActive) {
                    if (controller.secureElementFlowState === BundleUpdateController.TimeToUpdate) {
                        state = progressState()
                        controller.startSecureElementUpdateClick(false)
                    } else {
                        startSecureElementStage()
                    }
                    return
                }
                startUpdate()
            }
            // Every offer of the update keeps the way back that the first one
            // shows: the running states of an earlier try hide the back
            // button and leave it hidden, so after "Try again" the user could
            // only start the update or quit.
            onStateChanged: {
                if (state === "TimeToUpdate")
                    backButtonVisible = true
            }
            onSkipUpdateClicked: goBackClose()
            onCancelUpdateClicked: goBackClose()
            onSupportClicked: {
                console.info("Support clicked")
                flow.supportClicked()
            }

            Connections {
                target: mainOtaPage.controller
                function onFlowStateChanged() {
                    if (!mainOtaPage.secureElementStageActive)
                        mainOtaPage.handlePrimaryState()
                }
                function onSecureElementFlowStateChanged() {
                    if (mainOtaPage.secureElementStageActive)
                        mainOtaPage.handleSecureElementState()
                }
                function onBootloaderUpdateComplete() { mainOtaPage.primaryStageTransitionPending = true }
            }

            Component.onCompleted: {
                console.info("Enter firmware update check")
                currentStage = stageNone
                primaryStageResult = resultNone
                primaryStageTransitionPending = false
                secureElementStageActive = false
                secureElementStageStarted = false
                secureElementResetWarningAcknowledged = false
                clearPlan()
                controller.enterFirmwareUpdateCheck()
            }
            Component.onDestruction: {
                console.info("Finished firmware update check")
                flow.resetRequestedStages()
                controller.finishFirmwareUpdateCheck()
            }
        }
    }
}
