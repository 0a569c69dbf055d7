import QtQuick
import QtTest
import VaxonApp

// The factory reset end to end: the flow and its pages on the real reset
// controller, registry and application, against the virtual ring.
TestCase {
    id: testCase
    name: "ResetEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 800

    Component { id: flowComponent; FactoryResetFlow { width: testCase.width; height: testCase.height } }
    Component { id: spyComponent; SignalSpy {} }

    property var flow: null
    property var closeSpy: null
    property var loggedOutSpy: null

    function cleanup() {
        if (flow) {
            flow.destroy()
            flow = null
        }
        wait(0)
    }

    // Opens the flow and presses "Connect" on its intro.
    function startReset() {
        flow = flowComponent.createObject(testCase)
        verify(flow)
        closeSpy = createTemporaryObject(spyComponent, this, { target: flow, signalName: "closeFlow" })
        loggedOutSpy = createTemporaryObject(spyComponent, this, { target: flow, signalName: "userLoggedOut" })
        const connect = findChild(flow.stackView.currentItem, "connectButton")
        mouseClick(connect)
        tryVerify(() => !flow.stackView.busy && flow.stackView.depth === 2)
        return flow.stackView.currentItem
    }

    function viewOf(resetPage) { return resetPage.stackView.currentItem }

    function waitForView(resetPage, name, timeout) {
        tryVerify(() => viewOf(resetPage) && viewOf(resetPage).objectName === name && !resetPage.stackView.busy,
                  timeout || 20000, "view " + name + ", now " + (viewOf(resetPage) ? viewOf(resetPage).objectName : "none"))
        return viewOf(resetPage)
    }

    function pressGotIt(view) {
        const button = findChild(view, "mainButton")
        verify(button)
        mouseClick(button)
    }

    function test_lastPairedRingIsReset() {
        resetWorld.prepare(1)
        verify(resetWorld.storedDeviceKeys().length === 1, "one ring stored before")
        const page = startReset()
        const success = waitForView(page, "resetSuccessPage")
        compare(success.header.pageTitle, "Factory reset complete!")
        verify(!resetWorld.ringIsSetUp(0), "the ring was wiped")
        // The registry empties in the background, the success view stays.
        tryVerify(() => resetWorld.deviceCount() === 0, 10000)
        tryVerify(() => !resetWorld.isPaired(), 10000)
        compare(resetWorld.storedDeviceKeys(), [])
        compare(viewOf(page), success)
        pressGotIt(success)
        compare(loggedOutSpy.count, 1)
        compare(closeSpy.count, 0)
    }

    function test_oneOfTwoRingsIsReset() {
        resetWorld.prepare(2)
        const page = startReset()
        waitForView(page, "resetSuccessPage")
        tryVerify(() => resetWorld.deviceCount() === 1, 10000)
        verify(resetWorld.isPaired())
        verify(!resetWorld.ringIsSetUp(0))
        verify(resetWorld.ringIsSetUp(1), "the other ring kept")
        pressGotIt(viewOf(page))
        compare(closeSpy.count, 1)
        compare(loggedOutSpy.count, 0)
    }

    // "Got it" before the system answered the unpair: the wiped ring still
    // leaves the registry, and the flow ends as the final pairing says.
    function test_gotItBeforeTheSystemUnpairAnswered_data() {
        return [
            { tag: "the only ring", rings: 1, closes: 0, logsOut: 1 },
            { tag: "one of two rings", rings: 2, closes: 1, logsOut: 0 },
        ]
    }

    function test_gotItBeforeTheSystemUnpairAnswered(data) {
        resetWorld.prepare(data.rings)
        resetWorld.holdSystemUnpair()
        const page = startReset()
        const success = waitForView(page, "resetSuccessPage")
        compare(resetWorld.deviceCount(), data.rings, "the system has not answered yet")
        pressGotIt(success)
        compare(resetWorld.deviceCount(), data.rings - 1)
        compare(resetWorld.isPaired(), data.rings > 1)
        compare(closeSpy.count, data.closes)
        compare(loggedOutSpy.count, data.logsOut)
        compare(viewOf(page), success, "the success view stays while the page leaves")
        verify(!resetWorld.ringIsSetUp(0))
        if (data.rings > 1)
            verify(resetWorld.ringIsSetUp(1), "the other ring kept")
    }

    function test_refusedResetShowsTheFailure() {
        resetWorld.prepare(1)
        resetWorld.injectFault("refuse", "reset")
        const page = startReset()
        const failure = waitForView(page, "resetFailurePage")
        compare(failure.header.pageTitle, "Factory reset failed")
        compare(resetWorld.deviceCount(), 1)
        verify(resetWorld.ringIsSetUp(0))
        // "Try again" runs the reset anew, and this time the ring acknowledges.
        mouseClick(findChild(failure, "tryAgainButton"))
        waitForView(page, "resetSuccessPage")
    }

    // A ring that keeps its link up and never answers was not reset.
    function test_silentRingWithItsLinkUpFails() {
        resetWorld.prepare(1)
        resetWorld.injectFault("silence", "reset")
        const page = startReset()
        let sawSuccess = false
        const watcher = () => { if (viewOf(page) && viewOf(page).objectName === "resetSuccessPage") sawSuccess = true }
        page.stackView.currentItemChanged.connect(watcher)
        tryVerify(() => viewOf(page).objectName === "factoryResetSpinner"
                        && viewOf(page).statusText === "Factory reset in progress", 20000)
        tryVerify(() => resetWorld.requestCount("reset") === 1, 10000)
        // Leaving is not offered while the reset command is out: Cancel and
        // close are disabled, back does nothing.
        verify(!findChild(viewOf(page), "cancelButton").enabled)
        verify(!findChild(viewOf(page), "closeButton").enabled)
        mouseClick(findChild(viewOf(page), "cancelButton"))
        mouseClick(findChild(viewOf(page), "closeButton"))
        flow.goBack()
        compare(closeSpy.count, 0)
        wait(600) // past the acknowledgement's grace time
        compare(viewOf(page).statusText, "Factory reset in progress")
        resetWorld.passRequestDeadlines()
        waitForView(page, "resetFailurePage")
        page.stackView.currentItemChanged.disconnect(watcher)
        verify(!sawSuccess, "never the success view")
        compare(resetWorld.deviceCount(), 1)
    }

    function test_noPairedRingSelectsFirst() {
        resetWorld.prepare(0)
        const page = startReset()
        const selection = waitForView(page, "unpairedLookupPage")
        const list = findChild(selection, "deviceConnectPage")
        tryVerify(() => list.discoveryModel && list.discoveryModel.ringCount > 0, 20000, "the ring is listed")
        list.deviceItemChosen(resetWorld.virtualRingId())
        waitForView(page, "resetSuccessPage")
        verify(!resetWorld.ringIsSetUp(0))
    }

    function test_chargerHints() {
        resetWorld.prepare(1)
        resetWorld.virtualRing.onCharger = false
        const page = startReset()
        tryVerify(() => viewOf(page).objectName === "factoryResetSpinner"
                        && viewOf(page).hintText === "<b>Please connect device<br/>to a charge cable</b>", 20000)
        compare(viewOf(page).statusText, "Searching for the device")
        verify(findChild(viewOf(page), "cancelButton").enabled, "searching can be left")
        verify(findChild(viewOf(page), "closeButton").enabled)
        compare(viewOf(page).hintText2, "If already on charger, please disconnect and reconnect it")
        resetWorld.virtualRing.name = "KEY-0001"
        tryVerify(() => viewOf(page).hintText === "<b>Please connect device<br/>to a usb port</b>", 20000)
        resetWorld.virtualRing.onCharger = true
        waitForView(page, "resetSuccessPage")
    }
}
