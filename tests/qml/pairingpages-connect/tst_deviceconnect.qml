import QtQuick
import QtTest
import VaxonStyle as Style
import VaxonApp

// The device list on the pairing connector's real discovery model, fed by the
// virtual radio: the searching and devices-found views, the rows and their
// reasons per verdict, the choice, the warning and what Connect passes on.
TestCase {
    id: testCase
    name: "DeviceConnectPage"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    readonly property string ringId: "C0:FF:EE:00:00:01"
    readonly property string otherId: "C0:FF:EE:00:00:03"

    Component { id: pageComponent; DeviceConnectPage { width: 393; height: 852 } }
    Component { id: spyComponent; SignalSpy {} }

    property var page: null
    property var chosen: null

    // The device list of a new-ring search, as the pairing flow opens it.
    function openPage(ringSetUp, otherRingOnAir) {
        pairingWorld.resetDevices(ringSetUp)
        pairingWorld.otherRing.advertising = otherRingOnAir
        ringPairController.selectedXj = 3
        ringPairController.pairNewRing = true
        ringPairController.connectForPairing()
        page = createTemporaryObject(pageComponent, testCase,
                                     { connectorReference: ringPairController.pairingConnector })
        chosen = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "deviceItemChosen" })
        return page
    }

    function cleanup() {
        ringPairController.terminateFlow()
        pairingWorld.resetDevices(false)
        pairingWorld.virtualRing.advertising = true
        page = null
        wait(0)
    }

    function viewId() {
        const stack = findChild(page, "viewStack")
        return stack.currentItem ? stack.currentItem.viewId : ""
    }

    function row(id) { return findChild(page, "deviceRow_" + id) }

    function waitForRow(id) {
        tryVerify(() => viewId() === "devicesFound" && row(id), 5000, "row " + id)
        waitForRendering(page)
        return row(id)
    }

    function connect() { mouseClick(findChild(page, "connectButton")) }
    function warning() { return findChild(page, "chooseWarning") }

    function test_searchingUntilTheFirstDeviceAndWhenTheListEmpties() {
        pairingWorld.virtualRing.advertising = false
        openPage(false, false)
        compare(viewId(), "searchingForDevices")
        wait(200)
        compare(viewId(), "searchingForDevices")
        compare(findChild(page, "searchingCancelButton").text, "Cancel")
        verify(!findChild(page, "topHint").visible)

        pairingWorld.virtualRing.advertising = true
        const first = waitForRow(ringId)
        const foundView = findChild(page, "viewStack").currentItem
        mouseClick(findChild(first, "rowButton"))
        compare(page.selectedDeviceIndex, ringId)

        // A set-up device in pairing mode is of no use to a new-device search:
        // the model drops it, the list is empty, the page searches again.
        pairingWorld.virtualRing.setUp = true
        pairingWorld.virtualRing.doubleTap()
        tryCompare(ringPairController.pairingConnector.discoveryModel, "ringCount", 0, 5000)
        compare(viewId(), "searchingForDevices")

        // Back to an idle new ring: a fresh list with the kept choice checked.
        pairingWorld.resetDevices(false)
        const again = waitForRow(ringId)
        verify(findChild(page, "viewStack").currentItem !== foundView)
        verify(findChild(again, "rowButton").checked)
    }

    function test_modelListingAtCreationShowsDevicesAtOnce() {
        openPage(false, true)
        const model = ringPairController.pairingConnector.discoveryModel
        tryVerify(() => model.ringCount === 2, 5000, "both rings listed")
        const second = createTemporaryObject(pageComponent, testCase,
                                             { connectorReference: ringPairController.pairingConnector })
        const stack = findChild(second, "viewStack")
        compare(stack.currentItem.viewId, "devicesFound")
        compare(stack.depth, 1)
    }

    function test_rows_data() {
        const red = Style.VaxonStyleDefs.redColor
        const grey = Style.VaxonStyleDefs.neutralWhiteT85
        const white = Style.VaxonStyleDefs.neutralWhite
        return [
            { tag: "in set-up mode", prepare: r => r.tap(), id: ringId, model: "Vaxon Ring", battery: "85%",
              first: white, reason: null, secondary: null, passes: true },
            { tag: "idle on its battery", prepare: r => {}, id: ringId, model: "Vaxon Ring", battery: "85%",
              first: white, reason: "Enter pairing mode before continuing", reasonColour: grey, secondary: null,
              passes: true },
            { tag: "battery at 40 %", prepare: r => { r.batteryLevel = 40 }, id: ringId, model: "Vaxon Ring",
              battery: "40%", first: grey, reason: "The minimum required battery level is 50%.", reasonColour: red,
              secondary: "Please connect the device to the charger and allow it to charge to 50% battery.",
              passes: false },
            { tag: "already set up", prepare: r => { r.setUp = true }, id: ringId, model: "Vaxon Ring",
              battery: "85%", first: grey,
              reason: "You can't select this device. Device has already been configured", reasonColour: red,
              secondary: "Please hit Cancel and set up your device as a device with already saved fingerprints.",
              passes: false },
        ]
    }

    function test_rows(data) {
        openPage(false, false)
        data.prepare(pairingWorld.virtualRing)
        const r = waitForRow(data.id)
        tryVerify(() => findChild(r, "batteryPercent").text === data.battery, 5000)
        compare(findChild(r, "displayModel").text, data.model)
        verify(findChild(r, "displayName").text.startsWith("Vaxon Ring Gen"), findChild(r, "displayName").text)
        compare(findChild(r, "displayName").textFormat, Text.PlainText)
        verify(findChild(r, "battery").visible)
        verify(Qt.colorEqual(findChild(r, "displayModel").color, data.first), "first line colour")
        verify(!findChild(r, "reason").visible)
        verify(!findChild(r, "secondaryReason").visible)

        mouseClick(findChild(r, "rowButton"))
        verify(findChild(r, "rowButton").checked)
        compare(findChild(r, "reason").visible, data.reason !== null)
        if (data.reason !== null) {
            compare(findChild(r, "reason").text, data.reason)
            verify(Qt.colorEqual(findChild(r, "reason").color, data.reasonColour), "reason colour")
        }
        compare(findChild(r, "secondaryReason").visible, data.secondary !== null)
        if (data.secondary !== null)
            compare(findChild(r, "secondaryReason").text, data.secondary)

        connect()
        compare(chosen.count, data.passes ? 1 : 0)
        compare(warning().visible, !data.passes)
        if (data.passes) {
            compare(chosen.signalArguments[0][0], data.id)
            // The page stays as it is; each press passes the device on again.
            connect()
            compare(chosen.count, 2)
        }
    }

    function test_connectWithNothingChosenWarnsForThreeSeconds() {
        openPage(false, false)
        const r = waitForRow(ringId)
        verify(!warning().visible)
        connect()
        compare(chosen.count, 0)
        verify(warning().visible)
        compare(warning().text, "Select an option to continue")
        const timer = findChild(warning(), "hideTimer")
        compare(timer.interval, 3000)
        verify(timer.running)
        timer.triggered()
        verify(!warning().visible)
        connect()
        verify(warning().visible)
        // A choice that may be passed on hides it at once.
        mouseClick(findChild(r, "rowButton"))
        verify(!warning().visible)
        connect()
        compare(chosen.count, 1)
    }

    // The verdict is the one the device has when Connect is pressed: a chosen
    // ring whose battery falls below the set-up minimum, or that left the
    // list, is never passed on.
    function test_connectUsesTheChosenDevicesCurrentVerdict() {
        openPage(false, true)
        const ring = pairingWorld.virtualRing
        mouseClick(findChild(waitForRow(ringId), "rowButton"))
        waitForRow(otherId)

        ring.batteryLevel = 40
        tryVerify(() => findChild(row(ringId), "batteryPercent").text === "40%", 5000)
        verify(findChild(row(ringId), "rowButton").checked)
        connect()
        compare(chosen.count, 0)
        verify(warning().visible)

        ring.batteryLevel = 85
        tryVerify(() => findChild(row(ringId), "batteryPercent").text === "85%", 5000)
        connect()
        compare(chosen.count, 1)
        compare(chosen.signalArguments[0][0], ringId)

        // The ring leaves the list (a set-up ring in pairing mode is not
        // listed for a new-ring search); the other ring stays.
        ring.setUp = true
        ring.doubleTap()
        tryVerify(() => row(ringId) === null, 5000, "the ring left the list")
        compare(viewId(), "devicesFound")
        compare(page.selectedDeviceIndex, ringId)
        connect()
        compare(chosen.count, 1)
        verify(warning().visible)
    }
}
