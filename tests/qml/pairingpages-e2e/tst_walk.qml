import QtQuick
import QtQuick.Controls
import QtTest
import brain
import VaxonApp
import "qrc:/qt/qml/VaxonApp/AppMain.js" as JS

// The set-up walked end to end as a user does it, on the real pairing
// controller and connector, the virtual ring on the virtual radio and the
// real pages: a new ring up to the running connection, and a set-up ring
// through authentication, the list and the connection to the completion page
// and the home page.
TestCase {
    id: testCase
    name: "PairingWalk"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    readonly property string ringId: "C0:FF:EE:00:00:01"

    // The main window's names that the flow and the home entry reach.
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
        id: homePage
        Item { objectName: "homePage" }
    }
    QtObject {
        id: main
        function launchUnpairedSupportPage() {}
    }
    // As the main window wires them.
    Component {
        id: flowComponent
        PairDeviceFlow {
            onPairingFlowComplete: applicationStackView.replace(allDonePage, {}, StackView.PushTransition)
        }
    }
    Component {
        id: allDonePage
        AllDonePage {
            onFinished: JS.doEnterHomeScreen()
        }
    }

    property var flow: null

    function init() {
        pairingWorld.setAdapterOn(true)
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PoweredOn)
    }

    function cleanup() {
        applicationStackView.clear(StackView.Immediate)
        flow = null
        ringPairController.terminateFlow()
        pairingWorld.removePairedDevices()
        pairingWorld.resetDevices(false)
        wait(0)
    }

    function page() { return flow.stackView.currentItem }

    function expectPage(objectName, timeout) {
        tryVerify(() => page() && page().objectName === objectName && !flow.stackView.busy, timeout || 5000,
                  "expected " + objectName + ", got " + (page() ? page().objectName : "nothing"))
        return page()
    }

    function click(name, within) {
        const item = findChild(within || page(), name)
        verify(item, name + " on " + page().objectName)
        mouseClick(item)
    }

    function walkToThePath(path) {
        flow = applicationStackView.push(flowComponent, {}, StackView.Immediate)
        expectPage("ringTypeSelectionPage")
        click("ringOption")
        click("continueButton")
        expectPage("pathSelectionIntro")
        click("gotItButton")
        expectPage("pathSelectionPage")
        click(path)
        click("continueButton")
    }

    // The device list inside the flow's device-selection page, with the ring's row.
    function ringRow() {
        const list = expectPage("deviceSelectionPage")
        const connectPage = findChild(list, "deviceConnectPage")
        let row = null
        tryVerify(() => (row = findChild(connectPage, "deviceRow_" + ringId)) !== null, 5000, "the ring is listed")
        waitForRendering(list)
        return row
    }

    function connectingScreen() {
        const screen = expectPage("connectingRingXJ3Screen")
        const views = []
        screen.viewIndexChanged.connect(() => views.push(screen.viewIndex))
        return { screen: screen, views: views }
    }

    function bottomLine(screen) {
        return findChild(screen, screen.viewIndex === 1 ? "needTapBottomReason" : "plainBottomReason").text
    }

    function test_newRing() {
        pairingWorld.resetDevices(false)
        walkToThePath("newDeviceOption")
        expectPage("findingYourPin")
        click("gotItButton")
        expectPage("placeRingOnCharger")
        click("doneButton")

        const row = ringRow()
        compare(findChild(row, "displayModel").text, "Vaxon Ring")
        tryCompare(findChild(row, "batteryPercent"), "text", "85%")
        verify(findChild(row, "battery").visible)
        mouseClick(findChild(row, "rowButton"))
        compare(findChild(row, "reason").text, "Enter pairing mode before continuing")
        click("connectButton")

        const connecting = connectingScreen()
        const screen = connecting.screen
        tryCompare(screen, "viewIndex", 1)
        tryCompare(screen, "connectorHint", "Please tap the fingerprint sensor")
        compare(bottomLine(screen), "Please tap the fingerprint sensor")
        // It waits for the tap.
        wait(300)
        compare(page(), screen)
        compare(screen.viewIndex, 1)
        compare(bottomLine(screen), "Please tap the fingerprint sensor")

        pairingWorld.virtualRing.tap()
        tryVerify(() => connecting.views.indexOf(0) >= 0, 10000, "the plain view once the ring is tapped")
        compare(ringPairController.pairNewRing, true)
    }

    function test_setUpRing() {
        pairingWorld.resetDevices(true)
        walkToThePath("registeredDeviceOption")
        const auth = expectPage("ringAuthPage")
        compare(auth.currentProgress, 1)
        click("nextButton")
        compare(auth.currentProgress, 2)
        click("nextButton")

        const row = ringRow()
        compare(findChild(row, "displayModel").text, "Vaxon Ring")
        mouseClick(findChild(row, "rowButton"))
        compare(findChild(row, "reason").text, "Enter pairing mode before continuing")
        verify(findChild(row, "reason").visible)
        click("connectButton")

        const connecting = connectingScreen()
        const screen = connecting.screen
        const blueHint = "<font color=\"#D9D9D9D9\">While your device is pulsing Blue, <b>tap the</b> fingerprint sensor <b>twice</b> to connect</font>"
        tryCompare(screen, "connectorHint", blueHint)
        compare(screen.viewIndex, 1)
        verify(String(findChild(screen, "mainImage").source).endsWith("resources/app/XJ3_Interactions_on_hand.png"))
        wait(300)
        compare(page(), screen)

        pairingWorld.virtualRing.doubleTap()
        tryVerify(() => applicationStackView.currentItem && applicationStackView.currentItem.objectName === "allDonePage"
                  && !applicationStackView.busy, 30000, "the all-done page once the ring is paired")
        verify(connecting.views.indexOf(0) >= 0, "the plain view while connecting")
        const done = applicationStackView.currentItem
        // Paired with the system, and the app's device is paired.
        verify(pairingWorld.virtualRing.bonded)
        verify(ring.isPaired)
        mouseClick(findChild(done, "mainButton"))
        tryVerify(() => applicationStackView.currentItem.objectName === "homePage" && !applicationStackView.busy, 5000)
        compare(applicationStackView.depth, 1)
    }
}
