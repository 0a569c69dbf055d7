import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The fork of the set-up: a new (or factory-reset) device, or one already set
// up with fingerprints. The page only reports the choice; the flow calls the
// controller.
Style.Page {
    id: page
    objectName: "pathSelectionPage"

    // -1 nothing chosen, 0 a new device, 1 a registered device.
    property int selectedPath: -1

    signal newRingChosen()
    signal existingRingChosen()
    signal back()

    function goBack() { back() }

    header: CommonToolbar {
        id: toolbar
        pageTitle: qsTr("Choose the state of your device")
        leftButton: toolbar.backButtonComponent
        rightButton: toolbar.supportButtonComponent
        onBackButtonClicked: page.goBack()
        onSupportButtonClicked: main.launchUnpairedSupportPage()
    }

    Component {
        id: helpSheet
        HelpPopupWithTwoTexts {
            objectName: "pathHelpSheet"
            titleText: qsTr("You can choose one of two paths for set-up:")
            bodyText: Style.HtmlWrapper.wrapText(qsTr("Path 1: A new device path select when:<ul>"
                + "<li>you have a brand new device, or</li>"
                + "<li>you conducted a factory reset.</li></ul><br/>"
                + "Path 2: Device with already saved fingerprints<br/>Select when you have already set up a ring with your fingerprint, and you:<ul>"
                + "<li>didn't pair the device yet with the app</li>"
                + "<li>unpaired your device from the app</li>"
                + "<li>installed the app on a new device</li></ul>"))
            footerText: qsTr("If you are not sure if your device has a fingerprint saved, go to Support.")
            secondButtonText: ""
        }
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: bodyColumn.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: bodyColumn
            width: body.width
            spacing: 0

            Item { Layout.topMargin: 24 }
            WarningFrameWithTrigger {
                id: warning
                objectName: "warning"
                text: qsTr("Select an option to continue")
                shouldWarn: page.selectedPath < 0
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Layout.bottomMargin: 8
            }
            MessageFrameWithText {
                objectName: "newDeviceOption"
                firstText: qsTr("New device")
                secondText: qsTr("or a device after factory reset")
                checkable: false
                checked: page.selectedPath === 0
                Layout.minimumHeight: 90
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                onClicked: page.selectedPath = 0
            }
            MessageFrameWithText {
                objectName: "registeredDeviceOption"
                firstText: qsTr("Pair a registered device")
                secondText: qsTr("a device with saved fingerprints")
                checkable: false
                checked: page.selectedPath === 1
                Layout.topMargin: 24
                Layout.minimumHeight: 90
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                onClicked: page.selectedPath = 1
            }
        }
    }

    footer: Style.ToolBar {
        largerPadding: true
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            Style.Button {
                objectName: "continueButton"
                text: qsTr("Continue")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                onClicked: {
                    if (page.selectedPath < 0)
                        warning.open()
                    else if (page.selectedPath === 0)
                        page.newRingChosen()
                    else
                        page.existingRingChosen()
                }
            }
            PrimaryBlackButton {
                objectName: "notSureButton"
                text: qsTr("Not sure what to choose ?")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                onClicked: dialogManager.openSelfDestructingDialog(page, helpSheet)
            }
        }
    }
}
