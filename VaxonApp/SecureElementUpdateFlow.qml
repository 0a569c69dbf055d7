import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as Style
import brain

// The secure-element update on its own: one page in an inner stack, driven by
// the controller's secure-element run. The flow starts the run when its page
// is complete, maps the controller's states onto the page and reports its two
// ways out; on either it ends the run first, so that nothing keeps running
// (or keeps the device awake) once the flow is gone.
Style.Page {
    id: flow
    objectName: "secureElementUpdateFlow"

    property bool supportRecoverySelectionMode: false
    property bool autoStartWhenReady: false
    readonly property alias stackView: stackView

    signal closeFlow()
    signal supportClicked()

    function goBack() {
        console.info("SecureElementUpdateFlow: Back clicked")
        if (!stackView.busy && stackView.currentItem && typeof stackView.currentItem.goBack === "function")
            stackView.currentItem.goBack()
    }

    function stateForFlowState(flowState) {
        switch (flowState) {
        case BundleUpdateController.CheckingForUpdate: return "CheckingForUpdates"
        case BundleUpdateController.DownloadingImage: return "DownloadingImage"
        case BundleUpdateController.TimeToUpdate: return "TimeToUpdate"
        case BundleUpdateController.UpdateFailed: return "UpdateFailed"
        case BundleUpdateController.SearchingForRing: return "SearchingForRing"
        case BundleUpdateController.ConnectingToRing: return "ConnectingToRing"
        case BundleUpdateController.UpdateInProgress: return "UpdateInProgress"
        case BundleUpdateController.ConfirmingUpdate: return "ConfirmingUpdate"
        case BundleUpdateController.NetworkError: return "ConnectionLost"
        case BundleUpdateController.AppOutOfDate: return "AppOutOfDate"
        case BundleUpdateController.UpdateSuccess: return "UpdateSuccess"
        case BundleUpdateController.NoUpdateAvailable: return "NoUpdateAvailable"
        }
        return ""
    }

    // Ends the controller's run before the flow goes.
    function finishRun() { bundleUpdateController.finishFirmwareUpdateCheck() }

    QQC.StackView {
        id: stackView
        objectName: "secureElementFlowStack"
        anchors.fill: parent
        initialItem: mainSecureElementUpdate
    }

    Component {
        id: mainSecureElementUpdate
        SecureElementUpdatePage {
            id: mainSecureElementUpdatePage
            objectName: "mainSecureElementUpdatePage"
            background: Item {}
            isSecureElementFlow: true
            showScannedDeviceListInSearching: flow.supportRecoverySelectionMode
            lastError: bundleUpdateController.lastError
            updateVersion: bundleUpdateController.updateVersion
            userHint: bundleUpdateController.updaterHint || ""
            updateProgress: Math.floor(100 * bundleUpdateController.secureElementProgress + 0.5)

            function goBack() { console.info("Back clicked") }
            function goBackClose() {
                console.info("Back button clicked")
                flow.finishRun()
                flow.closeFlow()
            }

            onSkipUpdateClicked: goBackClose()
            onCancelUpdateClicked: goBackClose()
            onStartUpdateClicked: {
                console.info("[DEBUG] isSecureElementFlow:", isSecureElementFlow,
                             "flowState:", bundleUpdateController.flowState)
                // A failed fetch leaves no image: only a new run fetches it again.
                if (state === "ConnectionLost") {
                    console.info("[DEBUG] Fetching the secure element update again")
                    bundleUpdateController.startSecureElementUpdate(flow.autoStartWhenReady)
                    return
                }
                console.info("[DEBUG] Retrying secure element update")
                bundleUpdateController.startSecureElementUpdateClick(showScannedDeviceListInSearching)
            }
            onSupportClicked: {
                console.info("Support clicked")
                flow.finishRun()
                flow.supportClicked()
            }

            Connections {
                target: bundleUpdateController
                function onSecureElementFlowStateChanged() {
                    const next = flow.stateForFlowState(bundleUpdateController.secureElementFlowState)
                    if (next !== "")
                        mainSecureElementUpdatePage.state = next
                }
            }

            Component.onCompleted: {
                console.info("[SE] Enter firmware update check. supportRecoverySelectionMode:",
                             flow.supportRecoverySelectionMode, "autoStartWhenReady:", flow.autoStartWhenReady)
                bundleUpdateController.startSecureElementUpdate(flow.autoStartWhenReady)
            }
        }
    }
}
