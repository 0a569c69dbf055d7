import QtQuick
import QtQuick.Controls
import QtTest
import brain
import VaxonApp
import "qrc:/qt/qml/VaxonApp/AppMain.js" as JS

// The set-up of a new device through the real flow page and pages, on the real
// pairing controller with the virtual ring and stick ("pairingWorld"): the
// user's clicks in the app, the device's tap and sensor touches, up to the
// stored fingerprint and the paired device.
TestCase {
    id: testCase
    name: "EnrolmentFlow"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true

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
    // The home page's device tab, with no firmware update on offer.
    Component {
        id: homePage
        Item {
            objectName: "homePage"
            HomePageRingTab {
                objectName: "ringTab"
                width: 353
            }
        }
    }
    QtObject {
        id: bundleUpdateController
        property QtObject bgFotaManager: QtObject {
            property int state: 0
            property string updateTargetSerial: ""
        }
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
    QtObject {
        id: main
        function launchUnpairedSupportPage() {}
    }

    property var flow: null
    property var screens: []
    property int flowCompletions: 0

    Connections {
        target: ringPairController
        function onScreenIdChanged(newScreenId, transitionId) {
            testCase.screens = testCase.screens.concat([newScreenId])
        }
    }
    Connections {
        target: testCase.flow
        ignoreUnknownSignals: true
        function onPairingFlowComplete() { testCase.flowCompletions += 1 }
    }

    function init() {
        pairingWorld.setAdapterOn(true)
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PoweredOn)
        screens = []
        flowCompletions = 0
    }

    function cleanup() {
        if (flow && flow.errorDialog)
            flow.errorDialog.close()
        applicationStackView.clear(StackView.Immediate)
        flow = null
        ringPairController.terminateFlow()
        pairingWorld.holdDelayedSteps(false)
        wait(0)
    }

    function openFlow() {
        applicationStackView.push(bottomPage, {}, StackView.Immediate)
        flow = applicationStackView.push(flowComponent, {}, StackView.Immediate)
        verify(flow)
        tryVerify(() => flow.stackView.currentItem && !flow.stackView.busy, patience, "the flow shows a page")
    }

    function page() { return flow ? flow.stackView.currentItem : null }

    function click(name, within) {
        const item = findChild(within || page(), name)
        verify(item, name + " on " + page().objectName)
        mouseClick(item)
    }

    // A starved process (the whole suite beside other sanitizer builds) can
    // take long to answer a device or to end a page transition: every wait
    // for the flow or a device is generous, every check exact.
    readonly property int patience: 30000

    // Where the flow stands, for the message of a wait that ran out.
    function flowState() {
        const shown = page() ? page().objectName : "nothing"
        const dialog = flow && flow.errorDialog && flow.errorDialog.opened ? ", error dialog open" : ""
        return shown + " (screen " + ringPairController.screenId + ", state " + ringPairController.flowState
                + ", screens " + screens.join("/") + dialog + ")"
    }

    // Waits up to the limit for the condition; a failure names where the flow
    // stands when the wait ran out, not where it stood when it began.
    function awaitFlow(condition, what) {
        for (let waited = 0; !condition() && waited < patience; waited += 50)
            wait(50)
        verify(condition(), what + "; now " + flowState())
    }

    function expectPage(objectName) {
        awaitFlow(() => page() && page().objectName === objectName && !flow.stackView.busy, "expected " + objectName)
        return page()
    }

    // From the type page to the device list, where the device is chosen once
    // it shows up after its tap.
    function reachConnection(kind) {
        expectPage("ringTypeSelectionPage")
        click(kind === "stick" ? "stickOption" : "ringOption")
        click("continueButton")
        expectPage("pathSelectionIntro")
        click("gotItButton")
        expectPage("pathSelectionPage")
        click("newDeviceOption")
        click("continueButton")
        expectPage("findingYourPin")
        click("gotItButton")
        expectPage("placeRingOnCharger")
        click("doneButton")
        const list = expectPage("deviceSelectionPage")
        pairingWorld.tapDevice(kind)
        const id = pairingWorld.deviceId(kind)
        const connectPage = findChild(list, "deviceConnectPage")
        let row = null
        awaitFlow(() => (row = findChild(connectPage, "deviceRow_" + id)) !== null, "the device shows up in the list")
        waitForRendering(list)
        mouseClick(findChild(row, "rowButton"))
        click("connectButton")
    }

    function chooseFinger(hand, finger) {
        const selector = expectPage("fingerprintScanSelector")
        click("handFrame" + hand)
        click("fingerFrame" + finger)
        click("scanButton")
    }

    // One image: the ring waits for the finger, the user touches the sensor.
    function touch(kind) {
        awaitFlow(() => pairingWorld.waitsForSensorTouch(kind), "the device waits for the finger")
        pairingWorld.touchSensor(kind)
    }

    function afterConnection() {
        return screens.filter(id => id === RingPairController.RingVerificationCompleteScreen
                              || id === RingPairController.PutYourRingOnFts
                              || id === RingPairController.SelectFingerScreen)
    }

    // Walks the set-up of one new device from the type page, `rejectAt` being
    // the image whose tap is rejected first. Returns the scan page's stages.
    function enrol(kind, hand, finger, name, rejectAt) {
        reachConnection(kind)
        expectPage("connectingRingXJ3Screen")
        if (kind === "ring") {
            const putOn = expectPage("putOnYourRingFTS")
            compare(putOn.mainTitle, "Put On Your Ring")
            click("mainButton")
        }
        chooseFinger(hand, finger)
        const scan = expectPage("fingerprintScanPage")
        const footer = findChild(scan, "fingerNameText")
        verify(footer.text.endsWith("\">You've chosen to scan</font> " + name), footer.text)
        const warning = findChild(scan, "scanWarning")
        const picture = findChild(scan, "stagePicture")
        const stages = []
        for (let image = 1; image <= 25; ++image) {
            if (image === rejectAt) {
                // A tap the device does not take: the warning shows, the
                // stage stays, and the next accepted image hides it. The page
                // also hides it by itself after three seconds, and a starved
                // test may look later than that: the showing is recorded as
                // it happens.
                let warned = false
                const recordWarning = () => { warned = warned || warning.visible }
                warning.visibleChanged.connect(recordWarning)
                pairingWorld.rejectNextImages(kind, 1)
                touch(kind)
                awaitFlow(() => warned, "warning after a rejected image")
                warning.visibleChanged.disconnect(recordWarning)
                compare(scan.currentProgress, Math.ceil((image - 1) / 5))
            }
            touch(kind)
            if (image < 25) {
                tryCompare(ringPairController, "fingerprintScanBarProgress", image / 25, patience)
                verify(!warning.visible, "hidden by the accepted image " + image)
                const stage = Math.ceil(image / 5)
                compare(scan.currentProgress, stage)
                stages.push(scan.currentProgress)
                verify(String(picture.source).endsWith(kind === "ring" ? "fp_xj3_" + stage + ".png" : "QLN_Interactions.png"),
                       String(picture.source))
                compare(findChild(scan, "statusText").text, scan.getStatusText(stage))
            }
        }
        return stages
    }

    // First start of the set-up: a new ring, worn, left index, one rejected tap.
    function test_a_newRingFromTheStart() {
        pairingWorld.prepareNewDevice("ring")
        // The pause between the commit and the pairing runs when the test
        // says so, not when a starved test has already waited it out.
        pairingWorld.holdDelayedSteps(true)
        openFlow()
        const stages = enrol("ring", 0, 3, "left hand index finger", 8)
        compare(stages[4], 1)
        compare(stages[5], 2)
        compare(stages[20], 5)
        // The commit starts from the scan page's own 500 ms timer.
        const storing = expectPage("storingToSecureElement")
        tryVerify(() => findChild(storing, "progressAnimation2").running || storing.storeProgressInternal === 1, patience,
                  "the device confirmed the commit")
        compare(flowCompletions, 0)
        verify(pairingWorld.delayedSteps() > 0, "the pairing waits for its pause after the commit")
        pairingWorld.runDelayedSteps()
        tryCompare(testCase, "flowCompletions", 1, patience)
        tryVerify(() => applicationStackView.currentItem && applicationStackView.currentItem.objectName === "allDonePage"
                  && !applicationStackView.busy, patience, "the all-done page once the ring is stored")
        mouseClick(findChild(applicationStackView.currentItem, "mainButton"))
        tryVerify(() => applicationStackView.currentItem.objectName === "homePage" && !applicationStackView.busy, patience,
                  "the home page")
        compare(applicationStackView.depth, 1)
        // The home tab shows the active device: the registry's, else the
        // primary one ("ring"); its "Saved fingerprints" row reads its name.
        const tab = findChild(applicationStackView.currentItem, "ringTab")
        verify(tab.activeRing.isPaired, "the new ring is paired and active")
        const row = findChild(tab, "savedFingerprintsRow")
        verify(row.visible)
        compare(findChild(row, "keyLabel") ? findChild(row, "keyLabel").text : row.itemKey, "Saved fingerprints")
        compare(findChild(row, "valueLabel").text, "Left Index")
        // The put-on page came between the connection and the finger choice.
        compare(afterConnection(), [RingPairController.PutYourRingOnFts, RingPairController.SelectFingerScreen])
    }

    // A stick as second device: no put-on page, its own finger named on the
    // scan page (the first ring keeps left index), then a refused commit whose
    // "Cancel" returns to the type page.
    function test_b_secondDeviceStick() {
        verify(ring.isPaired, "the ring of the first walk is paired")
        compare(ring.scanFingerNameForFts(), "left hand index finger")
        pairingWorld.prepareNewDevice("stick")
        pairingWorld.refuseCommit("stick", "Flash busy")
        openFlow()
        ringPairController.beginFlowForSecondDevice()
        enrol("stick", 1, 4, "right hand thumb finger", 3)
        compare(afterConnection(), [RingPairController.SelectFingerScreen])
        compare(ring.scanFingerNameForFts(), "left hand index finger")
        expectPage("storingToSecureElement")
        awaitFlow(() => flow.errorDialog.opened, "error dialog")
        compare(findChild(flow.errorDialog.contentItem, "titleLabel").text, "Secure Element Failure")
        compare(findChild(flow.errorDialog.contentItem, "descriptionLabel").text, "Unable to commit fingerprint to Secure Element")
        compare(page().objectName, "storingToSecureElement")
        let cancel = null
        for (let i = 0; i < 2; ++i) {
            const button = findChild(flow.errorDialog.contentItem, "dialogButton" + i)
            if (button && button.text === "Cancel")
                cancel = button
        }
        verify(cancel, "Cancel button")
        mouseClick(cancel)
        expectPage("ringTypeSelectionPage")
        compare(flowCompletions, 0)
    }
}
