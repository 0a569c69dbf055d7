import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import "UpdatePageRules.js" as Rules

// The state-driven update page: a header with a centred title and optional
// back and close buttons, one content view per state and up to two footer
// buttons. It holds no update logic: its owner binds the properties below to
// a controller, sets `state` and acts on the signals. Shared by the staged
// update flow, the recovery page and the update step of the pairing flow.
//
// Leaving during a running device session (`updateSessionRunning`, bound by
// the owner) is confirmed first: the header's close, back and skip go through
// `confirmLeave`, which opens `leaveDialog` and acts only on "Leave".
Style.Page {
    id: page
    objectName: "otaPage"

    property string pageTitle: ""
    property string button1Text: ""
    property bool button1Visible: false
    property bool button1Enabled: true
    property string button2Text: ""
    property bool button2Visible: false

    property string updateVersion: ""
    property int updateProgress: 0
    property real updateProgressForAnimation: updateProgress
    Behavior on updateProgressForAnimation {
        NumberAnimation { objectName: "progressAnimation"; duration: 100; easing.type: Easing.Linear }
    }
    property string failureText: ""
    property bool cancelButtonVisible: false
    property bool backButtonVisible: true
    property bool startUpdateButtonEnabled: true

    // The planned stages of a staged update, whatever the owner.
    readonly property QtObject updateController: typeof bundleUpdateController !== "undefined"
                                                 ? bundleUpdateController : null
    property bool bootloaderUpdatePending: updateController ? updateController.bootloaderUpdatePending === true : false
    property bool firmwareUpdatePending: updateController ? updateController.firmwareUpdatePending === true : false
    property bool secureElementUpdatePending: updateController ? updateController.secureElementUpdatePending === true : false
    property string secureElementTargetVersion: updateController && updateController.secureElementTargetVersion
                                                ? updateController.secureElementTargetVersion : ""
    property bool secureElementStageActive: false

    property var lastError: null
    property string stateDescription: ""
    property string userHint: ""
    property string progressLineText: ""
    property string generalFailureReason: ""

    // True while an updater works on the device (connecting, writing,
    // confirming): leaving then stops the update half way, so it is asked.
    property bool updateSessionRunning: false

    readonly property QtObject pairController: typeof ringPairController !== "undefined" ? ringPairController : null
    property bool pairingFlowActive: Rules.pairingFlowActive(pairController)
    property string deviceSerial: Rules.deviceSerial(pairingFlowActive, typeof app !== "undefined" ? app : null,
                                                     typeof ring !== "undefined" ? ring : null)
    property int deviceType: Rules.deviceType(pairingFlowActive, pairController,
                                              typeof app !== "undefined" ? app : null, deviceSerial)
    property string deviceModelName: Rules.deviceModelName(deviceType)
    property string deviceImageSource: deviceType === 4 ? Qt.resolvedUrl("resources/app/orvalet-charging.svg").toString()
                                                        : Qt.resolvedUrl("resources/app/connect-charger.png").toString()

    readonly property alias leaveDialog: leaveUpdateDialog
    readonly property alias contentLoader: mainColumn

    signal startUpdateClicked()
    signal skipUpdateClicked()
    signal cancelUpdateClicked()
    signal supportClicked()
    signal button1Clicked()
    signal button2Clicked()

    function translateFailureText(err) {
        return Rules.translateFailureText(err, Style.VaxonStyleDefs.neutralWhite.toString(),
                                          Style.VaxonStyleDefs.neutralWhiteT85.toString())
    }

    function shouldShowSecureElementStage() {
        return secureElementUpdatePending || secureElementStageActive
    }

    function plannedStageSummaryText() {
        const names = []
        if (bootloaderUpdatePending)
            names.push(qsTr("bootloader"))
        if (firmwareUpdatePending)
            names.push(qsTr("firmware"))
        if (shouldShowSecureElementStage())
            names.push(qsTr("Secure Element"))
        if (names.length === 1)
            return qsTr("Selected stage: %1.").arg(names[0])
        if (names.length === 2)
            return qsTr("Selected stages run in order: %1, then %2.").arg(names[0]).arg(names[1])
        if (names.length === 3)
            return qsTr("Selected stages run in order: %1, %2, then %3.").arg(names[0]).arg(names[1]).arg(names[2])
        return ""
    }

    // Text from outside (a server's version, a device's reason) for rich text.
    function escapeHtml(text) { return Rules.escapeHtml(text) }

    // Runs leaveAction at once, or, while a device session runs, after the
    // user has confirmed with "Leave" ("Keep updating" drops it).
    property var pendingLeaveAction: null
    function confirmLeave(leaveAction) {
        if (!updateSessionRunning) {
            leaveAction()
            return
        }
        pendingLeaveAction = leaveAction
        if (!leaveUpdateDialog.opened)
            leaveUpdateDialog.open()
    }

    onButton1Clicked: {
        switch (state) {
        case "TimeToUpdate": case "UpdateFailed": case "GeneralFailure": case "ConnectionLost":
            startUpdateClicked()
            break
        case "UpdateSuccess": case "AppOutOfDate": case "NoUpdateAvailable":
            skipUpdateClicked()
            break
        }
    }
    onButton2Clicked: {
        switch (state) {
        case "SearchingForRing": case "ConnectingToRing":
        case "UpdateFailed": case "GeneralFailure": case "ConnectionLost":
            confirmLeave(page.skipUpdateClicked)
            break
        }
    }

    Component.onDestruction: {
        pendingLeaveAction = null
        if (leaveUpdateDialog.opened)
            leaveUpdateDialog.close()
    }

    MessageDlg {
        id: leaveUpdateDialog
        objectName: "leaveUpdateDialog"
        title: qsTr("Important: Do not close the app")
        description: qsTr("Leaving now stops the update. Your device stays in update mode until you run the update again.")
        buttons: [qsTr("Keep updating"), qsTr("Leave")]
        onButtonClicked: buttonIndex => {
            const action = page.pendingLeaveAction
            page.pendingLeaveAction = null
            if (buttonIndex === 1 && action)
                action()
        }
    }

    header: CommonToolbar {
        id: toolbar
        objectName: "toolbar"
        pageTitle: page.pageTitle
        pageTitleAlignment: Text.AlignHCenter
        leftButton: page.backButtonVisible ? backButtonComponent : null
        rightButton: page.cancelButtonVisible || page.updateSessionRunning ? closeButtonComponent : null
        onBackButtonClicked: page.confirmLeave(page.cancelUpdateClicked)
        onCloseButtonClicked: page.confirmLeave(page.cancelUpdateClicked)
    }

    footer: Style.ToolBar {
        objectName: "footer"
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            Style.Button {
                objectName: "button1"
                Layout.fillWidth: true
                visible: page.button1Visible
                enabled: page.button1Enabled
                text: page.button1Text
                onClicked: page.button1Clicked()
            }
            PrimaryBlackButton {
                objectName: "button2"
                Layout.fillWidth: true
                visible: page.button2Visible
                text: page.button2Text
                onClicked: page.button2Clicked()
            }
        }
    }

    Item {
        id: contentHost
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        Loader {
            id: mainColumn
            objectName: "mainColumn"
            anchors.fill: parent
        }
    }

    Component { id: checkingForUpdates; UpdateCheckingView { updatePage: page } }
    Component { id: timeToUpdate; UpdateTimeToUpdateView { updatePage: page } }
    Component { id: searchingForRing; UpdateSearchingView { updatePage: page } }
    Component { id: firmwareUpdateInProgress; UpdateProgressView { updatePage: page } }
    Component { id: updateSuccess; UpdateSuccessView { updatePage: page; showVersion: true } }
    Component { id: updateFailure; UpdateFailureView { updatePage: page } }
    Component { id: noUpdatePresent; UpdateNoUpdateView { updatePage: page; showVersion: false } }

    state: "SearchingForRing"
    states: [
        State {
            name: "BootloaderUpdateInProgress"
            PropertyChanges {
                target: page
                pageTitle: qsTr("Updating Bootloader")
                backButtonVisible: false
                cancelButtonVisible: true
                button1Visible: false
                button2Visible: false
            }
            PropertyChanges { target: mainColumn; sourceComponent: firmwareUpdateInProgress }
        },
        State {
            name: "CheckingForUpdates"
            PropertyChanges {
                target: page
                pageTitle: qsTr("Checking for updates")
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: ""; button2Visible: false
            }
            PropertyChanges { target: mainColumn; sourceComponent: checkingForUpdates }
        },
        // The image download of a staged update: the checking view goes on,
        // nothing to press, and the header is left as it was, so the
        // following TimeToUpdate keeps its back button.
        State {
            name: "DownloadingImage"
            PropertyChanges {
                target: page
                pageTitle: page.stateDescription !== "" ? page.stateDescription : qsTr("Downloading Update")
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: ""; button2Visible: false
            }
            PropertyChanges { target: mainColumn; sourceComponent: checkingForUpdates }
        },
        State {
            name: "TimeToUpdate"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: qsTr("Time to update")
                button1Text: page.shouldShowSecureElementStage() ? qsTr("Update and reset the device") : qsTr("Let's do it!")
                button1Visible: true
                button1Enabled: page.startUpdateButtonEnabled
                button2Text: ""; button2Visible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: timeToUpdate }
        },
        State {
            name: "SearchingForRing"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: page.stateDescription !== "" ? page.stateDescription : qsTr("Searching for the device")
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: qsTr("Skip update"); button2Visible: true
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: searchingForRing }
        },
        State {
            name: "ConnectingToRing"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: page.stateDescription !== "" ? page.stateDescription : qsTr("Searching for the device")
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: qsTr("Skip update"); button2Visible: true
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: searchingForRing }
        },
        State {
            name: "UpdateInProgress"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: page.stateDescription !== "" ? page.stateDescription : qsTr("Updating Firmware")
                backButtonVisible: false
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: ""; button2Visible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: firmwareUpdateInProgress }
        },
        State {
            name: "DownloadingFirmware"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: page.stateDescription !== "" ? page.stateDescription : qsTr("Downloading Update")
                backButtonVisible: false
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: ""; button2Visible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: firmwareUpdateInProgress }
        },
        State {
            name: "ConfirmingUpdate"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: page.stateDescription !== "" ? page.stateDescription : qsTr("Confirming Update")
                backButtonVisible: false
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: ""; button2Visible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: firmwareUpdateInProgress }
        },
        State {
            name: "UpdateSuccess"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: qsTr("Update Installed Successfully")
                button1Text: qsTr("Got it"); button1Visible: true; button1Enabled: true
                button2Text: ""; button2Visible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: updateSuccess }
        },
        State {
            name: "UpdateFailed"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: qsTr("Something went wrong")
                failureText: Style.HtmlWrapper.wrapText(page.translateFailureText(page.lastError))
                button1Text: qsTr("Try again"); button1Visible: true; button1Enabled: true
                button2Text: qsTr("Skip for now"); button2Visible: true
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: updateFailure }
        },
        State {
            name: "GeneralFailure"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: qsTr("Something went wrong")
                failureText: page.generalFailureReason
                button1Text: qsTr("Try again"); button1Visible: true; button1Enabled: true
                button2Text: qsTr("Cancel"); button2Visible: true
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: updateFailure }
        },
        State {
            name: "ConnectionLost"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: qsTr("We lost connection")
                failureText: Rules.connectionLostText(Style.VaxonStyleDefs.neutralWhiteT85.toString())
                button1Text: qsTr("Try again"); button1Visible: true; button1Enabled: true
                button2Text: qsTr("Skip for now"); button2Visible: true
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: updateFailure }
        },
        State {
            name: "AppOutOfDate"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: qsTr("Application out of date")
                failureText: Rules.appOutOfDateText(page.lastError)
                button1Text: qsTr("Got it"); button1Visible: true; button1Enabled: true
                button2Visible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: updateFailure }
        },
        State {
            name: "NoUpdateAvailable"
            PropertyChanges {
                target: page
                pageTitle: qsTr("No update available")
                button1Text: qsTr("Got it"); button1Visible: true; button1Enabled: true
                button2Text: ""; button2Visible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: noUpdatePresent }
        }
    ]
}
