import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// The secure-element page in every state, the preferences and the installed
// versions, for the ring and the stick,
// on the app's background: each grab must show the page; with
// VAXON_SCREENSHOT_DIR set the pictures are kept for a person to look at.
TestCase {
    id: testCase
    name: "MaintenanceGallery2"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Style.VaxonAppBackground { anchors.fill: parent }

    readonly property QtObject c: bundleUpdateController
    Component { id: deviceComponent; QtObject { property string serialNumber: "R0001234"; property int xjVersion: 3 } }
    Component { id: otaComponent; OtaPage {} }
    Component { id: seComponent; SecureElementUpdatePage {} }
    Component { id: prefsComponent; OtaPreferences {} }
    Component { id: versionsComponent; BundleUpdatePage {} }
    ListModel { id: devices }

    function shoot(component, fileName, properties, prepare) {
        const page = createTemporaryObject(component, testCase,
                                           Object.assign({ width: testCase.width, height: testCase.height }, properties || {}))
        verify(page, fileName)
        if (prepare)
            prepare(page)
        wait(200)
        waitForRendering(page)
        const image = grabImage(testCase)
        const wrong = Picture.pageProblem(image, testCase, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", fileName + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/maintenancepages-" + fileName + ".png")
        for (const dialog of [page.leaveDialog, page.warningDialog, page.pairingInstructionsDialog]) {
            if (dialog && dialog.visible)
                dialog.close()
        }
        page.destroy()
        wait(0)
    }

    function useDevice(kind) {
        app.deviceManager.activeDevice = createTemporaryObject(deviceComponent, testCase,
            { serialNumber: kind === "stick" ? "K0005678" : "R0001234", xjVersion: kind === "stick" ? 4 : 3 })
    }

    function test_secureElementPage_data() {
        const rows = []
        for (const kind of ["ring", "stick"]) {
            for (const state of ["CheckingForUpdates", "UpdateNotice", "DownloadingImage", "TimeToUpdate", "SearchingForRing",
                                 "ConnectingToRing", "UpdateInProgress", "ConfirmingUpdate", "UpdateSuccess", "UpdateFailed",
                                 "ConnectionLost", "NoUpdateAvailable"])
                rows.push({ tag: kind + "-" + state, kind: kind, state: state })
        }
        rows.push({ tag: "ring-deviceList", kind: "ring", state: "SearchingForRing", list: true })
        rows.push({ tag: "ring-warningDialog", kind: "ring", state: "TimeToUpdate", warning: true })
        return rows
    }
    function test_secureElementPage(data) {
        useDevice(data.kind)
        devices.clear()
        devices.append({ ringName: "XJ3-0001", ringConnectable: true, deviceInfo: "", ringDebugString: "" })
        devices.append({ ringName: "XJ3-0002", ringConnectable: false, deviceInfo: "", ringDebugString: "" })
        c.ringConnector.discoveryModel = devices
        shoot(seComponent, "se-" + data.tag, { updateVersion: "2.9", updateProgress: 64, isSecureElementFlow: true,
                                              showScannedDeviceListInSearching: !!data.list },
              function (page) {
                  page.state = data.state
                  if (!data.list && page.pairingInstructionsDialog.visible)
                      page.pairingInstructionsDialog.close()
                  if (data.warning)
                      page.warningDialog.open()
              })
        c.ringConnector.discoveryModel = null
    }

    function test_preferences_data() {
        return [ { tag: "bundle", bundle: true }, { tag: "stages", bundle: false } ]
    }
    function test_preferences(data) {
        rootContext.set("EXTERNAL_RELEASE", false)
        c.bundleUpdateSelected = data.bundle
        c.bootloaderUpdateSelected = false
        shoot(prefsComponent, "preferences-" + data.tag, {})
        c.bundleUpdateSelected = true
        c.bootloaderUpdateSelected = true
        rootContext.set("EXTERNAL_RELEASE", true)
    }

    function test_versions_data() {
        return [ { tag: "hint", snapshot: false, loading: false }, { tag: "reading", snapshot: false, loading: true },
                 { tag: "list", snapshot: true, loading: false } ]
    }
    function test_versions(data) {
        const info = c.bundleDeviceInfo
        info.hasSnapshot = data.snapshot
        info.loading = data.loading
        info.sourceLabel = "Live device"
        info.statusText = "Installed versions read successfully"
        info.firmwareVersion = "6.5.0"
        info.bootloaderVersion = "2.2.0"
        info.fidoAppletVersion = "2.9"
        info.pivAppletVersion = ""
        shoot(versionsComponent, "versions-" + data.tag, { deviceInfoModel: info })
        info.loading = false
        info.hasSnapshot = false
    }
}
