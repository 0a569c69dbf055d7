import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// The update page in every state and view, for the ring and the stick,
// on the app's background: each grab must show the page; with
// VAXON_SCREENSHOT_DIR set the pictures are kept for a person to look at.
TestCase {
    id: testCase
    name: "MaintenanceGallery"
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

    function test_otaPage_data() {
        const rows = []
        for (const kind of ["ring", "stick"]) {
            for (const state of ["CheckingForUpdates", "DownloadingImage", "TimeToUpdate", "SearchingForRing", "ConnectingToRing",
                                 "BootloaderUpdateInProgress", "UpdateInProgress", "ConfirmingUpdate", "UpdateSuccess",
                                 "UpdateFailed", "ConnectionLost", "AppOutOfDate", "NoUpdateAvailable", "GeneralFailure"])
                rows.push({ tag: kind + "-" + state, kind: kind, state: state })
        }
        rows.push({ tag: "ring-TimeToUpdate-secureElement", kind: "ring", state: "TimeToUpdate", se: true })
        rows.push({ tag: "ring-leaveDialog", kind: "ring", state: "UpdateInProgress", leave: true })
        return rows
    }
    function test_otaPage(data) {
        useDevice(data.kind)
        c.bootloaderUpdatePending = true
        c.firmwareUpdatePending = true
        c.secureElementUpdatePending = !!data.se
        c.secureElementTargetVersion = data.se ? "2.9" : ""
        shoot(otaComponent, "ota-" + data.tag, {
            updateVersion: "2.2.0 (Bootloader) + 6.5.0 (Firmware)", updateProgress: 42,
            progressLineText: "Updating firmware...", userHint: data.state === "SearchingForRing" ? "Keep the device on its charger" : "",
            lastError: { errorCode: 8, text: "" }, generalFailureReason: "The update stopped: the device refused the image."
        }, function (page) {
            page.state = data.state
            if (data.leave) {
                page.updateSessionRunning = true
                page.confirmLeave(function () {})
            }
        })
    }

}
