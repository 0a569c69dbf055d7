import QtQuick
import QtQuick.Controls
import QtTest
import VaxonApp
import brain
import "../resetpages"
import "../shared/picturecheck.js" as PictureCheck
import VaxonStyle as Style

// Every view of the factory reset, busy, shipping-mode and recovery pages,
// for the ring and the stick: each grab must show a drawn page of its size.
// With VAXON_SCREENSHOT_DIR set the pictures are kept for a person to look at.
ResetPagesCase {
    id: gallery
    name: "ResetPagesGallery"

    Component { id: spinnerComponent; FactoryResetSpinner {} }
    Component { id: flowComponent; FactoryResetFlow {} }
    Component { id: resetPageComponent; FactoryResetPage {} }
    Component { id: powerOffComponent; PowerOff {} }
    Component { id: recoveryComponent; XJ3RecoveryMode {} }
    Component {
        id: fakeRecoveryController
        QtObject {
            property int updateState: XJ3RecoveryController.Nothing
            property real progress: 0
            property string statusString: "Starting Update"
            property string userHint: ""
            property string errorReason: ""
            property int errorDetail: 0
            property string flashingVersion: "2.1.9 (Bootloader) + 6.4.0 (Firmware)"
            property bool uiRefreshing: false
            property bool mfgUpdate: false
            property ListModel channelsModel: ListModel {
                property int selectedChannelIndex: 0
                property bool onlyRanked: true
                property bool refreshingModel: false
                signal channelRefreshFailed(string message)
                function refreshChannels() {}
                ListElement { channelDisplayName: "Stable" }
            }
            property ListModel bootloaderChannels: ListModel {
                property int selectedChannelIndex: 0
                property bool onlyRanked: true
                property bool refreshingModel: false
                function refreshChannels() {}
                ListElement { channelDisplayName: "Stable" }
            }
            signal recoveryCompletedReturnToMenu()
            function start() {}
            function closeAllNotifications() {}
            function errorOfCode(code) { return { errorCode: code, text: "" } }
        }
    }
    Component {
        id: fakePowerOffController
        QtObject {
            property int flowState: 0
            property var lastError: ({ errorCode: VaxonErrorCodes.ActionRefused })
            property QtObject connector: QtObject {
                property int connectorState: 0
                property string connectorHint: ""
                property string extraHint: ""
                property ListModel discoveryModel: ListModel {
                    readonly property int ringCount: count
                    signal firstElementAdded()
                }
            }
            function requestPowerOff() {}
            function unpairedDeviceChosen(id) {}
        }
    }

    // The window's background behind the transparent pages, as in the app.
    Style.VaxonAppBackground {
        id: backdrop
        width: gallery.width
        height: gallery.height
    }

    function init() { resetFakes() }

    function make(component, properties) {
        const item = createTemporaryObject(component, backdrop,
                                           Object.assign({ width: gallery.width, height: gallery.height },
                                                         properties || {}))
        verify(item, "page created")
        return item
    }

    function check(item, name) {
        waitForRendering(backdrop)
        const image = grabImage(backdrop)
        const problem = PictureCheck.pageProblem(image, backdrop, { overlay: Overlay.overlay, ink: pictureInk })
        compare(problem, "", name)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/resetpages-" + name + ".png")
    }

    function setDevice(kind) {
        fakes.app.deviceManager.activeDevice.xjVersion = kind === "stick" ? 4 : 3
    }

    function test_busyPage_data() { return [{ tag: "ring" }, { tag: "stick" }] }
    function test_busyPage(data) {
        setDevice(data.tag)
        const page = make(spinnerComponent, { statusText: "Searching for the device",
                                              hintText: "<b>Please connect device<br/>to a charge cable</b>",
                                              hintText2: "If already on charger, please disconnect and reconnect it" })
        check(page, "busy-" + data.tag)
    }

    function test_intro() {
        check(make(flowComponent), "intro")
    }

    function test_resetViews_data() {
        return [
            { tag: "searching", state: 1 }, { tag: "selection", state: 2 }, { tag: "resetting", state: 5 },
            { tag: "success", state: 6 }, { tag: "failure", state: 7 }, { tag: "no-device", state: 8 },
        ]
    }
    function test_resetViews(data) {
        const page = make(resetPageComponent)
        fakes.resetController.flowState = data.state
        settle(page.stackView)
        check(page, "reset-" + data.tag)
    }

    function test_shippingPages_data() {
        return [
            { tag: "intro", state: 0 }, { tag: "list", state: 1 }, { tag: "connecting", state: 2 },
            { tag: "powering-off", state: 3 }, { tag: "failure", state: 4 }, { tag: "success", state: 5 },
        ]
    }
    function test_shippingPages(data) {
        const controller = createTemporaryObject(fakePowerOffController, this)
        const page = make(powerOffComponent, { controller: controller })
        controller.flowState = data.state === 0 ? 5 : 0
        controller.flowState = data.state
        check(page, "shipping-" + data.tag)
    }

    function test_recoveryWelcome_data() { return [{ tag: "ring" }, { tag: "stick" }] }
    function test_recoveryWelcome(data) {
        setDevice(data.tag)
        const controller = createTemporaryObject(fakeRecoveryController, this)
        make(recoveryComponent, { recoveryController: controller })
        check(backdrop, "recovery-welcome-" + data.tag)
    }

    function test_recoveryChannelPage() {
        resetPagesControl.setExternalRelease(false)
        const controller = createTemporaryObject(fakeRecoveryController, this)
        const page = make(recoveryComponent, { recoveryController: controller })
        mouseClick(findChild(page.stackView.currentItem, "letsDoItButton"))
        tryVerify(() => !page.stackView.busy)
        check(page, "recovery-channels")
        controller.channelsModel.channelRefreshFailed("503 Service Unavailable")
        tryVerify(() => page.stackView.currentItem.errorDrawer.opened)
        check(page, "recovery-channels-drawer")
        page.stackView.currentItem.errorDrawer.close()
        tryVerify(() => !page.stackView.currentItem.errorDrawer.visible)
        resetPagesControl.setExternalRelease(true)
    }

    function test_recoveryUpdatePage_data() {
        const S = XJ3RecoveryController
        return [
            { tag: "starting", states: [], status: "Starting Update" },
            { tag: "downloading", states: [S.DownloadingFirmware], status: "Downloading Update" },
            { tag: "download failed", states: [S.DownloadFailed], status: "Update Download Failed", reason: "Could not download firmware image" },
            { tag: "bootloader", states: [S.BootloaderUpdateInProgress], status: "Updating Bootloader" },
            { tag: "bootloader upload", states: [S.BootloaderUpdateInProgress, S.Uploading], status: "Updating Bootloader", progress: 0.6 },
            { tag: "firmware hand-off", states: [S.BootloaderUpdateInProgress, S.Uploading, S.WaitingForRing], status: "Updating Firmware", progress: 0.0 },
            { tag: "firmware upload", states: [S.BootloaderUpdateInProgress, S.Uploading, S.WaitingForRing, S.Uploading], status: "Updating Firmware", progress: 0.5 },
            { tag: "success", states: [S.BootloaderUpdateInProgress, S.Uploading, S.Success], status: "" },
            { tag: "failure", states: [S.BootloaderUpdateInProgress, S.Failure], status: "", detail: VaxonErrorCodes.RingNotFound },
        ]
    }
    function test_recoveryUpdatePage(data) {
        const controller = createTemporaryObject(fakeRecoveryController, this)
        const page = make(recoveryComponent, { recoveryController: controller })
        mouseClick(findChild(page.stackView.currentItem, "letsDoItButton"))
        tryVerify(() => !page.stackView.busy)
        for (const state of data.states)
            controller.updateState = state
        controller.statusString = data.status
        controller.progress = data.progress || 0
        controller.errorReason = data.reason || ""
        controller.errorDetail = data.detail || 0
        wait(150) // the progress arc's own animation
        check(page, "recovery-update-" + data.tag.replace(/ /g, "-"))
    }
}
