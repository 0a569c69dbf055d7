import QtQuick
import QtTest
import VaxonApp

// The connecting screen: which view, lines and picture each hint code gives
// for the ring and the stick, new or configured; and the pairing connector's
// own hints, live, while the virtual ring changes state.
TestCase {
    id: testCase
    name: "ConnectingScreen"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Component { id: screenComponent; ConnectingRingXJ3Screen { width: 393; height: 852 } }

    // Bound as the pairing flow binds it.
    Component {
        id: boundScreenComponent
        ConnectingRingXJ3Screen {
            width: 393
            height: 852
            loaderStatus: ringPairController.connectionStatusString
            connectorHint: ringPairController.pairingConnector ? ringPairController.pairingConnector.connectorHint : ""
            connectorExtraHint: ringPairController.pairingConnector ? ringPairController.pairingConnector.extraHint : ""
            pairingNewRing: ringPairController.pairNewRing
        }
    }

    readonly property string ringPicture: "resources/app/XJ3_Interactions.png"
    readonly property string handPicture: "resources/app/XJ3_Interactions_on_hand.png"
    readonly property string stickPicture: "resources/app/QLN_Interactions.png"
    readonly property string tapTwice: "<font color=\"#D9D9D9D9\">While your device is pulsing Blue, <b>tap the</b> fingerprint sensor <b>twice</b> to connect</font>"

    function lines(page) {
        const needTap = page.viewIndex === 1
        const top = findChild(page, needTap ? "needTapTopReason" : "plainTopReason")
        const bottom = findChild(page, needTap ? "needTapBottomReason" : "plainBottomReason")
        return {
            view: page.viewIndex,
            top: top.visible ? top.text : null,
            bottom: bottom.visible ? bottom.text : null,
            picture: needTap ? String(findChild(page, "mainImage").source).replace(/^.*VaxonApp\//, "") : null,
        }
    }

    function test_hintCodes_data() {
        const hint = "Double tap the fingerprint sensor"
        return [
            { tag: "on charger, new ring", extra: "ON_CHARGER", type: 3, newRing: true, hint: hint,
              view: 1, top: "Device is on charger.", bottom: hint, picture: ringPicture },
            { tag: "on charger, configured ring", extra: "ON_CHARGER", type: 3, newRing: false, hint: hint,
              view: 1, top: "Device is on charger.", bottom: hint, picture: handPicture },
            { tag: "need tap, new ring", extra: "NEED_TAP", type: 3, newRing: true, hint: hint,
              view: 1, top: null, bottom: hint, picture: ringPicture },
            { tag: "need tap, configured ring", extra: "NEED_TAP", type: 3, newRing: false, hint: hint,
              view: 1, top: null, bottom: hint, picture: handPicture },
            { tag: "need tap, new stick", extra: "NEED_TAP", type: 4, newRing: true, hint: hint,
              view: 1, top: null, bottom: hint, picture: stickPicture },
            { tag: "on charger, configured stick", extra: "ON_CHARGER", type: 4, newRing: false, hint: hint,
              view: 1, top: "Device is on charger.", bottom: hint, picture: stickPicture },
            { tag: "need tap, empty hint", extra: "NEED_TAP", type: 3, newRing: true, hint: "",
              view: 1, top: null, bottom: "", picture: ringPicture },
            { tag: "none", extra: "NONE", type: 3, newRing: true, hint: hint,
              view: 0, top: hint, bottom: "Thanks for your patience", picture: null },
            { tag: "wrong case", extra: "need_tap", type: 3, newRing: true, hint: hint,
              view: 0, top: hint, bottom: "Thanks for your patience", picture: null },
            { tag: "empty code and hint", extra: "", type: 4, newRing: false, hint: "",
              view: 0, top: null, bottom: "Thanks for your patience", picture: null },
        ]
    }

    function test_hintCodes(data) {
        const page = createTemporaryObject(screenComponent, testCase, {
            connectorExtraHint: data.extra, connectorHint: data.hint,
            deviceType: data.type, pairingNewRing: data.newRing })
        waitForRendering(page)
        compare(lines(page), { view: data.view, top: data.top, bottom: data.bottom, picture: data.picture })
        compare(findChild(page, "views").currentIndex, data.view)
        compare(findChild(page, "plainConnectView").visible, data.view === 0)
        compare(findChild(page, "needTapView").visible, data.view === 1)
        // Only the view on screen turns its busy indicator.
        compare(findChild(page, "needTapBusy").running, data.view === 1)
        compare(findChild(page, "plainBusy").running, true)
        if (data.view === 1)
            verify(String(findChild(page, "subImage").source).endsWith("resources/app/TapTwiceIcon.png"))
        compare(findChild(page, "title").text, "Connecting to the device...")
    }

    function test_functions() {
        const page = createTemporaryObject(screenComponent, testCase)
        compare(page.loaderStatus, "Searching for the device ...")
        compare([page.hintToIndex("ON_CHARGER"), page.hintToIndex("NEED_TAP"), page.hintToIndex("NONE"),
                 page.hintToIndex(""), page.hintToIndex("on_charger")], [1, 1, 0, 0, 0])
        compare([page.extraHintToTopReason("ON_CHARGER"), page.extraHintToTopReason("NEED_TAP"),
                 page.extraHintToTopReason("")], ["Device is on charger.", "", ""])
        // Nothing bound: the plain view with its busy indicator.
        compare(lines(page), { view: 0, top: null, bottom: "Thanks for your patience", picture: null })
    }

    function test_cancelAndBack() {
        const page = createTemporaryObject(screenComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "backClicked" })
        const cancel = findChild(page, "cancelButton")
        compare(cancel.text, "Cancel")
        mouseClick(cancel)
        compare(spy.count, 1)
        verify(cancel.enabled)
        mouseClick(cancel)
        compare(spy.count, 2)
        page.goBack()
        compare(spy.count, 3)
    }

    function test_shortWindowScrolls() {
        const page = createTemporaryObject(screenComponent, testCase,
                                           { height: 330, connectorExtraHint: "ON_CHARGER", connectorHint: "Tap" })
        waitForRendering(page)
        const body = findChild(page, "body")
        verify(body.contentHeight > body.height, body.contentHeight + " > " + body.height)
        const cancel = findChild(page, "cancelButton")
        const before = cancel.mapToItem(page, 0, 0).y
        body.contentY = body.contentHeight - body.height
        waitForRendering(page)
        compare(cancel.mapToItem(page, 0, 0).y, before)
        verify(cancel.mapToItem(page, 0, 0).y + cancel.height <= page.height)
    }

    Component { id: spyComponent; SignalSpy {} }

    // --- the pairing connector's hints, followed live ------------------------

    readonly property string ringId: "C0:FF:EE:00:00:01"

    function startSearch(newRing) {
        ringPairController.selectedXj = 3
        ringPairController.pairNewRing = newRing
        ringPairController.connectForPairing()
        verify(ringPairController.pairingConnector)
    }

    function cleanup() {
        ringPairController.terminateFlow()
        pairingWorld.virtualStick.advertising = true
        wait(0)
    }

    function test_connectorHints_data() {
        return [
            { tag: "new ring idle on its battery", setUp: false, charger: false,
              before: { view: 1, top: null, bottom: "Please tap the fingerprint sensor", picture: ringPicture },
              wake: "tap" },
            { tag: "new ring on its charger", setUp: false, charger: true,
              before: { view: 1, top: "Device is on charger.", bottom: "Double tap the fingerprint sensor", picture: ringPicture },
              wake: "doubleTap" },
            { tag: "configured ring not in pairing mode", setUp: true, charger: false,
              before: { view: 1, top: null, bottom: tapTwice, picture: handPicture },
              wake: "doubleTap" },
            { tag: "configured ring on its charger", setUp: true, charger: true,
              before: { view: 1, top: "Device is on charger.", bottom: tapTwice, picture: handPicture },
              wake: "doubleTap" },
        ]
    }

    function test_connectorHints(data) {
        pairingWorld.resetDevices(data.setUp)
        pairingWorld.virtualStick.advertising = false
        const ring = pairingWorld.virtualRing
        ring.onCharger = data.charger
        startSearch(!data.setUp)
        const page = createTemporaryObject(boundScreenComponent, testCase)
        // A search that has seen no advertisement yet, as after "try again".
        compare(lines(page), { view: 1, top: null,
                               bottom: data.setUp ? tapTwice : "<b>Please tap the fingerprint sensor twice to connect</b>",
                               picture: data.setUp ? handPicture : ringPicture })
        const model = ringPairController.pairingConnector.discoveryModel
        tryVerify(() => model.ringCount === 1, 5000, "the ring is listed")
        ringPairController.discoveryDialogItemChosen(ringId)
        tryVerify(() => ringPairController.screenId === 10, 5000, "the connecting screen is the controller's")
        tryCompare(page, "connectorHint", data.before.bottom, 5000)
        compare(lines(page), data.before)

        // Follows the hints as they change: the view index is recorded at
        // every change, the plain view must come once the mode is advertised.
        const seen = []
        page.viewIndexChanged.connect(() => seen.push(page.viewIndex))
        ring[data.wake]()
        tryVerify(() => seen.indexOf(0) >= 0, 10000, "the plain view once the device is in the awaited mode")
        tryCompare(page, "connectorHint", "", 5000)
        compare(lines(page), { view: 0, top: null, bottom: "Thanks for your patience", picture: null })
    }
}
