import QtQuick
import QtQuick.Controls as QQC
import VaxonControls
import brain
import com.pendravale.dravik

// The window's "No internet connection" dialog, made the first time a
// request is blocked offline. Its OK leaves the page that needed the
// network, once the stack is at rest.
MessageDlg {
    id: dialog
    objectName: "airplaneModeDialog"
    parent: main.contentItem
    title: qsTr("No internet connection")
    description: qsTr("Check your connection to continue.")
    buttons: [qsTr("OK")]

    property bool pendingBackNavigation: false

    onButtonClicked: buttonIndex => {
        if (buttonIndex !== 0)
            return
        pendingBackNavigation = true
        popBackFromOfflineDialog()
    }

    function updaterWorksOnDevice() {
        const working = [BundleUpdateController.ConnectingToRing, BundleUpdateController.UpdateInProgress,
                         BundleUpdateController.ConfirmingUpdate, BundleUpdateController.BootloaderUpdateInProgress]
        return working.indexOf(bundleUpdateController.flowState) >= 0
                || working.indexOf(bundleUpdateController.secureElementFlowState) >= 0
    }

    // Leaves the page that needed the network, once the stack is at rest.
    function popBackFromOfflineDialog() {
        if (applicationStackView.busy) {
            pendingBackNavigation = true
            return
        }
        pendingBackNavigation = false
        // An updater at work on the device needs no network: closing the
        // flow then would stop the update half way, so it stays.
        if (updaterWorksOnDevice())
            return
        if (bundleUpdateController.flowState !== 0) {
            main.doCloseOtaFlow()
            return
        }
        if (bundleUpdateController.secureElementFlowState !== 0) {
            // As the flow's own ways out do: the run ends with the flow,
            // so nothing keeps searching (or keeps the computer awake).
            bundleUpdateController.finishFirmwareUpdateCheck()
            main.doCloseSecureElementUpdateFlow()
            return
        }
        const page = applicationStackView.currentItem
        // Flows that only talk to the device (factory reset, shipping
        // mode) have nothing to lose offline: they stay open.
        if (page && page.needsNetwork === false)
            return
        if (page && typeof page.closeFlow === "function") {
            page.closeFlow()
            return
        }
        if (applicationStackView.depth > 1) {
            applicationStackView.pop(QQC.StackView.PopTransition)
            return
        }
        if (app.isPaired)
            main.doEnterHomeScreenWithTransition(QQC.StackView.PopTransition)
        else
            applicationStackView.replace(splashPage, {}, QQC.StackView.PushTransition)
    }
}
