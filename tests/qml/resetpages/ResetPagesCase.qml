import QtQuick
import QtQuick.Controls
import QtTest
import "../shared/picturecheck.js" as Picture

// Shared set-up of the maintenance pages' tests: the stand-ins back to an idle
// world before each test, and helpers to find and press the pages' controls.
TestCase {
    id: testCase
    when: windowShown
    visible: true
    width: 393
    height: 800

    property QtObject noActiveDevice: null
    Component { id: activeDeviceComponent; QtObject { property int xjVersion: 0; property bool isPaired: false } }

    function resetFakes() {
        fakes.app.isPaired = true
        fakes.app.tosAccepted = true
        fakes.app.deviceManager.activeDevice = activeDeviceComponent.createObject(testCase)
        fakes.app.deviceManager.devices = []
        fakes.ring.serialNumber = ""
        fakes.ringPairController.selectedXj = 0
        fakes.bluetoothStateManager.bluetoothState = 4
        fakes.resetController.flowState = 0
        fakes.resetController.calls = []
        fakes.resetController.connector.connectorHint = ""
        fakes.resetController.connector.extraHint = ""
        fakes.resetController.connector.discoveryModel.clear()
    }

    // A device of the registry with its type number and paired state.
    function registryDevice(xjVersion, paired) {
        return activeDeviceComponent.createObject(testCase, { xjVersion: xjVersion, isPaired: paired })
    }

    function make(component, properties) {
        const item = createTemporaryObject(component, testCase,
                                           Object.assign({ width: testCase.width, height: testCase.height },
                                                         properties || {}))
        verify(item, "page created")
        return item
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function press(item, name) {
        const button = child(item, name)
        tryVerify(() => button.visible && button.enabled, 3000, name + " clickable")
        mouseClick(button)
    }

    // The title a page's header shows.
    function titleOf(page) {
        const header = page.header
        return header ? header.pageTitle : ""
    }

    // The header's buttons, as the toolbar loads them.
    function headerButton(page, side) {
        const loader = findChild(page.header, side === "left" ? "leftButtonLoader" : "rightButtonLoader")
        return loader ? loader.item : null
    }
    function clickClose(page) {
        const button = headerButton(page, "right")
        verify(button && button.visible, "close button shown")
        mouseClick(button)
    }
    function clickBack(page) {
        const button = headerButton(page, "left")
        verify(button && button.visible, "back button shown")
        mouseClick(button)
    }

    function settle(stack) {
        tryVerify(() => !stack.busy, 3000, "stack transition ends")
    }

    // Checks what an item shows (its picture and its layout, with the open
    // sheets) and saves it when the run names a screenshot folder.
    function shoot(item, name) {
        waitForRendering(item)
        const image = grabImage(item)
        const wrong = Picture.pageProblem(image, item, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/" + name + ".png")
    }
}
