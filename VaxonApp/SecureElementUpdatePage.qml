import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import "UpdatePageRules.js" as Rules

// The secure-element update page, the update page's twin: the same header,
// footer and content host, its own fifteen states, a device list for the
// support's recovery entry, the warning before the update starts and the
// pairing-mode instructions shown once.
Style.Page {
    id: page
    objectName: "secureElementUpdatePage"

    readonly property QtObject updateController: typeof bundleUpdateController !== "undefined"
                                                 ? bundleUpdateController : null
    property QtObject secureElementChannels: updateController ? updateController.secureElementChannels : null
    property string pageTitle: ""
    property string button1Text: ""
    property bool button1Visible: false
    property bool button1Enabled: true
    property color button1InnerColor: Style.VaxonStyleDefs.primaryMain
    property color button1BorderColor: Style.VaxonStyleDefs.primaryMain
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
    property bool isSecureElementFlow: false
    property var lastError: null
    property string stateDescription: ""
    property string userHint: ""
    property string generalFailureReason: ""
    property QtObject ringConnector: updateController ? updateController.ringConnector : null
    property bool showScannedDeviceListInSearching: false
    property bool supportPairingInstructionsShown: false

    readonly property QtObject pairController: typeof ringPairController !== "undefined" ? ringPairController : null
    property bool pairingFlowActive: Rules.pairingFlowActive(pairController)
    property string deviceSerial: Rules.deviceSerial(pairingFlowActive, typeof app !== "undefined" ? app : null,
                                                     typeof ring !== "undefined" ? ring : null)
    property int deviceType: Rules.deviceType(pairingFlowActive, pairController,
                                              typeof app !== "undefined" ? app : null, deviceSerial)
    property string deviceModelName: Rules.deviceModelName(deviceType)
    property string deviceImageSource: deviceType === 4 ? Qt.resolvedUrl("resources/app/orvalet-charging.svg").toString()
                                                        : Qt.resolvedUrl("resources/app/connect-charger.png").toString()

    readonly property alias contentLoader: mainColumn
    readonly property alias warningDialog: updateWarningDialog
    readonly property alias pairingInstructionsDialog: supportPairingInstructionsDialog

    signal startUpdateClicked()
    signal skipUpdateClicked()
    signal supportClicked()
    signal cancelUpdateClicked()
    signal button1Clicked()
    signal button2Clicked()

    function translateFailureText(err) {
        return Rules.translateFailureText(err, Style.VaxonStyleDefs.neutralWhite.toString(),
                                          Style.VaxonStyleDefs.neutralWhiteT85.toString())
    }

    // The pairing-mode instructions, once in the page's life: the first time
    // the device list is shown.
    function maybeShowSupportPairingInstructions() {
        if (supportPairingInstructionsShown || !showScannedDeviceListInSearching || state !== "SearchingForRing")
            return
        supportPairingInstructionsShown = true
        supportPairingInstructionsDialog.open()
    }
    onStateChanged: maybeShowSupportPairingInstructions()
    onShowScannedDeviceListInSearchingChanged: maybeShowSupportPairingInstructions()
    Component.onCompleted: maybeShowSupportPairingInstructions()
    Component.onDestruction: {
        for (const dialog of [updateWarningDialog, supportPairingInstructionsDialog]) {
            if (dialog.opened)
                dialog.close()
        }
    }

    // The header's back: the support page from the recovery entry and while
    // the device is being searched for, else the owner's way out.
    function headerBackClicked() {
        if (showScannedDeviceListInSearching || state === "SearchingForRing")
            supportClicked()
        else
            cancelUpdateClicked()
    }

    onButton1Clicked: {
        switch (state) {
        case "TimeToUpdate": updateWarningDialog.open(); break
        case "UpdateSuccess":
            if (isSecureElementFlow)
                supportClicked()
            break
        case "UpdateFailed": case "GeneralFailure": case "ConnectionLost": startUpdateClicked(); break
        case "AppOutOfDate": case "NoUpdateAvailable": skipUpdateClicked(); break
        }
    }
    onButton2Clicked: {
        switch (state) {
        case "SearchingForRing": supportClicked(); break
        case "ConnectingToRing": case "UpdateFailed": case "GeneralFailure": case "ConnectionLost":
            skipUpdateClicked()
            break
        }
    }

    MessageDlg {
        id: updateWarningDialog
        objectName: "updateWarningDialog"
        title: qsTr("Important: Do not close the app")
        description: qsTr("Please do not close or leave the app while the secure element update is in progress.")
        buttons: [qsTr("I understand")]
        onButtonClicked: buttonIndex => {
            if (buttonIndex === 0)
                bundleUpdateController.startSecureElementUpdateClick(page.showScannedDeviceListInSearching)
        }
    }
    MessageDlg {
        id: supportPairingInstructionsDialog
        objectName: "supportPairingInstructionsDialog"
        title: qsTr("Pairing mode is required")
        description: qsTr("Put your device into pairing mode.")
        buttons: [qsTr("Got it")]
    }

    header: CommonToolbar {
        objectName: "toolbar"
        pageTitle: page.pageTitle
        pageTitleAlignment: Text.AlignHCenter
        leftButton: page.backButtonVisible && page.cancelButtonVisible ? backButtonComponent : null
        rightButton: null
        onBackButtonClicked: page.headerBackClicked()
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
                innerColor: page.button1InnerColor
                borderColor: page.button1BorderColor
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
    Component { id: updateNotice; UpdateNoticeView {} }
    Component { id: timeToUpdate; SecureElementTimeToUpdateView { updatePage: page } }
    Component { id: searchingForRing; UpdateSearchingView { updatePage: page } }
    Component { id: ringSelectionScreen; UpdateRingSelectionView { updatePage: page } }
    Component { id: firmwareUpdateInProgress; UpdateProgressView { updatePage: page; secureElementPage: true } }
    Component { id: updateSuccess; UpdateSuccessView { updatePage: page; showVersion: false } }
    Component { id: updateFailure; UpdateFailureView { updatePage: page } }
    Component { id: noUpdatePresent; UpdateNoUpdateView { updatePage: page; showVersion: true } }

    state: "CheckingForUpdates"
    states: [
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
        State {
            name: "UpdateNotice"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: qsTr("This update will reset all your credentials")
                button1Text: qsTr("I want to proceed"); button1Visible: true; button1Enabled: page.startUpdateButtonEnabled
                button2Text: qsTr("Remind me tomorrow"); button2Visible: true
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: updateNotice }
        },
        State {
            name: "DownloadingImage"
            PropertyChanges {
                target: page
                pageTitle: qsTr("Downloading security update image")
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: ""; button2Visible: false
                backButtonVisible: false
            }
            PropertyChanges { target: mainColumn; sourceComponent: checkingForUpdates }
        },
        State {
            name: "TimeToUpdate"
            PropertyChanges {
                target: page
                pageTitle: qsTr("Time to update")
                button1Text: qsTr("Update and reset the device"); button1Visible: true; button1Enabled: true
                button1InnerColor: "transparent"
                button1BorderColor: Style.VaxonStyleDefs.redColor
                button2Text: ""; button2Visible: false
                cancelButtonVisible: true
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: timeToUpdate }
        },
        State {
            name: "SearchingForRing"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: page.stateDescription !== "" ? page.stateDescription
                         : page.showScannedDeviceListInSearching ? qsTr("Select a device to connect")
                                                                 : qsTr("Searching for the active device")
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: qsTr("Cancel"); button2Visible: true
                cancelButtonVisible: true
            }
            PropertyChanges {
                target: mainColumn
                restoreEntryValues: false
                sourceComponent: page.showScannedDeviceListInSearching ? ringSelectionScreen : searchingForRing
            }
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
                pageTitle: page.stateDescription !== "" ? page.stateDescription : qsTr("Security update in progress")
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: ""; button2Visible: false
                backButtonVisible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: firmwareUpdateInProgress }
        },
        State {
            name: "DownloadingFirmware"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: page.stateDescription !== "" ? page.stateDescription : qsTr("Downloading firmware")
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: ""; button2Visible: false
                backButtonVisible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: firmwareUpdateInProgress }
        },
        State {
            name: "ConfirmingUpdate"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: page.stateDescription !== "" ? page.stateDescription : qsTr("Confirming security update")
                button1Text: ""; button1Visible: false; button1Enabled: false
                button2Text: ""; button2Visible: false
                backButtonVisible: false
            }
            PropertyChanges { target: mainColumn; restoreEntryValues: false; sourceComponent: firmwareUpdateInProgress }
        },
        State {
            name: "UpdateSuccess"
            PropertyChanges {
                target: page
                restoreEntryValues: false
                pageTitle: qsTr("Security update successfully installed")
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
