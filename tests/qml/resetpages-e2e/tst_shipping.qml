import QtQuick
import QtTest
import VaxonApp

// Shipping mode end to end: the flow with its own controller on the app's
// primary ring, against the virtual ring off its charger.
TestCase {
    id: testCase
    name: "ShippingEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 800

    Component { id: flowComponent; PowerOff { width: testCase.width; height: testCase.height } }

    property var flow: null

    function cleanup() {
        if (flow) {
            flow.destroy()
            flow = null
        }
        wait(0)
    }

    function open(pairedRings) {
        resetWorld.prepare(pairedRings)
        resetWorld.virtualRing.onCharger = false
        flow = flowComponent.createObject(testCase)
        verify(flow)
        compare(flow.stackView.currentItem.objectName, "shippingIntroPage")
        mouseClick(findChild(flow.stackView.currentItem, "continueButton"))
    }

    function waitForPage(name) {
        tryVerify(() => flow.stackView.currentItem.objectName === name, 20000,
                  "page " + name + ", now " + flow.stackView.currentItem.objectName)
        return flow.stackView.currentItem
    }

    function test_outcomes_data() {
        return [
            { tag: "acknowledged", fault: "", page: "shippingSuccessPage", poweredOn: false },
            { tag: "refused", fault: "refuse", page: "shippingFailurePage",
              reason: "Device refused to enter shipping mode", poweredOn: true },
            { tag: "link dropped", fault: "drop", page: "shippingFailurePage",
              reason: "Bluetooth connection error", poweredOn: true },
        ]
    }

    function test_outcomes(data) {
        resetWorld.prepare(1)
        if (data.fault !== "")
            resetWorld.injectFault(data.fault, "system")
        resetWorld.virtualRing.onCharger = false
        flow = flowComponent.createObject(testCase)
        mouseClick(findChild(flow.stackView.currentItem, "continueButton"))
        const page = waitForPage(data.page)
        compare(resetWorld.requestCount("system"), 1)
        if (data.reason !== undefined)
            compare(page.bottomReason, data.reason)
        else
            compare(page.header.pageTitle, "Shipping Mode entered")
        // The disconnection after the acknowledgement leaves the page in place.
        wait(300)
        compare(flow.stackView.currentItem, page)
        tryCompare(resetWorld.virtualRing, "poweredOn", data.poweredOn, 5000)
    }

    function test_unpairedOpensTheDeviceList() {
        open(0)
        const list = waitForPage("shippingDeviceList")
        compare(findChild(list, "deviceConnectPage").pageTitleDevicesFound, "Shipping Mode")
        compare(resetWorld.requestCount("system"), 0)
    }
}
