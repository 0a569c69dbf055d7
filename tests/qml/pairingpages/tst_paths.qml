import QtQuick
import QtQuick.Controls
import QtTest
import brain
import VaxonApp

// The roads through the first pages of the set-up, clicked on the real pairing
// controller with the virtual ring and stick ("pairingWorld"): the screens
// passed, the chosen device type and the kind of set-up.
TestCase {
    id: testCase
    name: "PairingPaths"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true

    // Frees the pictures drawn here while the window still exists.
    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }
    width: 400
    height: 800

    // The main window's names that the flow reaches.
    StackView {
        id: applicationStackView
        anchors.fill: parent
    }
    Component {
        id: splashPage
        Item {
            objectName: "splashScreen"
            property bool displaySplash: true
        }
    }
    Component {
        id: ziveZarududEdidezIziv
        Item { objectName: "lightLegend" }
    }
    Component {
        id: bottomPage
        Item { objectName: "below" }
    }
    Component {
        id: flowComponent
        PairDeviceFlow {}
    }
    QtObject {
        id: main
        function launchUnpairedSupportPage() {}
    }

    property var flow: null
    property var screens: []

    Connections {
        target: ringPairController
        function onScreenIdChanged(newScreenId, transitionId) {
            testCase.screens = testCase.screens.concat([newScreenId])
        }
    }

    function init() {
        pairingWorld.setAdapterOn(true)
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PoweredOn)
        screens = []
    }

    function cleanup() {
        applicationStackView.clear(StackView.Immediate)
        flow = null
        pairingWorld.setAdapterOn(true)
        wait(0)
    }

    function openFlow() {
        applicationStackView.push(bottomPage, {}, StackView.Immediate)
        flow = applicationStackView.push(flowComponent, {}, StackView.Immediate)
        verify(flow)
        return settle()
    }

    function settle() {
        tryVerify(() => flow.stackView.currentItem && !flow.stackView.busy, 5000, "the flow shows a page")
        return flow.stackView.currentItem
    }

    function page() { return flow.stackView.currentItem }

    function click(name) {
        const item = findChild(page(), name)
        verify(item, name + " on " + page().objectName)
        mouseClick(item)
    }

    function expectPage(objectName) {
        tryVerify(() => page() && page().objectName === objectName && !flow.stackView.busy, 5000,
                  "expected " + objectName + ", got " + (page() ? page().objectName : "nothing"))
        return page()
    }

    function chooseTypeAndPath(option, path) {
        expectPage("ringTypeSelectionPage")
        click(option)
        click("continueButton")
        expectPage("pathSelectionIntro")
        click("gotItButton")
        expectPage("pathSelectionPage")
        click(path)
        click("continueButton")
    }

    function test_paths_data() {
        return [
            { tag: "new ring", option: "ringOption", path: "newDeviceOption", xj: 3, newRing: true,
              title: "Connect your ring to power", done: "Continue",
              screens: [2, 5, 3, 4, 7, 9], end: "deviceSelectionPage" },
            { tag: "new stick", option: "stickOption", path: "newDeviceOption", xj: 4, newRing: true,
              title: "Connect your Orvalet to USB", done: "Done",
              screens: [2, 5, 3, 4, 7, 9], end: "deviceSelectionPage" },
            { tag: "existing ring", option: "ringOption", path: "registeredDeviceOption", xj: 3, newRing: false,
              screens: [2, 5, 3, 20], end: "ringAuthPage" },
            { tag: "Bluetooth off at the search", option: "ringOption", path: "newDeviceOption", xj: 3,
              newRing: true, offAtSearch: true, title: "Connect your ring to power", done: "Continue",
              screens: [2, 5, 3, 4, 7, 6, 9], end: "deviceSelectionPage" },
        ]
    }

    function test_paths(data) {
        openFlow()
        chooseTypeAndPath(data.option, data.path)
        if (data.newRing) {
            expectPage("findingYourPin")
            click("gotItButton")
            const charger = expectPage("placeRingOnCharger")
            compare(findChild(charger, "doneButton").text, data.done)
            compare(charger.isOrvalet, data.xj === 4)
            verify(findChild(charger, "orvaletBlock").visible === (data.xj === 4))
            verify(findChild(charger, "ringBlock").visible === (data.xj !== 4))
            if (data.offAtSearch) {
                pairingWorld.setAdapterOn(false)
                tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PoweredOff)
            }
            click("doneButton")
            if (data.offAtSearch) {
                const off = expectPage("bluetoothOffScreen")
                compare(findChild(off, "title").text, "Oops, it looks like Bluetooth is off")
                compare(findChild(off, "actionButton").text, "Enable Bluetooth")
                tryVerify(() => findChild(off, "actionButton").enabled)
                click("actionButton")
            }
        }
        expectPage(data.end)
        compare(screens, data.screens)
        compare(ringPairController.selectedXj, data.xj)
        compare(ringPairController.pairNewRing, data.newRing)
    }

    function test_bluetoothOffAtTheStart() {
        pairingWorld.setAdapterOn(false)
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PoweredOff)
        const access = openFlow()
        compare(access.objectName, "bluetoothAccessScreen")
        compare(access.state, "BluetoothOff")
        compare(screens, [1])
        access.goBack()
        tryVerify(() => applicationStackView.currentItem.objectName === "splashScreen" && !applicationStackView.busy)
        compare(applicationStackView.currentItem.displaySplash, false)
        // The flow is gone and has ended the controller's flow.
        tryCompare(ringPairController, "screenId", RingPairController.NoScreenId)
    }

    function test_bluetoothOnAtTheAccessScreenGoesOn() {
        pairingWorld.setAdapterOn(false)
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PoweredOff)
        openFlow()
        tryVerify(() => findChild(page(), "actionButton").enabled)
        click("actionButton")
        expectPage("ringTypeSelectionPage")
        compare(screens, [1, 2])
    }

    function test_continueWithoutChoiceWarns_data() {
        return [ { tag: "device type" }, { tag: "path" } ]
    }

    function test_continueWithoutChoiceWarns(data) {
        openFlow()
        if (data.tag === "path") {
            expectPage("ringTypeSelectionPage")
            click("ringOption")
            click("continueButton")
            expectPage("pathSelectionIntro")
            click("gotItButton")
            expectPage("pathSelectionPage")
        }
        const before = screens.length
        const warning = findChild(page(), "warning")
        verify(!warning.visible)
        click("continueButton")
        verify(warning.visible)
        compare(warning.text, "Select an option to continue")
        const timer = findChild(warning, "hideTimer")
        compare(timer.interval, 3000)
        verify(timer.running)
        // Its time is up.
        timer.triggered()
        verify(!warning.visible)
        // Shown again, then a choice hides it at once.
        click("continueButton")
        verify(warning.visible)
        click(data.tag === "path" ? "newDeviceOption" : "stickOption")
        verify(!warning.visible)
        compare(screens.length, before)
    }

    // Back on each page: the page that follows and what the controller keeps.
    function test_back_data() {
        return [
            { tag: "device type", steps: 0, back: "below" },
            { tag: "symbols", steps: 1, back: "ringTypeSelectionPage", xj: 0 },
            { tag: "path", steps: 2, back: "ringTypeSelectionPage", xj: 0 },
            { tag: "finding the PIN", steps: 3, back: "pathSelectionPage", xj: 3 },
            { tag: "charger", steps: 4, back: "findingYourPin", xj: 3 },
        ]
    }

    function test_back(data) {
        openFlow()
        expectPage("ringTypeSelectionPage")
        click("ringOption")
        const forward = [
            () => { click("continueButton"); expectPage("pathSelectionIntro") },
            () => { click("gotItButton"); expectPage("pathSelectionPage") },
            () => { click("newDeviceOption"); click("continueButton"); expectPage("findingYourPin") },
            () => { click("gotItButton"); expectPage("placeRingOnCharger") },
        ]
        for (let i = 0; i < data.steps; ++i)
            forward[i]()
        findChild(page(), "leftButtonLoader") ? mouseClick(findChild(page(), "leftButtonLoader").item)
                                               : page().goBack()
        if (data.back === "below") {
            tryVerify(() => applicationStackView.currentItem.objectName === "below" && !applicationStackView.busy)
        } else {
            const previous = expectPage(data.back)
            // Pages come back fresh: nothing chosen on the path page.
            if (data.back === "pathSelectionPage")
                compare(previous.selectedPath, -1)
        }
        if (data.xj !== undefined)
            compare(ringPairController.selectedXj, data.xj)
    }
}
