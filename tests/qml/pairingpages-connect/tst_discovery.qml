import QtQuick
import QtTest
import VaxonApp

// The developer discovery page on the pairing connector's real list: the
// searching view until the list reports a first device, the read-only rows
// with the model's battery level, and the debug line in developer builds.
TestCase {
    id: testCase
    name: "RingDiscoveryPage"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Component { id: pageComponent; RingDiscoveryPage { width: 393; height: 852 } }
    Component { id: spyComponent; SignalSpy {} }

    function cleanup() {
        ringPairController.terminateFlow()
        pairingWorld.resetDevices(false)
        pairingWorld.virtualRing.advertising = true
        pairingWorld.virtualStick.advertising = true
        pairingWorld.setExternalRelease(false)
        wait(0)
    }

    function current(page) { return findChild(page, "viewStack").currentItem }

    function test_withoutConnector() {
        const page = createTemporaryObject(pageComponent, testCase)
        const cancel = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "cancelClicked" })
        compare(current(page).objectName, "searchingView")
        mouseClick(findChild(page, "searchingCancelButton"))
        compare(cancel.count, 1)
        compare(typeof page.goBack, "undefined")
    }

    function test_devicesAfterTheFirstDevice_data() {
        return [ { tag: "developer build", external: false }, { tag: "production build", external: true } ]
    }

    function test_devicesAfterTheFirstDevice(data) {
        pairingWorld.setExternalRelease(data.external)
        pairingWorld.resetDevices(false)
        pairingWorld.virtualStick.advertising = false
        ringPairController.selectedXj = 3
        ringPairController.pairNewRing = true
        ringPairController.connectForPairing()
        const model = ringPairController.pairingConnector.discoveryModel
        tryVerify(() => model.ringCount === 1, 5000)
        const page = createTemporaryObject(pageComponent, testCase,
                                           { ringConnector: ringPairController.pairingConnector })
        // Listed before the page came: it still searches.
        wait(100)
        compare(current(page).objectName, "searchingView")

        // The list empties (the ring leaves a new-device search) and fills
        // again: its first device brings the devices view.
        pairingWorld.virtualRing.setUp = true
        pairingWorld.virtualRing.doubleTap()
        tryCompare(model, "ringCount", 0, 5000)
        compare(current(page).objectName, "searchingView")
        pairingWorld.resetDevices(false)
        pairingWorld.virtualRing.batteryLevel = 64
        tryVerify(() => current(page).objectName === "devicesView" && !findChild(page, "viewStack").busy, 5000)
        const row = findChild(current(page), "deviceRow")
        verify(row)
        compare(findChild(row, "ringName").text, "XJ3-0001")
        compare(findChild(row, "ringName").textFormat, Text.PlainText)
        tryCompare(findChild(row, "batteryPercent"), "text", "64%", 5000)
        verify(findChild(row, "battery").visible)
        compare(findChild(row, "debugString").visible, !data.external)
        verify(findChild(row, "debugString").text.indexOf("MFG") >= 0)

        // Nothing can be chosen, and Connect does nothing.
        const cancel = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "cancelClicked" })
        mouseClick(row)
        verify(!row.checked)
        mouseClick(findChild(current(page), "connectButton"))
        compare(current(page).objectName, "devicesView")
        compare(cancel.count, 0)
        mouseClick(findChild(current(page), "cancelButton"))
        compare(cancel.count, 1)

        // Once shown, the devices view stays when the list empties.
        pairingWorld.virtualRing.setUp = true
        pairingWorld.virtualRing.doubleTap()
        tryCompare(model, "ringCount", 0, 5000)
        wait(100)
        compare(current(page).objectName, "devicesView")
    }
}
