import QtQuick
import QtTest
import VaxonApp

// The factory reset page on a stand-in reset controller: one view per flow
// state, the busy titles and hints, what each view's buttons and back action
// do, and the controller's flow begun once and ended once.
ResetPagesCase {
    name: "ResetPage"

    Component { id: pageComponent; FactoryResetPage {} }
    Component { id: spyComponent; SignalSpy {} }

    function init() { resetFakes() }

    function showState(page, state) {
        fakes.resetController.flowState = state
        settle(page.stackView)
        return page.stackView.currentItem
    }

    function test_viewPerFlowState_data() {
        return [
            { tag: "Idle", state: 0, view: "factoryResetSpinner", title: "<>" },
            { tag: "SearchingForRing", state: 1, view: "factoryResetSpinner", title: "Searching for the device" },
            { tag: "DeviceSelection", state: 2, view: "unpairedLookupPage" },
            { tag: "Connecting", state: 3, view: "factoryResetSpinner", title: "Connecting to the device" },
            { tag: "TapToAuthenticate", state: 4, view: "factoryResetSpinner", title: "Tap to authenticate reset" },
            { tag: "Resetting", state: 5, view: "factoryResetSpinner", title: "Factory reset in progress" },
            { tag: "ResetDone", state: 6, view: "resetSuccessPage", title: "Factory reset complete!" },
            { tag: "ResetFailed", state: 7, view: "resetFailurePage", title: "Factory reset failed" },
            { tag: "NoRingFound", state: 8, view: "resetNoDevicePage", title: "No device found" },
        ]
    }

    function test_viewPerFlowState(data) {
        const page = make(pageComponent)
        // Leave the initial state first, so that each row is a change.
        showState(page, data.state === 1 ? 3 : 1)
        const before = page.stackView.currentItem
        const view = showState(page, data.state)
        compare(view.objectName, data.view)
        verify(view !== before, "a new view instance")
        compare(page.stackView.depth, 1, "one view at a time")
        if (data.title !== undefined)
            compare(titleOf(view), data.title)
        if (data.view === "unpairedLookupPage") {
            const connect = child(view, "deviceConnectPage")
            compare(connect.pageTitleDevicesFound, "Device factory reset")
            compare(connect.selectDeviceString, "Select a device to factory reset.")
            compare(connect.connectButtonString, "Factory reset my device")
            compare(connect.connectorReference, fakes.resetController.connector)
        }
    }

    function test_resultViews() {
        const page = make(pageComponent)
        const success = showState(page, 6)
        compare(success.mainTitleAlignment, Text.AlignHCenter)
        compare(success.topReason, "")
        verify(String(success.middleIcon).endsWith("resources/app/Type-Success.png"))
        compare(success.bottomReason, "Your device is now wiped and restored to factory defaults.")
        compare(success.bottomAlignment, Text.AlignHCenter)
        compare(child(success, "mainButton").text, "Got it")
        verify(!child(success, "secondaryButton").visible)
        verify(!headerButton(success, "left"), "no back button")

        for (const state of [7, 8]) {
            const view = showState(page, state)
            verify(String(view.middleIcon).endsWith("resources/app/Type-Fail.png"))
            compare(view.bottomReason, page.resetFailureBottomReason)
            compare(view.bottomAlignment, Text.AlignLeft)
            verify(headerButton(view, "left").visible, "back button")
        }
        verify(page.resetFailureBottomReason.indexOf("<li>Your device is charged and near your phone</li><li>The device is connected to a charger cable</li></ul>") > 0)
        verify(page.resetFailureBottomReason.startsWith("<html>"), "wrapped for the list style")
    }

    function test_hintsFollowTheConnector() {
        const page = make(pageComponent)
        const busy = showState(page, 1)
        fakes.resetController.connector.connectorHint = "<b>Please connect device<br/>to a charge cable</b>"
        fakes.resetController.connector.extraHint = "If already on charger, please disconnect and reconnect it"
        compare(busy.hintText, "<b>Please connect device<br/>to a charge cable</b>")
        compare(busy.hintText2, "If already on charger, please disconnect and reconnect it")
        fakes.resetController.connector.connectorHint = ""
        compare(busy.hintText, "", "updated in place")
        compare(page.stackView.currentItem, busy)
    }

    // Cancel, close and back of each view; in Resetting they do nothing, as
    // the device may already be wiped.
    function test_leavingEachView_data() {
        return [
            { tag: "busy, Cancel", state: 1, act: "cancel", emits: 1 },
            { tag: "busy, close", state: 3, act: "close", emits: 1 },
            { tag: "busy, back", state: 0, act: "back", emits: 1 },
            { tag: "resetting, Cancel", state: 5, act: "cancel", emits: 0 },
            { tag: "resetting, close", state: 5, act: "close", emits: 0 },
            { tag: "resetting, back", state: 5, act: "back", emits: 0 },
            { tag: "device selection, back", state: 2, act: "back", emits: 1 },
            { tag: "device selection, Cancel", state: 2, act: "selectionCancel", emits: 1 },
            { tag: "no device, back", state: 8, act: "back", emits: 1 },
            { tag: "no device, back button", state: 8, act: "backButton", emits: 1 },
            { tag: "failure, back", state: 7, act: "back", emits: 1 },
            { tag: "failure, back button", state: 7, act: "backButton", emits: 1 },
            { tag: "failure, Cancel", state: 7, act: "cancel", emits: 1 },
            { tag: "success, back", state: 6, act: "back", emits: 0 },
        ]
    }

    function test_leavingEachView(data) {
        const page = make(pageComponent)
        const spy = createTemporaryObject(spyComponent, this, { target: page, signalName: "resetCancelled" })
        const view = showState(page, data.state)
        switch (data.act) {
        // Clicked as they are, also where they are disabled.
        case "cancel": mouseClick(child(view, "cancelButton")); break
        case "close": clickClose(view); break
        case "back": page.goBack(); break
        case "backButton": clickBack(view); break
        case "selectionCancel":
            press(view, "searchingCancelButton")
            break
        }
        compare(spy.count, data.emits)
        compare(page.stackView.currentItem, view, "the page changes nothing itself")
        // A busy view's cancel controls are disabled exactly where they do nothing.
        if (view.objectName === "factoryResetSpinner") {
            compare(child(view, "cancelButton").enabled, data.emits === 1)
            compare(child(view, "closeButton").enabled, data.emits === 1)
        }
    }

    function test_backDuringTransitionIsIgnored() {
        const page = make(pageComponent)
        showState(page, 1)
        const spy = createTemporaryObject(spyComponent, this, { target: page, signalName: "resetCancelled" })
        fakes.resetController.flowState = 7
        verify(page.stackView.busy, "the failure view slides in")
        page.goBack()
        settle(page.stackView)
        compare(spy.count, 0)
        page.goBack()
        compare(spy.count, 1)
    }

    function test_tryAgainAndGotIt() {
        const page = make(pageComponent)
        compare(fakes.resetController.calls, ["beginResetFlow"])
        press(showState(page, 7), "tryAgainButton")
        press(showState(page, 8), "mainButton")
        compare(fakes.resetController.calls, ["beginResetFlow", "beginResetFlow", "beginResetFlow"])
        // The controller starts again: the busy view comes back.
        compare(showState(page, 1).objectName, "factoryResetSpinner")
        const done = createTemporaryObject(spyComponent, this, { target: page, signalName: "resetComplete" })
        press(showState(page, 6), "mainButton")
        compare(done.count, 1)
    }

    function test_deviceChosenInTheSelection() {
        const page = make(pageComponent)
        const view = showState(page, 2)
        child(view, "deviceConnectPage").deviceItemChosen("AA:BB")
        compare(fakes.resetController.calls, ["beginResetFlow", "connectToSelectedRing AA:BB"])
    }

    function test_flowBegunOnceAndEndedOnce() {
        const page = pageComponent.createObject(this, { width: width, height: height })
        compare(fakes.resetController.calls, ["beginResetFlow"])
        showState(page, 1)
        showState(page, 3)
        page.destroy()
        tryVerify(() => fakes.resetController.calls.length === 2)
        compare(fakes.resetController.calls, ["beginResetFlow", "endResetFlow"])
    }
}
