import QtQuick
import QtTest
import VaxonApp
import VaxonStyle as Style

// The factory reset flow: the intro, the hand-over to the reset page, and
// which signal tells the owner how the reset ended.
ResetPagesCase {
    name: "ResetFlow"

    Component { id: flowComponent; FactoryResetFlow {} }
    Component { id: spyComponent; SignalSpy {} }

    function init() { resetFakes() }

    function spies(flow) {
        return {
            close: createTemporaryObject(spyComponent, this, { target: flow, signalName: "closeFlow" }),
            loggedOut: createTemporaryObject(spyComponent, this, { target: flow, signalName: "userLoggedOut" }),
        }
    }

    function test_intro() {
        const flow = make(flowComponent)
        const intro = flow.stackView.currentItem
        compare(intro.objectName, "factoryResetIntro")
        compare(titleOf(intro), "Device factory reset")
        compare(intro.header.pageTitleAlignment, Text.AlignLeft)
        verify(!headerButton(intro, "left"), "no back button")
        compare(child(intro, "question").text, "Are you sure you want to factory reset your Vaxon device?")
        compare(child(intro, "question").color, Style.VaxonStyleDefs.neutralWhite)
        const list = child(intro, "consequences")
        compare(list.color, Style.VaxonStyleDefs.neutralWhiteT85)
        compare(list.textFormat, Text.RichText)
        const white = String(Style.VaxonStyleDefs.neutralWhite)
        verify(list.text.indexOf("<font color=\"" + white + "\">Erase all data</font> from your device") > 0, list.text)
        verify(list.text.indexOf("<li><font color=\"" + white + "\">Unpair</font> the device form the app</li></ul>") > 0)
        verify(list.text.indexOf("%1") < 0, "every placeholder filled")
        verify(list.text.startsWith("<html>"), "wrapped for the list style")
        compare(child(intro, "instructions").text, "If you want to factory reset, follow the instructions on the following screen.")
        compare(child(intro, "connectButton").text, "Connect")
        compare(child(intro, "cancelButton").text, "Cancel")
        shoot(flow, "resetpages-intro")
    }

    function test_introCancelTouchesNothing_data() {
        return [
            { tag: "Cancel", act: (t, f) => t.press(f.stackView.currentItem, "cancelButton") },
            { tag: "close button", act: (t, f) => t.clickClose(f.stackView.currentItem) },
            { tag: "back", act: (t, f) => f.goBack() },
        ]
    }

    function test_introCancelTouchesNothing(data) {
        const flow = make(flowComponent)
        const s = spies(flow)
        data.act(this, flow)
        compare(s.close.count, 1)
        compare(s.loggedOut.count, 0)
        compare(flow.stackView.depth, 1, "no reset page")
        compare(fakes.resetController.calls, [])
    }

    function test_connectStartsTheReset() {
        const flow = make(flowComponent)
        press(flow.stackView.currentItem, "connectButton")
        verify(flow.stackView.busy, "the reset page slides in")
        // Back reaches the reset page although the intro still slides out.
        const s = spies(flow)
        flow.goBack()
        compare(s.close.count, 1)
        settle(flow.stackView)
        compare(flow.stackView.depth, 2, "the intro stays below")
        compare(flow.stackView.currentItem.objectName, "factoryResetPage")
        compare(fakes.resetController.calls, ["beginResetFlow"])
    }

    // "Got it" is judged by the pairing at the moment it is pressed.
    function test_resetCompleteSignal_data() {
        return [
            { tag: "a paired device remains", pairedAtPress: true, close: 1, loggedOut: 0 },
            { tag: "none left", pairedAtPress: false, close: 0, loggedOut: 1 },
        ]
    }

    function test_resetCompleteSignal(data) {
        const flow = make(flowComponent)
        press(flow.stackView.currentItem, "connectButton")
        settle(flow.stackView)
        const resetPage = flow.stackView.currentItem
        fakes.resetController.flowState = 6
        settle(resetPage.stackView)
        const s = spies(flow)
        fakes.app.isPaired = data.pairedAtPress
        press(resetPage.stackView.currentItem, "mainButton")
        compare(s.close.count, data.close)
        compare(s.loggedOut.count, data.loggedOut)
    }

    function test_resetCancelledClosesTheFlow() {
        const flow = make(flowComponent)
        press(flow.stackView.currentItem, "connectButton")
        settle(flow.stackView)
        const s = spies(flow)
        fakes.resetController.flowState = 7
        settle(flow.stackView.currentItem.stackView)
        press(flow.stackView.currentItem.stackView.currentItem, "cancelButton")
        compare(s.close.count, 1)
    }
}
