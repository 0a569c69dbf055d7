import QtQuick
import QtTest
import brain 1.0 as Brain

// Pages bind to the controller's bindable properties that have no change
// signal; a binding must follow every change.
TestCase {
    name: "RingPairControllerBindings"

    Item {
        id: page
        property bool busy: ringPairController.packetInProgress
        property bool beginClicked: ringPairController.beginSetupAlreadyClicked
        property string hint: ringPairController.firmwareUpdateHint
        property int screen: ringPairController.screenId
    }

    function test_bindablesReachBindings() {
        compare(page.busy, false)
        pairingProbe.setPacketInProgress(true)
        compare(page.busy, true)
        pairingProbe.setPacketInProgress(false)
        compare(page.busy, false)

        compare(page.beginClicked, false)
        pairingProbe.setBeginSetupAlreadyClicked(true)
        compare(page.beginClicked, true)

        compare(page.hint, "")
        pairingProbe.setUpdaterHint("Keep the ring close")
        compare(page.hint, "Keep the ring close")
        pairingProbe.setUpdaterHint("")
        compare(page.hint, "")
    }

    function test_enumsAndScreens() {
        compare(Brain.RingPairController.BluetoothAccessScreen, 1)
        compare(Brain.RingPairController.NotificationPermissionScreen, 24)
        compare(Brain.RingPairController.PairingInProgress, 18)
        ringPairController.cancelPairing()
        compare(page.screen, Brain.RingPairController.RingTypeSelectionScreen)
        ringPairController.terminateFlow()
        compare(page.screen, Brain.RingPairController.NoScreenId)
    }

    // A page that calls a step in the wrong flow state: the refusal is
    // logged, the program goes on and nothing changes.
    function test_wrongStateCallsAreRefusedAndSurvived() {
        ringPairController.terminateFlow()
        compare(ringPairController.flowState, Brain.RingPairController.Nothing)
        const screenBefore = page.screen
        ringPairController.startFpScanExecute()
        compare(pairingProbe.logLinesWith("startFpScanExecute refused: Invalid state"), 1)
        ringPairController.startSecureElementCommit()
        compare(pairingProbe.logLinesWith("startSecureElementCommit refused: Invalid state"), 1)
        compare(ringPairController.flowState, Brain.RingPairController.Nothing)
        compare(page.screen, screenBefore)
        compare(page.busy, false)
        // Still answering afterwards.
        ringPairController.cancelPairing()
        compare(page.screen, Brain.RingPairController.RingTypeSelectionScreen)
    }
}
