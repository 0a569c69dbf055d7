import QtQuick
import QtTest
import VaxonApp
import brain

// The recovery page on a stand-in recovery controller: device type, the
// welcome and channel pages, the Bluetooth gate, stage tracking with the two
// progress halves, and leaving while the device is being written.
ResetPagesCase {
    name: "RecoveryPage"

    Component {
        id: fakeControllerComponent
        QtObject {
            property int updateState: XJ3RecoveryController.Nothing
            property real progress: 0
            property string statusString: "Starting Update"
            property string userHint: ""
            property string errorReason: ""
            property int errorDetail: 0
            property string flashingVersion: ""
            property bool uiRefreshing: false
            property bool mfgUpdate: false
            property ListModel channelsModel: ListModel {
                property int selectedChannelIndex: -1
                property bool onlyRanked: true
                property bool refreshingModel: false
                property int refreshes: 0
                signal channelRefreshFailed(string message)
                function refreshChannels() { refreshes += 1 }
            }
            property ListModel bootloaderChannels: ListModel {
                property int selectedChannelIndex: -1
                property bool onlyRanked: true
                property bool refreshingModel: false
                property int refreshes: 0
                function refreshChannels() { refreshes += 1 }
            }
            property int starts: 0
            property int notificationCloses: 0
            signal recoveryCompletedReturnToMenu()
            function start() { starts += 1 }
            function closeAllNotifications() { notificationCloses += 1 }
            function errorOfCode(code) { return { errorCode: code, text: "" } }
        }
    }
    Component { id: pageComponent; XJ3RecoveryMode {} }
    Component { id: spyComponent; SignalSpy {} }

    property QtObject controller: null
    property var closeSpy: null
    property var page: null

    function init() {
        resetFakes()
        rootContextFlags(true)
        controller = fakeControllerComponent.createObject(this)
    }

    // The page goes before the controller it binds to.
    function cleanup() {
        if (page)
            page.destroy()
        page = null
        controller.destroy()
        controller = null
        wait(0)
    }

    function rootContextFlags(external) { resetPagesControl.setExternalRelease(external) }

    function makePage() {
        page = pageComponent.createObject(this, { recoveryController: controller, width: width, height: height })
        verify(page)
        closeSpy = createTemporaryObject(spyComponent, this, { target: page, signalName: "closePage" })
        return page
    }

    function inner(page) { return page.stackView.currentItem }

    function settleInner(page) { tryVerify(() => !page.stackView.busy, 3000) }

    // Welcome → update page in an external build.
    function openUpdatePage(page) {
        press(inner(page), "letsDoItButton")
        settleInner(page)
        compare(inner(page).objectName, "otaForRecoveryScreen")
        return inner(page)
    }

    function test_deviceType_data() {
        return [
            { tag: "active ring beats the pairing choice", xj: 3, selectedXj: 4, serial: "", type: 3 },
            { tag: "pairing choice", xj: 0, selectedXj: 4, serial: "R1", type: 4 },
            { tag: "lower-case k serial", xj: 0, selectedXj: 0, serial: "k77", type: 4 },
            { tag: "other letter", xj: 0, selectedXj: 0, serial: "Z77", type: 3 },
            { tag: "nothing known", xj: -1, selectedXj: 0, serial: "", type: 3 },
        ]
    }

    function test_deviceType(data) {
        if (data.xj < 0)
            fakes.app.deviceManager.activeDevice = null
        else
            fakes.app.deviceManager.activeDevice.xjVersion = data.xj
        fakes.ringPairController.selectedXj = data.selectedXj
        fakes.ring.serialNumber = data.serial
        const page = makePage()
        compare(page.deviceType, data.type)
        const picture = child(inner(page), "devicePicture")
        verify(String(picture.source).endsWith(data.type === 4 ? "orvalet-charging.svg" : "connect-charger.png"))
    }

    // Recovery works on a paired ring: its picture shows, whichever device
    // is active; with no ring paired the rule above holds.
    function test_deviceTypeFromTheRegistry_data() {
        return [
            { tag: "stick active, ring paired", devices: [[4, true], [3, true]], active: 0, selectedXj: 0, type: 3 },
            { tag: "second ring active", devices: [[3, true], [3, true]], active: 1, selectedXj: 0, type: 3 },
            { tag: "no active device, ring paired, stick chosen last", devices: [[3, true]], active: -1, selectedXj: 4, type: 3 },
            { tag: "stick only", devices: [[4, true]], active: 0, selectedXj: 0, type: 4 },
            { tag: "stick active, ring not paired", devices: [[4, true], [3, false]], active: 0, selectedXj: 0, type: 4 },
        ]
    }

    function test_deviceTypeFromTheRegistry(data) {
        const manager = fakes.app.deviceManager
        manager.devices = data.devices.map(device => registryDevice(device[0], device[1]))
        manager.activeDevice = data.active < 0 ? null : manager.devices[data.active]
        fakes.ringPairController.selectedXj = data.selectedXj
        const page = makePage()
        compare(page.deviceType, data.type)
        const picture = child(inner(page), "devicePicture")
        verify(String(picture.source).endsWith(data.type === 4 ? "orvalet-charging.svg" : "connect-charger.png"))
    }

    function test_welcome() {
        const page = makePage()
        const welcome = inner(page)
        compare(welcome.objectName, "recoveryWelcomePage")
        compare(titleOf(welcome), "Vaxon Ring 3 Recovery Mode")
        page.goBack()
        compare(closeSpy.count, 1)
        clickClose(welcome)
        clickBack(welcome)
        press(welcome, "cancelButton")
        compare(closeSpy.count, 4)
        compare(controller.starts, 0)
    }

    // The total progress: the bootloader is the first half, the firmware the second.
    function test_progress_data() {
        const S = XJ3RecoveryController
        return [
            { tag: "0.4 in the bootloader half", states: [S.BootloaderUpdateInProgress, S.Uploading], progress: 0.4, percent: 20 },
            { tag: "0.4 in the firmware half", states: [S.BootloaderUpdateInProgress, S.Uploading, S.WaitingForRing, S.Uploading], progress: 0.4, percent: 70 },
            { tag: "0.25 in the firmware half", states: [S.BootloaderUpdateInProgress, S.Uploading, S.Connecting, S.Uploading], progress: 0.25, percent: 63 },
            { tag: "above 1", states: [S.BootloaderUpdateInProgress, S.Uploading], progress: 1.7, percent: 50 },
            { tag: "below 0", states: [S.BootloaderUpdateInProgress, S.Uploading, S.WaitingForRing, S.Uploading], progress: -0.3, percent: 50 },
            { tag: "Success", states: [S.BootloaderUpdateInProgress, S.Uploading, S.Success], progress: 0.1, percent: 100 },
        ]
    }

    function test_progress(data) {
        const page = makePage()
        const ota = openUpdatePage(page)
        for (const state of data.states)
            controller.updateState = state
        controller.progress = data.progress
        compare(ota.updateProgress, data.percent)
    }

    function test_handOffKeepsTheProgressView() {
        const S = XJ3RecoveryController
        const page = makePage()
        const ota = openUpdatePage(page)
        compare(ota.state, "SearchingForRing")
        controller.updateState = S.DownloadingFirmware
        compare(ota.state, "DownloadingFirmware")
        controller.updateState = S.BootloaderUpdateInProgress
        compare(ota.state, "BootloaderUpdateInProgress")
        // Before any transfer: the searching and connecting views.
        controller.updateState = S.WaitingForRing
        compare(ota.state, "SearchingForRing")
        controller.updateState = S.Connecting
        compare(ota.state, "ConnectingToRing")
        controller.updateState = S.Uploading
        controller.progress = 1
        compare(ota.state, "UpdateInProgress")
        controller.updateState = S.Confirming
        compare(ota.state, "ConfirmingUpdate")
        // The ring restarts for the firmware half: the progress view stays.
        controller.progress = 0
        controller.updateState = S.WaitingForRing
        compare(ota.state, "UpdateInProgress")
        compare(ota.updateProgress, 50)
        controller.updateState = S.Connecting
        compare(ota.state, "UpdateInProgress")
        controller.updateState = S.Success
        compare(ota.state, "UpdateSuccess")
        controller.updateState = S.Failure
        compare(ota.state, "UpdateFailed")
        controller.updateState = S.DownloadFailed
        compare(ota.state, "GeneralFailure")
    }

    function test_tryAgainResetsTheStages() {
        const S = XJ3RecoveryController
        const page = makePage()
        const ota = openUpdatePage(page)
        compare(controller.starts, 1)
        for (const state of [S.BootloaderUpdateInProgress, S.Uploading, S.WaitingForRing, S.DownloadFailed])
            controller.updateState = state
        ota.startUpdateClicked()
        compare(controller.starts, 2)
        controller.updateState = S.WaitingForRing
        compare(ota.state, "SearchingForRing")
        controller.updateState = S.Uploading
        controller.progress = 0.5
        compare(ota.updateProgress, 25, "counted from 0 % as the bootloader half")
    }

    function test_bluetoothGate() {
        fakes.bluetoothStateManager.bluetoothState = 2
        const page = makePage()
        press(inner(page), "letsDoItButton")
        settleInner(page)
        compare(inner(page).objectName, "bluetoothAccessScreen")
        compare(controller.starts, 0)
        fakes.bluetoothStateManager.bluetoothState = 4
        settleInner(page)
        compare(inner(page).objectName, "otaForRecoveryScreen")
        compare(controller.starts, 1)
        compare(inner(page).state, "SearchingForRing")
    }

    function test_bluetoothPageBackClosesThePage() {
        fakes.bluetoothStateManager.bluetoothState = 2
        const page = makePage()
        press(inner(page), "letsDoItButton")
        settleInner(page)
        page.goBack()
        compare(closeSpy.count, 1)
    }

    // From the bootloader write until the run ends, leaving asks first.
    function test_leavingDuringTheWriteAsks_data() {
        const S = XJ3RecoveryController
        return [
            { tag: "before the run", states: [], asks: false },
            { tag: "downloading", states: [S.DownloadingFirmware], asks: false },
            { tag: "bootloader stage", states: [S.BootloaderUpdateInProgress], asks: true },
            { tag: "uploading", states: [S.BootloaderUpdateInProgress, S.Uploading], asks: true },
            { tag: "waiting in the hand-off", states: [S.BootloaderUpdateInProgress, S.Uploading, S.WaitingForRing], asks: true },
            { tag: "after success", states: [S.BootloaderUpdateInProgress, S.Success], asks: false },
            { tag: "after failure", states: [S.BootloaderUpdateInProgress, S.Failure], asks: false },
        ]
    }

    function test_leavingDuringTheWriteAsks(data) {
        const page = makePage()
        const ota = openUpdatePage(page)
        for (const state of data.states)
            controller.updateState = state
        compare(ota.updateSessionRunning, data.asks)
        clickClose(ota)
        const dialog = ota.leaveDialog
        if (!data.asks) {
            compare(closeSpy.count, 1)
            verify(!dialog.visible)
            return
        }
        compare(closeSpy.count, 0)
        tryVerify(() => dialog.opened)
        compare(dialog.title, "Important: Do not close the app")
        dialog.close()
        tryVerify(() => !dialog.visible)
        dialog.buttonClicked(0) // "Keep updating"
        compare(closeSpy.count, 0)
        ota.goBack()
        compare(closeSpy.count, 0, "back on the update page does nothing")
        clickClose(ota)
        tryVerify(() => dialog.opened)
        dialog.close()
        dialog.buttonClicked(1) // "Leave"
        compare(closeSpy.count, 1)
    }

    // Before the first transfer "Skip update" leaves at once; during the
    // write the header's way out asks first.
    function test_skipBeforeTheWrite() {
        const page = makePage()
        const ota = openUpdatePage(page)
        controller.updateState = XJ3RecoveryController.Nothing
        ota.button2Clicked()
        compare(closeSpy.count, 1)
    }

    function test_failureReasonIsEscaped() {
        const page = makePage()
        const ota = openUpdatePage(page)
        controller.errorReason = "<img src=\"http://127.0.0.1:9/x.png\">Could not download"
        controller.updateState = XJ3RecoveryController.DownloadFailed
        compare(ota.generalFailureReason, "&lt;img src=&quot;http://127.0.0.1:9/x.png&quot;&gt;Could not download")
        controller.errorDetail = VaxonErrorCodes.NetworkError
        compare(ota.lastError.errorCode, VaxonErrorCodes.NetworkError)
    }

    function test_returnToMenuClosesFromAnyPage() {
        const page = makePage()
        controller.recoveryCompletedReturnToMenu()
        compare(closeSpy.count, 1)
    }

    // Internal builds: the channel page.
    function openChannelPage(page) {
        press(inner(page), "letsDoItButton")
        settleInner(page)
        compare(inner(page).objectName, "recoveryChannelPage")
        return inner(page)
    }

    function test_channelPage() {
        rootContextFlags(false)
        const page = makePage()
        const channels = openChannelPage(page)
        compare(controller.channelsModel.refreshes, 1)
        compare(controller.bootloaderChannels.refreshes, 1)
        compare(titleOf(channels), "Vaxon Recovery Mode")
        verify(child(channels, "mfgCheckBox").visible)
        verify(child(channels, "bootloaderComboBox").visible)
        // Refreshing: the controls are disabled, the indicator turns.
        controller.uiRefreshing = true
        verify(!child(channels, "confirmButton").enabled)
        verify(!child(channels, "firmwareChannelCombo").enabled)
        verify(child(channels, "bootloaderComboBox").enabled, "only its own list's refresh disables it")
        verify(child(channels, "refreshBusy").visible)
        verify(child(channels, "secureElementOnlyButton").enabled)
        controller.uiRefreshing = false
        // Back returns to the welcome page.
        page.goBack()
        settleInner(page)
        compare(inner(page).objectName, "recoveryWelcomePage")
    }

    function test_confirmWithAnEmptyListGoesOn() {
        rootContextFlags(false)
        const page = makePage()
        const channels = openChannelPage(page)
        press(channels, "confirmButton")
        settleInner(page)
        compare(inner(page).objectName, "otaForRecoveryScreen")
        compare(controller.starts, 1)
    }

    function test_confirmWithRowsNeedsAChoice() {
        rootContextFlags(false)
        controller.channelsModel.append({ channelDisplayName: "Stable" })
        controller.channelsModel.append({ channelDisplayName: "Beta" })
        const page = makePage()
        const channels = openChannelPage(page)
        press(channels, "confirmButton")
        verify(child(channels, "nothingSelectedWarn").visible, "the warning")
        compare(inner(page), channels)
        compare(controller.starts, 0)
        controller.channelsModel.selectedChannelIndex = 1
        verify(!child(channels, "nothingSelectedWarn").visible)
        press(channels, "confirmButton")
        settleInner(page)
        compare(controller.starts, 1)
    }

    function test_secureElementOnly() {
        rootContextFlags(false)
        const page = makePage()
        const channels = openChannelPage(page)
        const spy = createTemporaryObject(spyComponent, this, { target: page, signalName: "requestSecureElementStage" })
        controller.uiRefreshing = true
        press(channels, "secureElementOnlyButton")
        compare(spy.count, 1)
        compare(controller.notificationCloses, 1)
    }

    function test_refreshFailureDrawer() {
        rootContextFlags(false)
        const page = makePage()
        const channels = openChannelPage(page)
        controller.channelsModel.channelRefreshFailed("<b>503</b> Service Unavailable")
        tryVerify(() => channels.errorDrawer.opened)
        const text = child(channels.errorDrawer.contentItem, "errorText")
        compare(text.text, "Failed to refresh: &lt;b&gt;503&lt;/b&gt; Service Unavailable")
        verify(text.contentWidth > 0)
        press(channels.errorDrawer.contentItem, "refreshButton")
        tryVerify(() => !channels.errorDrawer.visible)
        compare(controller.channelsModel.refreshes, 2)
        compare(controller.bootloaderChannels.refreshes, 2)
    }
}
