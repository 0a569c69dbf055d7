import QtQuick
import QtQuick.Controls
import QtTest
import com.pendravale.dravik

// The window's fixed elements: offline dialog, back and quit, the
// failure-report drawer, notifications and the stored geometry.
MainWindowCase {
    name: "Window"

    function homeWindow(properties) {
        createWindow({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true },
                     Object.assign({ connectivity: fakeConnectivity }, properties || {}))
        fireSplashTimer()
        expectStack(["homePage"])
    }

    function test_shape() {
        createWindow({})
        compare(window.title, "Vaxon")
        compare(window.minimumWidth, 200)
        compare(window.minimumHeight, 200)
        verify(window.menuBar, "menu bar")
        // The desktop's status bar keeps its light theme: the pages only read it.
        compare(window.statusBarTheme, StatusBar.Light)
        compare(fakes.dialogManager.dialogOwner.objectName, "applicationPopupParent")
    }

    // The dialog is made when the first request is blocked.
    function offlineDialogShown() {
        fakeConnectivity.networkRequestBlockedByOfflineMode()
        const dialog = window.offlineDialog
        verify(dialog, "made on the blocked request")
        tryVerify(() => dialog.opened)
        return dialog
    }

    function test_blockedRequestOpensOneDialog() {
        homeWindow()
        verify(!window.offlineDialog, "no dialog before a request is blocked")
        fakeConnectivity.setOfflineMode(true)
        const dialog = offlineDialogShown()
        let opens = 0
        dialog.aboutToShow.connect(() => opens += 1)
        fakeConnectivity.networkRequestBlockedByOfflineMode()
        compare(opens, 0, "no second dialog")
        // Network back while offline mode is still on: the dialog stays.
        fakeConnectivity.networkAvailableChanged(true)
        verify(dialog.visible)
        fakeConnectivity.setOfflineMode(false)
        tryVerify(() => !dialog.visible)
    }

    function test_okDuringTransitionGoesBackAfterIt() {
        homeWindow()
        window.openSupportChat()
        expectStack(["homePage", "jiraWidget"])
        const dialog = offlineDialogShown()
        window.openXJ3RecoveryPage()
        verify(window.stackView.busy, "push transition runs")
        dialog.buttonClicked(0)
        verify(window.offlineDialog.pendingBackNavigation)
        compare(stackNames(), ["homePage", "jiraWidget", "xJ3RecoveryMode"])
        // Once the push has ended the page that needed the network is popped.
        expectStack(["homePage", "jiraWidget"])
        verify(!window.offlineDialog.pendingBackNavigation)
    }

    // The factory reset and shipping mode talk only to the device: the
    // offline dialog's OK leaves them where they are.
    function test_offlineLeavesDeviceOnlyFlowsOpen_data() {
        return [
            { tag: "shipping mode", open: w => w.openShipingMode(), expected: ["homePage", "powerOff"] },
            { tag: "factory reset", open: w => w.enterFactoryResetFlow(), expected: ["factoryResetFlow"] },
        ]
    }

    function test_offlineLeavesDeviceOnlyFlowsOpen(data) {
        homeWindow()
        data.open(window)
        expectStack(data.expected)
        const before = topPage()
        offlineDialogShown().buttonClicked(0)
        settle()
        wait(50)
        compare(stackNames(), data.expected)
        verify(topPage() === before, "the same flow page")
        verify(!window.offlineDialog.pendingBackNavigation)
    }

    function test_offlineBackTable_data() {
        return [
            { tag: "update flow runs", flowState: 1, open: w => w.doEnterOtaFlow(), expected: ["homePage"] },
            { tag: "plain page popped", flowState: 0, open: w => w.openSupportChat(), expected: ["homePage"] },
            { tag: "single page, paired: home again", flowState: 0, open: w => {}, expected: ["homePage"] },
        ]
    }

    function test_offlineBackTable(data) {
        homeWindow()
        data.open(window)
        settle()
        const before = topPage()
        fakes.bundleUpdateController.flowState = data.flowState
        offlineDialogShown().buttonClicked(0)
        expectStack(data.expected)
        verify(topPage() !== before, "the page that needed the network was left")
    }

    // The secure-element flow left from the offline dialog ends the
    // controller's run (its device search would keep the computer awake).
    function test_offlineClosesTheSecureElementRun_data() {
        return [
            { tag: "device list", fromSupportMenu: true, secureElementFlowState: 5 },
            { tag: "checking", fromSupportMenu: false, secureElementFlowState: 1 },
        ]
    }
    function test_offlineClosesTheSecureElementRun(data) {
        homeWindow()
        window.doEnterSecureElementUpdateFlow(data.fromSupportMenu, false)
        settle()
        const before = topPage()
        fakes.bundleUpdateController.secureElementFlowState = data.secureElementFlowState
        fakes.bundleUpdateController.finishCalls = 0
        offlineDialogShown().buttonClicked(0)
        expectStack(["homePage"])
        verify(topPage() !== before, "the flow was left")
        compare(fakes.bundleUpdateController.finishCalls, 1)
        compare(fakes.bundleUpdateController.secureElementRecoveryMode, false)
        fakes.bundleUpdateController.secureElementFlowState = 0
    }

    // An updater at work on the device needs no network: the flow stays.
    function test_offlineLeavesARunningUpdateAlone_data() {
        return [
            { tag: "bootloader write", flowState: 13, secureElementFlowState: 0 },
            { tag: "firmware write", flowState: 7, secureElementFlowState: 0 },
            { tag: "confirming", flowState: 8, secureElementFlowState: 0 },
            { tag: "secure element write", flowState: 0, secureElementFlowState: 7 },
        ]
    }
    function test_offlineLeavesARunningUpdateAlone(data) {
        homeWindow()
        window.doEnterOtaFlow()
        settle()
        const before = topPage()
        fakes.bundleUpdateController.flowState = data.flowState
        fakes.bundleUpdateController.secureElementFlowState = data.secureElementFlowState
        offlineDialogShown().buttonClicked(0)
        settle()
        verify(topPage() === before, "the update flow stays")
        fakes.bundleUpdateController.flowState = 0
        fakes.bundleUpdateController.secureElementFlowState = 0
    }

    function test_backTwiceQuits() {
        // Back on the splash page, via the Back key.
        createWindow({})
        compare(window.quitTimer.interval, 2000)
        keyRelease(Qt.Key_Back)
        verify(window.quitTimer.running, "first Back starts the quit window")
        compare(quits, 0)
        // 1.5 s later the timer still runs: the second Back quits.
        fakes.vaxonAppImpl.navigateBackTriggered()
        compare(quits, 1)
    }

    function test_backAfterQuitWindowDoesNotQuit() {
        createWindow({})
        fakes.vaxonAppImpl.navigateBackTriggered()
        verify(window.quitTimer.running)
        // 2.5 s later the 2000 ms timer has run out.
        window.quitTimer.stop()
        window.quitTimer.triggered()
        fakes.vaxonAppImpl.navigateBackTriggered()
        compare(quits, 0)
        verify(window.quitTimer.running, "the toast shows again")
    }

    function test_backIgnoredDuringTransition() {
        homeWindow()
        window.openXJ3RecoveryPage()
        verify(window.stackView.busy)
        fakes.vaxonAppImpl.navigateBackTriggered()
        settle()
        compare(stackNames(), ["homePage", "xJ3RecoveryMode"])
        fakes.vaxonAppImpl.navigateBackTriggered()
        expectStack(["homePage"])
    }

    function test_drawer_data() {
        return [ { tag: "internal build", external: false }, { tag: "external build", external: true } ]
    }

    function test_drawer(data) {
        createWindow({}, { externalRelease: data.external })
        verify(!window.failureDrawer, "made with the first upload")
        window.failureReports.reportBeingUploadedForInternalApp()
        if (data.external) {
            wait(0)
            window.failureReports.reportSentForInternalApp("R-17")
            verify(!window.failureDrawer, "never made in external builds")
            return
        }
        const drawer = window.failureDrawer
        tryVerify(() => drawer.opened)
        compare(drawer.text, "Uploading failure report. Please wait")
        verify(!drawer.modal)
        compare(drawer.autoCloseTimer.interval, 1000)
        verify(drawer.autoCloseTimer.running)
        drawer.autoCloseTimer.stop()
        drawer.autoCloseTimer.triggered()
        tryVerify(() => !drawer.visible)
        window.failureReports.reportSentForInternalApp("R-17")
        tryVerify(() => drawer.opened)
        compare(drawer.text, "Failure reported: R-17")
        verify(drawer.modal)
        verify(!drawer.autoCloseTimer.running, "stays until dismissed")
    }

    function test_notificationOpensDialog() {
        createWindow({})
        verify(!window.notificationDialog, "made with the first notice")
        fakes.status.displayNotification("Battery low", "Charge your ring")
        const dialog = window.notificationDialog
        verify(dialog)
        tryVerify(() => dialog.visible)
        compare(dialog.title, "Battery low")
    }

    function test_geometryIsRestored() {
        createWindow({})
        window.width = 431
        window.height = 611
        window.x = 37
        window.y = 41
        // The store is written 500 ms after the last change; read it back
        // under the same keys.
        const stored = Qt.createQmlObject('import brain; VaxonSettings { prefix: "desktopWindow" }', this)
        tryVerify(() => stored.value("width") == 431, 5000, "width stored")
        tryVerify(() => stored.value("height") == 611, 5000, "height stored")
        stored.destroy()
        cleanup()
        createWindow({})
        compare(window.width, 431)
        compare(window.height, 611)
    }
}
