import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// Every page and view of the first set-up steps, for the ring and the stick,
// on the app's background: each grab must show the page; with
// VAXON_SCREENSHOT_DIR set the pictures are kept for a person to look at.
TestCase {
    id: testCase
    name: "PairingGallery"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true

    // Frees the pictures drawn here while the window still exists.
    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }
    width: 393
    height: 852

    Style.VaxonAppBackground { anchors.fill: parent }

    QtObject {
        id: main
        function launchUnpairedSupportPage() {}
    }

    function shoot(component, fileName, properties, prepare) {
        const page = createTemporaryObject(component, testCase,
                                           Object.assign({ width: testCase.width, height: testCase.height }, properties || {}))
        verify(page, fileName)
        waitForRendering(page)
        if (prepare)
            prepare(page)
        wait(150)
        waitForRendering(page)
        const image = grabImage(testCase)
        const wrong = Picture.pageProblem(image, testCase, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", fileName + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/pairingpages-" + fileName + ".png")
        page.destroy()
        wait(0)
    }

    Component { id: accessComponent; BluetoothAccessScreen {} }
    Component { id: notificationComponent; NotificationPermissionPage {} }
    Component { id: typeComponent; RingTypeSelectionPage {} }
    Component { id: introComponent; PathSelectionIntro {} }
    Component { id: pathComponent; PathSelectionPage {} }
    Component { id: pinComponent; FindingYourPin {} }
    Component { id: chargerComponent; PlaceRingOnCharger {} }
    Component { id: instructionsComponent; PairingYourRing {} }

    function test_pages() {
        pairingWorld.setExternalRelease(false)
        pairingWorld.restartBluetoothState("undecided")
        shoot(accessComponent, "access-allow")
        pairingWorld.restartBluetoothState("granted")
        pairingWorld.setAdapterOn(false)
        tryCompare(bluetoothStateManager, "bluetoothState", 2)
        shoot(accessComponent, "access-off")
        shoot(accessComponent, "access-off-flow", {
            bluetoothOffTitle: "Oops, it looks like Bluetooth is off",
            bluetoothOffDescription: "To continue and connect to your device, please turn Bluetooth on in your phone Settings.",
            bluetoothOffButton: "Enable Bluetooth",
            bluetoothOffIcon: "qrc:/qt/qml/VaxonApp/resources/app/Type-Bluetooth-Inactive.png",
            closeAppButtonVisible: true })
        pairingWorld.setPowerOnRefused(true)
        bluetoothStateManager.requestPowerOn()
        tryCompare(bluetoothStateManager, "bluetoothState", 3)
        shoot(accessComponent, "access-on-denied")
        pairingWorld.setPowerOnRefused(false)
        pairingWorld.setAdapterOn(true)
        shoot(notificationComponent, "notifications")
        ringPairController.selectedXj = 0
        shoot(typeComponent, "type-none", {}, p => findChild(p, "warning").open())
        ringPairController.selectedXj = 3
        shoot(typeComponent, "type-ring")
        shoot(introComponent, "symbols")
        shoot(pathComponent, "path-warning", {}, p => findChild(p, "warning").open())
        shoot(pathComponent, "path-new", { selectedPath: 0 })
        shoot(pinComponent, "pin")
        shoot(pinComponent, "pin-help", {}, p => { p.helpDialog.open(); tryVerify(() => p.helpDialog.opened) })
        shoot(chargerComponent, "charger-ring")
        shoot(instructionsComponent, "instructions")
        ringPairController.selectedXj = 4
        shoot(typeComponent, "type-stick")
        shoot(chargerComponent, "charger-stick")
        ringPairController.selectedXj = 0
    }
}
