import QtQuick
import QtQuick.Controls as QQC
import QtTest
import VaxonStyle as TS
import VaxonTutorials

// Which device the tutorials draw, from the real device registry and the
// pairing controller's ring: the active device's type, else the pairing
// ring's serial ("K…" stick, "R…" ring), else the ring. Every picture that
// depends on it, on every step and page, is checked and must load.
TestCase {
    id: testCase
    name: "TutorialDeviceType"
    when: windowShown
    visible: true
    width: 393
    height: 800

    function cleanupTestCase() {
        gettingStartedWorld.setActiveDevice(0)
        gettingStartedWorld.setPairingSerial("")
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Rectangle { anchors.fill: parent; color: TS.VaxonStyleDefs.appBgColor }

    Component { id: batteryPage; BatteryCheckTutorial { width: testCase.width; height: testCase.height } }
    Component { id: fingerprintPage; FingerprintVerificationTutorial { width: testCase.width; height: testCase.height } }
    Component { id: fidoPage; FidoAuthenticatorTutorial { width: testCase.width; height: testCase.height } }
    Component { id: bluetoothPage; TurnOnBluetoothTutorial { width: testCase.width; height: testCase.height } }
    Component { id: chargePage; ChargeTutorial { width: testCase.width; height: testCase.height } }

    readonly property var ringPictures: ({
        battery: ["XJ3_Interactions.png", "XJ3-Home-Logo.png", "connect-charger.png"],
        fingerprint: ["XJ3_Interactions.png", "XJ3-Home-Logo.png", "connect-charger.png"],
        bluetoothSetUp: "ring-on-hand.png",
        charge: "connect-charger.png",
    })
    readonly property var stickPictures: ({
        battery: ["QLN_Interactions.png", "QLN-Home-Logo.png", "QLN_Interactions.png"],
        fingerprint: ["QLN_Interactions.png", "QLN-Home-Logo.png", "QLN_Interactions.png"],
        bluetoothSetUp: "orvalet-charging.svg",
        charge: "orvalet-charging.svg",
    })

    function test_pictures_data() {
        const rows = []
        const serials = [["R…", "R1234567"], ["k…", "k7654321"], ["X…", "X1111111"], ["UNPAIRED", ""]]
        for (const active of [4, 3, 0]) {
            for (const [serialTag, serial] of serials) {
                const stick = active === 4 || (active === 0 && serialTag === "k…")
                rows.push({ tag: "active " + (active || "none") + ", pairing serial " + serialTag,
                            active: active, serial: serial, stick: stick })
            }
        }
        return rows
    }

    function expectPicture(image, file, what) {
        verify(image, what + ": no picture")
        verify(String(image.source).endsWith("resources/" + file), what + ": " + image.source + ", expected " + file)
        tryCompare(image, "status", Image.Ready, 5000, what + ": " + file + " does not load")
    }

    function settle(stack) {
        tryVerify(() => !stack.busy, 5000, "stack settles")
    }

    function test_pictures(data) {
        // The pairing ring's record first: a stored "K…" record makes a ring
        // object a stick, and the active device is set after it.
        gettingStartedWorld.setPairingSerial(data.serial)
        gettingStartedWorld.setActiveDevice(data.active)
        compare(ringPairController.selectedRing.serialNumber, data.serial || "UNPAIRED")
        compare(app.deviceManager.activeDevice ? app.deviceManager.activeDevice.xjVersion : 0, data.active)
        const expected = data.stick ? stickPictures : ringPictures
        const type = data.stick ? 4 : 3

        for (const [name, component] of [["battery", batteryPage], ["fingerprint", fingerprintPage]]) {
            const page = createTemporaryObject(component, testCase)
            compare(page.deviceType, type, name)
            for (let step = 1; step <= 3; ++step)
                expectPicture(findChild(page, "step" + step + "Picture"), expected[name][step - 1], name + " step " + step)
        }

        const fido = createTemporaryObject(fidoPage, testCase)
        compare(fido.deviceType, type)
        fido.goNext()
        compare(findChild(fido, "ringNfcPicture").visible, !data.stick)
        compare(findChild(fido, "stickNfcPicture1").visible, data.stick)
        compare(findChild(fido, "stickNfcPicture2").visible, data.stick)
        for (const name of ["ringNfcPicture", "stickNfcPicture1", "stickNfcPicture2"])
            tryCompare(findChild(fido, name), "status", Image.Ready, 5000, name)
        // Steps 1 and 3 are the same for both devices.
        expectPicture(findChild(fido, "step1Picture"), "BluetoothActive.png", "fido step 1")
        expectPicture(findChild(fido, "step3Picture"), "Browser.png", "fido step 3")

        const charge = createTemporaryObject(chargePage, testCase)
        expectPicture(findChild(charge, "chargerPicture"), expected.charge, "charging")

        const bluetooth = createTemporaryObject(bluetoothPage, testCase)
        const stack = bluetooth.stackView
        mouseClick(findChild(stack.currentItem, "yesButton"))
        settle(stack)
        expectPicture(findChild(stack.currentItem, "screenPicture"), expected.bluetoothSetUp, "bluetooth, set up")
        stack.currentItem.goBack()
        settle(stack)
        mouseClick(findChild(stack.currentItem, "noButton"))
        settle(stack)
        // The not-set-up steps always show the ring.
        expectPicture(findChild(stack.currentItem, "screenPicture"), "ring-on-hand.png", "bluetooth, not set up")
    }

    // The ring's type has no change signal; the pages follow it anyway.
    function test_liveSwitchKeepsTheStep() {
        gettingStartedWorld.setPairingSerial("")
        gettingStartedWorld.setActiveDevice(3)
        const fido = createTemporaryObject(fidoPage, testCase)
        const battery = createTemporaryObject(batteryPage, testCase)
        const charge = createTemporaryObject(chargePage, testCase)
        fido.goNext()
        compare(fido.stepIndex, 2)
        verify(findChild(fido, "ringNfcPicture").visible)
        verify(!findChild(fido, "stickNfcPicture1").visible)

        gettingStartedWorld.setActiveXjVersion(4)
        compare(app.deviceManager.activeDevice.xjVersion, 4)
        compare(fido.deviceType, 4)
        compare(fido.stepIndex, 2)
        verify(!findChild(fido, "ringNfcPicture").visible)
        verify(findChild(fido, "stickNfcPicture1").visible)
        verify(findChild(fido, "stickNfcPicture2").visible)
        verify(String(findChild(battery, "step1Picture").source).endsWith("QLN_Interactions.png"))
        verify(String(findChild(charge, "chargerPicture").source).endsWith("orvalet-charging.svg"))

        gettingStartedWorld.setActiveXjVersion(3)
        compare(fido.stepIndex, 2)
        verify(findChild(fido, "ringNfcPicture").visible)
        verify(!findChild(fido, "stickNfcPicture1").visible)

        // Another active device: none left, so the pairing ring decides.
        gettingStartedWorld.setActiveDevice(0)
        compare(fido.deviceType, 3)
    }

    // An active device that does not know its type yet (0) leaves the choice
    // to the pairing ring's serial.
    function test_activeDeviceWithoutType() {
        gettingStartedWorld.setPairingSerial("K0000001")
        gettingStartedWorld.setActiveDevice(3)
        gettingStartedWorld.setActiveXjVersion(0)
        const battery = createTemporaryObject(batteryPage, testCase)
        compare(battery.deviceType, 4)
    }
}
