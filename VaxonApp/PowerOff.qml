import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as Style
import VaxonControls
import brain as Brain

// Shipping mode: powers the device off through the page's own controller and
// shows one page per controller state. Reports its end only by closeFlow.
Style.Page {
    id: page
    objectName: "powerOff"

    // The page's own controller, made with the page; a test may hand in one.
    property QtObject controller: null
    property string failureBottomReason: ""
    readonly property alias stackView: stackView
    // Talks only to the device: the window's offline dialog leaves it open.
    readonly property bool needsNetwork: false

    signal closeFlow()

    // Follows the controller's state; every change routes the stack.
    readonly property int controllerState: controller ? controller.flowState : Brain.PowerOffController.Nothing
    onControllerStateChanged: routeState(controllerState)

    function goBack() {
        if (stackView.busy)
            return
        const current = stackView.currentItem
        if (current && typeof current.goBack === "function")
            current.goBack()
    }

    function routeState(state) {
        console.info("State changed to " + state)
        switch (state) {
        case Brain.PowerOffController.Nothing: show(introPage); break
        case Brain.PowerOffController.DeviceSelect: show(unpairedLookupPage); break
        case Brain.PowerOffController.Connecting: show(connectingPage); break
        case Brain.PowerOffController.PoweringOff: show(poweringOff); break
        case Brain.PowerOffController.Failed: handleError(controller.lastError); break
        case Brain.PowerOffController.Success: show(successPage); break
        }
    }

    function show(component) {
        stackView.replace(component, {}, QQC.StackView.Immediate)
    }

    function failureTextFor(code) {
        switch (code) {
        case Brain.VaxonErrorCodes.NoRingFound: return qsTr("No device device found")
        case Brain.VaxonErrorCodes.BluetoothNotEnabled: return qsTr("Bluetooth is not enabled")
        case Brain.VaxonErrorCodes.BluetoothConnectionError: return qsTr("Bluetooth connection error")
        case Brain.VaxonErrorCodes.RingConnectionTimeout: return qsTr("device connection timed out")
        case Brain.VaxonErrorCodes.RingNotFound: return qsTr("Device not found")
        case Brain.VaxonErrorCodes.PairingError: return qsTr("Pairing with the device failed")
        case Brain.VaxonErrorCodes.ActionRefused: return qsTr("Device refused to enter shipping mode")
        default: return qsTr("Failed to enter Shipping Mode")
        }
    }

    function handleError(err) {
        failureBottomReason = failureTextFor(err ? err.errorCode : -1)
        show(failurePage)
    }

    function connectorStatusToString(status) {
        if (status === Brain.RingConnector.Connecting || status === Brain.RingConnector.Connected
                || status === Brain.RingConnector.Authorized)
            return qsTr("Connecting to device")
        return qsTr("Searching for device")
    }

    Component {
        id: ownController
        Brain.PowerOffController {}
    }

    Component.onCompleted: {
        if (!controller)
            controller = ownController.createObject(page)
    }

    Style.StackView {
        id: stackView
        objectName: "powerOffStack"
        anchors.fill: parent
        initialItem: introPage
    }

    Component {
        id: introPage
        Style.Page {
            id: introPageImpl
            objectName: "shippingIntroPage"
            function goBack() { page.closeFlow() }
            header: CommonToolbar {
                id: introToolbar
                pageTitle: qsTr("Shipping Mode")
                leftButton: introToolbar.backButtonComponent
                onBackButtonClicked: introPageImpl.goBack()
            }
            Flickable {
                id: introBody
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: introColumn.height
                flickableDirection: Flickable.VerticalFlick
                Column {
                    id: introColumn
                    width: introBody.width
                    spacing: 16
                    Item { width: 1; height: 32 }
                    Style.MBodyMed {
                        width: introColumn.width
                        wrapMode: Text.WordWrap
                        text: qsTr("The device will be powered off")
                    }
                    Style.MBodyMed {
                        width: introColumn.width
                        wrapMode: Text.WordWrap
                        text: qsTr("Please make sure device is not connected to power")
                    }
                }
            }
            footer: Style.ToolBar {
                Style.Button {
                    objectName: "continueButton"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    text: qsTr("Continue")
                    onClicked: page.controller.requestPowerOff()
                }
            }
        }
    }

    Component {
        id: unpairedLookupPage
        Style.Page {
            objectName: "shippingDeviceList"
            function goBack() { deviceConnect.goBack() }
            DeviceConnectPage {
                id: deviceConnect
                anchors.fill: parent
                pageTitleDevicesFound: qsTr("Shipping Mode")
                selectDeviceString: qsTr("Select a device to power off")
                connectButtonString: qsTr("Power Off My device")
                connectorReference: page.controller ? page.controller.connector : null
                onDeviceItemChosen: nameId => page.controller.unpairedDeviceChosen(nameId)
                onCancelClicked: page.closeFlow()
                onBackClicked: page.closeFlow()
                onCloseClicked: page.closeFlow()
            }
        }
    }

    Component {
        id: connectingPage
        FactoryResetSpinner {
            objectName: "shippingConnectingPage"
            readonly property QtObject connector: page.controller ? page.controller.connector : null
            statusText: page.connectorStatusToString(connector ? connector.connectorState : 0)
            hintText: connector ? connector.connectorHint : ""
            hintText2: connector ? connector.extraHint : ""
            onCancelReset: page.closeFlow()
        }
    }

    Component {
        id: poweringOff
        FactoryResetSpinner {
            objectName: "shippingPoweringOffPage"
            statusText: qsTr("Entering Shipping Mode")
            onCancelReset: page.closeFlow()
        }
    }

    Component {
        id: failurePage
        RingConnectionStatusPage {
            objectName: "shippingFailurePage"
            background: Item {}
            mainTitle: qsTr("Entering Shipping Mode failed")
            mainTitleAlignment: Text.AlignHCenter
            goBackVisible: true
            topReason: ""
            middleIcon: Qt.resolvedUrl("resources/app/Type-Fail.png")
            bottomReason: page.failureBottomReason
            bottomAlignment: Text.AlignLeft
            function goBack() { page.closeFlow() }
            footer: Style.ToolBar {
                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8
                    Style.Button {
                        objectName: "tryAgainButton"
                        width: parent.width
                        text: qsTr("Try again")
                        onClicked: page.controller.requestPowerOff()
                    }
                    PrimaryBlackButton {
                        objectName: "cancelButton"
                        width: parent.width
                        text: qsTr("Cancel")
                        onClicked: page.closeFlow()
                    }
                }
            }
        }
    }

    Component {
        id: successPage
        RingConnectionStatusPage {
            objectName: "shippingSuccessPage"
            mainTitle: qsTr("Shipping Mode entered")
            mainTitleAlignment: Text.AlignHCenter
            topReason: ""
            middleIcon: Qt.resolvedUrl("resources/app/Type-Success.png")
            bottomReason: qsTr("Your device is now powered off.")
            bottomAlignment: Text.AlignHCenter
            buttonTitle: qsTr("Got it")
            onButtonClicked: page.closeFlow()
        }
    }
}
