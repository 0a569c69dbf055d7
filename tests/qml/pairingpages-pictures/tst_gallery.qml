import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// Every page, view and step of the device list, the connection, the
// authentication, the device selector and the completion pages, on the app's
// background: each grab must show the page; with VAXON_SCREENSHOT_DIR set the
// pictures are kept for a person to look at.
TestCase {
    id: testCase
    name: "PairingGalleryII"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Style.VaxonAppBackground { anchors.fill: parent }

    function shoot(component, fileName, properties, prepare, withOverlay) {
        const page = createTemporaryObject(component, testCase,
                                           Object.assign({ width: testCase.width, height: testCase.height }, properties || {}))
        verify(page, fileName)
        waitForRendering(page)
        if (prepare)
            prepare(page)
        wait(150)
        waitForRendering(testCase)
        // Sheets live on the window's overlay: grab the whole window then.
        const shown = withOverlay ? testCase.Window.window.contentItem : testCase
        // The first grab can still show the frame before the last change.
        grabImage(shown)
        waitForRendering(testCase)
        const image = grabImage(shown)
        const wrong = Picture.pageProblem(image, shown, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", fileName + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/pairingpages2-" + fileName + ".png")
        page.destroy()
        wait(0)
    }

    Component { id: connectComponent; DeviceConnectPage {} }
    Component { id: discoveryComponent; RingDiscoveryPage {} }
    Component { id: connectingComponent; ConnectingRingXJ3Screen {} }
    Component { id: authComponent; RingAuthPage {} }
    Component { id: doneComponent; AllDonePage {} }
    Component { id: setComponent; AllSetPage {} }
    Component {
        id: selectorHost
        Item {
            property alias popup: selector
            DeviceSelectorPopup { id: selector; model: app.deviceManager.pairedDevicesModel }
        }
    }

    function cleanup() {
        ringPairController.terminateFlow()
        pairingWorld.removePairedDevices()
        pairingWorld.resetDevices(false)
        pairingWorld.virtualRing.advertising = true
        pairingWorld.virtualStick.advertising = true
        dialogManager.dialogOwner = null
        wait(0)
    }

    function startSearch(newRing) {
        ringPairController.selectedXj = 3
        ringPairController.pairNewRing = newRing
        ringPairController.connectForPairing()
    }

    function test_deviceList() {
        pairingWorld.virtualRing.advertising = false
        pairingWorld.virtualStick.advertising = false
        startSearch(true)
        shoot(connectComponent, "connect-searching", { connectorReference: ringPairController.pairingConnector })
        shoot(connectComponent, "connect-searching-hint", {
            connectorReference: ringPairController.pairingConnector,
            topHint: "While your device is pulsing blue, tap the fingerprint sensor twice" })
        pairingWorld.virtualRing.advertising = true
        pairingWorld.otherRing.advertising = true
        pairingWorld.virtualRing.batteryLevel = 40
        const model = ringPairController.pairingConnector.discoveryModel
        tryVerify(() => model.ringCount === 2, 5000)
        shoot(connectComponent, "connect-found", { connectorReference: ringPairController.pairingConnector })
        shoot(connectComponent, "connect-low-battery-chosen", { connectorReference: ringPairController.pairingConnector },
              p => { mouseClick(findChild(findChild(p, "deviceRow_C0:FF:EE:00:00:01"), "rowButton")); findChild(p, "connectButton").clicked() })
        shoot(connectComponent, "connect-other-chosen-topbar", { connectorReference: ringPairController.pairingConnector,
                                                                 topBarVisible: true },
              p => mouseClick(findChild(findChild(p, "deviceRow_C0:FF:EE:00:00:03"), "rowButton")))
        shoot(connectComponent, "connect-warning", { connectorReference: ringPairController.pairingConnector },
              p => findChild(p, "connectButton").clicked())
        shoot(discoveryComponent, "discovery-searching", { ringConnector: ringPairController.pairingConnector })
        shoot(discoveryComponent, "discovery-devices", { ringConnector: ringPairController.pairingConnector },
              p => { p.discoveryModel.firstElementAdded(); tryVerify(() => !findChild(p, "viewStack").busy) })
    }

    function test_connecting() {
        const tap = "Please tap the fingerprint sensor"
        const blue = "<font color=\"#D9D9D9D9\">While your device is pulsing Blue, <b>tap the</b> fingerprint sensor <b>twice</b> to connect</font>"
        shoot(connectingComponent, "connecting-plain", { connectorHint: "", connectorExtraHint: "NONE" })
        shoot(connectingComponent, "connecting-new-tap", { connectorHint: tap, connectorExtraHint: "NEED_TAP",
                                                           pairingNewRing: true, deviceType: 3 })
        shoot(connectingComponent, "connecting-new-charger", { connectorHint: "Double tap the fingerprint sensor",
                                                               connectorExtraHint: "ON_CHARGER", pairingNewRing: true, deviceType: 3 })
        shoot(connectingComponent, "connecting-configured", { connectorHint: blue, connectorExtraHint: "NEED_TAP",
                                                              pairingNewRing: false, deviceType: 3 })
        shoot(connectingComponent, "connecting-retry-bold", { connectorHint: "<b>Please tap the fingerprint sensor twice to connect</b>",
                                                              connectorExtraHint: "NEED_TAP", pairingNewRing: true, deviceType: 3 })
        shoot(connectingComponent, "connecting-stick", { connectorHint: tap, connectorExtraHint: "ON_CHARGER",
                                                         pairingNewRing: true, deviceType: 4 })
    }

    function test_authentication() {
        shoot(authComponent, "auth-step1", { deviceType: 3 })
        shoot(authComponent, "auth-step2", { deviceType: 3, currentProgress: 2 })
        shoot(authComponent, "auth-stick-step1", { deviceType: 4 })
        dialogManager.dialogOwner = testCase
        shoot(authComponent, "auth-help1", { deviceType: 3 },
              p => { p.openHelp(); tryVerify(() => findChild(testCase, "authHelpSheet1") && findChild(testCase, "authHelpSheet1").opened) }, true)
        tryVerify(() => !findChild(testCase, "authHelpSheet1"))
        shoot(authComponent, "auth-help2", { deviceType: 3, currentProgress: 2 },
              p => { p.openHelp(); tryVerify(() => findChild(testCase, "authHelpSheet2") && findChild(testCase, "authHelpSheet2").opened) }, true)
        tryVerify(() => !findChild(testCase, "authHelpSheet2"))
    }

    function test_selectorAndCompletion() {
        pairingWorld.addPairedDevice("Alpha", "R00000001", 3)
        pairingWorld.addPairedDevice("Bravo", "K00000002", 4)
        app.deviceManager.activeDeviceIndex = 1
        shoot(selectorHost, "selector", {}, h => { h.popup.open(); tryVerify(() => h.popup.opened) }, true)
        shoot(doneComponent, "all-done")
        shoot(setComponent, "all-set")
        shoot(setComponent, "all-set-no-back", { backButtonVisible: false })
    }
}
