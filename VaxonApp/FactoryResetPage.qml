import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as QQC
import VaxonStyle as Style
import VaxonControls
import brain

// One factory reset of a device: starts the reset controller's flow when it
// is complete, ends it when it goes, and shows one view per flow state. The
// controller makes every transition; the page reports only by its signals.
Style.Page {
    id: page
    objectName: "factoryResetPage"

    readonly property alias stackView: stackView
    readonly property string resetFailureBottomReason: Style.HtmlWrapper.wrapText(
        qsTr("Make sure:<ul><li>Your device is charged and near your phone</li>"
             + "<li>The device is connected to a charger cable</li></ul>"))

    signal resetCancelled()
    signal resetComplete()

    // The busy view's title for a flow state.
    function flowStateToSpinnerMessage(f) {
        switch (f) {
        case ResetController.SearchingForRing: return qsTr("Searching for the device")
        case ResetController.Connecting: return qsTr("Connecting to the device")
        case ResetController.TapToAuthenticate: return qsTr("Tap to authenticate reset")
        case ResetController.Resetting: return qsTr("Factory reset in progress")
        default: return "<>"
        }
    }

    // True once "Got it" ended the controller's flow: the page is on its way
    // out and keeps its success view.
    property bool leaving: false

    // Once the reset command is out the device may be wiped whatever the user
    // does: leaving then would forget a device that no longer knows the app.
    // The controller leaves this state within its request time-out; until
    // then the busy view's cancel controls are disabled.
    function cancelAllowed() {
        return resetController.flowState !== ResetController.Resetting
    }

    // The controller completes the removal of the wiped device when its flow
    // ends; ending it here lets the owner see the final paired state.
    function finishAfterSuccess() {
        leaving = true
        resetController.endResetFlow()
        resetComplete()
    }

    function cancelFromBusyView() {
        if (cancelAllowed())
            resetCancelled()
    }

    function goBack() {
        if (stackView.busy)
            return
        const view = stackView.currentItem
        if (view && typeof view.goBack === "function")
            view.goBack()
    }

    function showViewFor(state) {
        switch (state) {
        case ResetController.ResetDone:
            stackView.replace(successPage, {}, QQC.StackView.PushTransition)
            break
        case ResetController.ResetFailed:
            stackView.replace(failurePage, {}, QQC.StackView.ReplaceTransition)
            break
        case ResetController.DeviceSelection:
            stackView.replace(unpairedLookupPage, {}, QQC.StackView.ReplaceTransition)
            break
        case ResetController.NoRingFound:
            stackView.replace(noRingFound, {}, QQC.StackView.ReplaceTransition)
            break
        default:
            stackView.replace(spinnerPage, {}, QQC.StackView.ReplaceTransition)
            break
        }
    }

    Connections {
        target: resetController
        function onFlowStateChanged() {
            if (!page.leaving)
                page.showViewFor(resetController.flowState)
        }
    }

    Component.onCompleted: resetController.beginResetFlow()
    Component.onDestruction: resetController.endResetFlow()

    Style.StackView {
        id: stackView
        objectName: "resetStack"
        anchors.fill: parent
        initialItem: spinnerPage
    }

    Component {
        id: spinnerPage
        FactoryResetSpinner {
            background: Item {}
            statusText: page.flowStateToSpinnerMessage(resetController.flowState)
            hintText: resetController.connector ? resetController.connector.connectorHint : ""
            hintText2: resetController.connector ? resetController.connector.extraHint : ""
            cancelEnabled: page.cancelAllowed()
            onCancelReset: page.cancelFromBusyView()
        }
    }

    Component {
        id: unpairedLookupPage
        Style.Page {
            objectName: "unpairedLookupPage"
            background: Item {}
            function goBack() { deviceConnect.goBack() }
            DeviceConnectPage {
                id: deviceConnect
                anchors.fill: parent
                pageTitleDevicesFound: qsTr("Device factory reset")
                selectDeviceString: qsTr("Select a device to factory reset.")
                connectButtonString: qsTr("Factory reset my device")
                connectorReference: resetController.connector
                onCancelClicked: page.resetCancelled()
                onBackClicked: page.resetCancelled()
                onCloseClicked: page.resetCancelled()
                onDeviceItemChosen: nameId => resetController.connectToSelectedRing(nameId)
            }
        }
    }

    Component {
        id: successPage
        RingConnectionStatusPage {
            objectName: "resetSuccessPage"
            background: Item {}
            mainTitle: qsTr("Factory reset complete!")
            mainTitleAlignment: Text.AlignHCenter
            topReason: ""
            middleIcon: Qt.resolvedUrl("resources/app/Type-Success.png")
            bottomReason: qsTr("Your device is now wiped and restored to factory defaults.")
            bottomAlignment: Text.AlignHCenter
            buttonTitle: qsTr("Got it")
            onButtonClicked: page.finishAfterSuccess()
        }
    }

    Component {
        id: noRingFound
        RingConnectionStatusPage {
            objectName: "resetNoDevicePage"
            background: Item {}
            mainTitle: qsTr("No device found")
            mainTitleAlignment: Text.AlignHCenter
            topReason: ""
            middleIcon: Qt.resolvedUrl("resources/app/Type-Fail.png")
            bottomReason: page.resetFailureBottomReason
            goBackVisible: true
            buttonTitle: qsTr("Try again")
            function goBack() { page.resetCancelled() }
            onButtonClicked: resetController.beginResetFlow()
        }
    }

    Component {
        id: failurePage
        RingConnectionStatusPage {
            objectName: "resetFailurePage"
            background: Item {}
            mainTitle: qsTr("Factory reset failed")
            mainTitleAlignment: Text.AlignHCenter
            topReason: ""
            middleIcon: Qt.resolvedUrl("resources/app/Type-Fail.png")
            bottomReason: page.resetFailureBottomReason
            goBackVisible: true
            function goBack() { page.resetCancelled() }
            footer: Style.ToolBar {
                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8
                    Style.Button {
                        objectName: "tryAgainButton"
                        width: parent.width
                        text: qsTr("Try again")
                        onClicked: resetController.beginResetFlow()
                    }
                    PrimaryBlackButton {
                        objectName: "cancelButton"
                        width: parent.width
                        text: qsTr("Cancel")
                        onClicked: page.resetCancelled()
                    }
                }
            }
        }
    }
}
