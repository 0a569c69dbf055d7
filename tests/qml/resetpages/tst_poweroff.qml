import QtQuick
import QtTest
import VaxonApp
import brain

// The shipping-mode flow on a stand-in controller: the page per controller
// state, the failure text per error code, the connecting title per connector
// state, and every way out.
ResetPagesCase {
    name: "ShippingMode"

    Component {
        id: fakeControllerComponent
        QtObject {
            property int flowState: 0
            property var lastError: ({ errorCode: 0 })
            property QtObject connector: QtObject {
                property int connectorState: 0
                property string connectorHint: ""
                property string extraHint: ""
                property ListModel discoveryModel: ListModel {
                    readonly property int ringCount: count
                    signal firstElementAdded()
                }
            }
            property var calls: []
            function requestPowerOff() { calls = calls.concat(["requestPowerOff"]) }
            function unpairedDeviceChosen(id) { calls = calls.concat(["unpairedDeviceChosen " + id]) }
            function cancel() { calls = calls.concat(["cancel"]) }
        }
    }
    Component { id: flowComponent; PowerOff {} }
    Component { id: spyComponent; SignalSpy {} }

    property QtObject controller: null
    property var closeSpy: null

    function init() {
        resetFakes()
        controller = createTemporaryObject(fakeControllerComponent, this)
    }

    function makeFlow() {
        const flow = make(flowComponent, { controller: controller })
        closeSpy = createTemporaryObject(spyComponent, this, { target: flow, signalName: "closeFlow" })
        return flow
    }

    function current(flow) { return flow.stackView.currentItem }

    function test_routing_data() {
        return [
            { tag: "Nothing", state: 0, page: "shippingIntroPage", title: "Shipping Mode" },
            { tag: "DeviceSelect", state: 1, page: "shippingDeviceList" },
            { tag: "Connecting", state: 2, page: "shippingConnectingPage", title: "Searching for device" },
            { tag: "PoweringOff", state: 3, page: "shippingPoweringOffPage", title: "Entering Shipping Mode" },
            { tag: "Failed", state: 4, page: "shippingFailurePage", title: "Entering Shipping Mode failed" },
            { tag: "Success", state: 5, page: "shippingSuccessPage", title: "Shipping Mode entered" },
        ]
    }

    function test_routing(data) {
        const flow = makeFlow()
        controller.flowState = data.state === 0 ? 2 : 0
        controller.flowState = data.state
        const page = current(flow)
        compare(page.objectName, data.page)
        verify(!flow.stackView.busy, "no transition")
        compare(flow.stackView.depth, 1)
        if (data.title !== undefined)
            compare(titleOf(page), data.title)
        if (data.state === 1) {
            const list = child(page, "deviceConnectPage")
            compare(list.pageTitleDevicesFound, "Shipping Mode")
            compare(list.selectDeviceString, "Select a device to power off")
            compare(list.connectButtonString, "Power Off My device")
            compare(list.connectorReference, controller.connector)
            list.deviceItemChosen("C0:FF:EE")
            compare(controller.calls, ["unpairedDeviceChosen C0:FF:EE"])
        }
        if (data.state === 5) {
            compare(page.bottomReason, "Your device is now powered off.")
            compare(child(page, "mainButton").text, "Got it")
            verify(!headerButton(page, "left"))
        }
        if (data.state === 3) {
            compare(page.hintText, "")
            compare(page.hintText2, "")
        }
    }

    function test_introSendsNothingUntilContinue() {
        const flow = makeFlow()
        compare(current(flow).objectName, "shippingIntroPage")
        compare(controller.calls, [])
        press(current(flow), "continueButton")
        compare(controller.calls, ["requestPowerOff"])
    }

    function test_handleError_data() {
        return [
            { tag: "NoRingFound", code: VaxonErrorCodes.NoRingFound, text: "No device device found" },
            { tag: "BluetoothNotEnabled", code: VaxonErrorCodes.BluetoothNotEnabled, text: "Bluetooth is not enabled" },
            { tag: "BluetoothConnectionError", code: VaxonErrorCodes.BluetoothConnectionError, text: "Bluetooth connection error" },
            { tag: "RingConnectionTimeout", code: VaxonErrorCodes.RingConnectionTimeout, text: "device connection timed out" },
            { tag: "RingNotFound", code: VaxonErrorCodes.RingNotFound, text: "Device not found" },
            { tag: "PairingError", code: VaxonErrorCodes.PairingError, text: "Pairing with the device failed" },
            { tag: "ActionRefused", code: VaxonErrorCodes.ActionRefused, text: "Device refused to enter shipping mode" },
            { tag: "ProtocolError (unknown)", code: VaxonErrorCodes.ProtocolError, text: "Failed to enter Shipping Mode" },
        ]
    }

    function test_handleError(data) {
        const flow = makeFlow()
        controller.lastError = { errorCode: data.code }
        controller.flowState = 4
        const page = current(flow)
        compare(page.objectName, "shippingFailurePage")
        compare(flow.failureBottomReason, data.text)
        compare(page.bottomReason, data.text)
        compare(page.bottomAlignment, Text.AlignLeft)
        compare(page.mainTitleAlignment, Text.AlignHCenter)
        verify(String(page.middleIcon).endsWith("resources/app/Type-Fail.png"))
    }

    function test_connectingTitleFollowsTheConnector_data() {
        return [
            { tag: "Disconnected", state: RingConnector.Disconnected, title: "Searching for device" },
            { tag: "Discovering", state: RingConnector.Discovering, title: "Searching for device" },
            { tag: "Connecting", state: RingConnector.Connecting, title: "Connecting to device" },
            { tag: "Connected", state: RingConnector.Connected, title: "Connecting to device" },
            { tag: "Authorized", state: RingConnector.Authorized, title: "Connecting to device" },
            { tag: "TerminatingConnection", state: RingConnector.TerminatingConnection, title: "Searching for device" },
        ]
    }

    function test_connectingTitleFollowsTheConnector(data) {
        const flow = makeFlow()
        controller.flowState = 2
        const page = current(flow)
        controller.connector.connectorState = data.state
        compare(titleOf(page), data.title)
        compare(current(flow), page, "re-evaluated in place")
    }

    // Every way out closes the flow, except Back on the success page.
    function test_leaving_data() {
        return [
            { tag: "intro, back", state: 0, act: "back", closes: 1 },
            { tag: "intro, back button", state: 0, act: "backButton", closes: 1 },
            { tag: "device list, back", state: 1, act: "back", closes: 1 },
            { tag: "device list, Cancel", state: 1, act: "listCancel", closes: 1 },
            { tag: "connecting, back", state: 2, act: "back", closes: 1 },
            { tag: "connecting, Cancel", state: 2, act: "cancel", closes: 1 },
            { tag: "connecting, close", state: 2, act: "close", closes: 1 },
            { tag: "powering off, back", state: 3, act: "back", closes: 1 },
            { tag: "powering off, close", state: 3, act: "close", closes: 1 },
            { tag: "failure, back", state: 4, act: "back", closes: 1 },
            { tag: "failure, back button", state: 4, act: "backButton", closes: 1 },
            { tag: "failure, Cancel", state: 4, act: "cancel", closes: 1 },
            { tag: "success, back", state: 5, act: "back", closes: 0 },
            { tag: "success, Got it", state: 5, act: "gotIt", closes: 1 },
        ]
    }

    function test_leaving(data) {
        const flow = makeFlow()
        controller.flowState = data.state === 0 ? 2 : 0
        controller.flowState = data.state
        const page = current(flow)
        switch (data.act) {
        case "back": flow.goBack(); break
        case "backButton": clickBack(page); break
        case "listCancel": press(page, "searchingCancelButton"); break
        case "cancel": press(page, "cancelButton"); break
        case "close": clickClose(page); break
        case "gotIt": press(page, "mainButton"); break
        }
        compare(closeSpy.count, data.closes)
        verify(controller.calls.indexOf("cancel") < 0, "the flow never cancels the controller")
    }

    function test_tryAgain() {
        const flow = makeFlow()
        controller.lastError = { errorCode: VaxonErrorCodes.ActionRefused }
        controller.flowState = 4
        press(current(flow), "tryAgainButton")
        compare(controller.calls, ["requestPowerOff"])
        controller.flowState = 2
        compare(current(flow).objectName, "shippingConnectingPage")
        compare(flow.failureBottomReason, "Device refused to enter shipping mode", "kept until the next failure")
    }

    function test_ownControllerMadeWithThePage() {
        const flow = make(flowComponent)
        verify(flow.controller, "the page's own controller")
        compare(flow.controller.flowState, PowerOffController.Nothing)
        compare(current(flow).objectName, "shippingIntroPage")
    }
}
