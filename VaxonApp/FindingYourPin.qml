import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Where the device's PIN is printed: two pictures of the product label, and a
// short help dialog for users who no longer have the packaging. The Bluetooth
// pairing later in the flow asks for that PIN.
Style.Page {
    id: page
    objectName: "findingYourPin"

    signal goBackClicked()
    signal gotItClicked()

    function goBack() { goBackClicked() }

    readonly property alias helpDialog: helpDialog

    header: CommonToolbar {
        id: toolbar
        pageTitle: qsTr("Finding your PIN")
        leftButton: toolbar.backButtonComponent
        rightButton: toolbar.supportButtonComponent
        onBackButtonClicked: page.goBack()
        onSupportButtonClicked: main.launchUnpairedSupportPage()
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: outer.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: outer
            width: body.width
            spacing: 0

            ColumnLayout {
                id: inner
                spacing: 0
                Layout.fillWidth: true
                Layout.minimumHeight: body.height

                Item { Layout.fillHeight: true; Layout.minimumHeight: 20; Layout.maximumHeight: 48 }
                Style.Label {
                    objectName: "firstText"
                    text: qsTr("<b>You’ll find your PIN number both inside and on the product packaging.</b>")
                    textFormat: Text.StyledText
                    font.pixelSize: 20
                    color: Style.VaxonStyleDefs.neutralWhite
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 41 }
                CentralScalableImage {
                    objectName: "barcodePicture"
                    source: Qt.resolvedUrl("resources/app/barcodePIN.png")
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 44 }
                CentralScalableImage {
                    objectName: "qrPicture"
                    source: Qt.resolvedUrl("resources/app/PinQRcode.png")
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 44 }
                Style.Label {
                    objectName: "secondText"
                    text: qsTr("<b>You will need this PIN for pairing your device and app via Bluetooth.</b>")
                    textFormat: Text.StyledText
                    font.pixelSize: 20
                    color: Style.VaxonStyleDefs.neutralWhite
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Item { objectName: "lastSpacer"; Layout.fillHeight: true; Layout.minimumHeight: 16 }
            }
        }
    }

    QQC.Dialog {
        id: helpDialog
        objectName: "pinHelpDialog"
        title: qsTr("Can't find it?")
        modal: true
        parent: page.contentItem
        anchors.centerIn: parent
        // Follows the page's size, also while it is open.
        width: Math.min(0.8 * page.availableWidth, 400)
        height: Math.min(0.6 * page.availableHeight, 300)
        standardButtons: QQC.Dialog.NoButton
        // The controls style's dialog on the app's dark popup colour, so its
        // white text reads.
        palette.window: "#2B2930"
        palette.windowText: Style.VaxonStyleDefs.neutralWhite

        ColumnLayout {
            anchors.fill: parent
            spacing: 20
            Style.Label {
                text: qsTr("If you do not have the product packaging, the PIN number can be derived from the serial number printed on your device like shown in the previous image. The serial number is located inside a Vaxon Ring and on the back of a Vaxon Orvalet.")
                font.pixelSize: 16
                color: Style.VaxonStyleDefs.neutralWhite
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Style.Button {
                objectName: "dialogGotItButton"
                text: qsTr("Got It")
                Layout.alignment: Qt.AlignHCenter
                onClicked: helpDialog.close()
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
                objectName: "gotItButton"
                text: qsTr("Got It")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                onClicked: page.gotItClicked()
            }
            PrimaryBlackButton {
                objectName: "unsureButton"
                text: qsTr("Unsure Where to Find It?")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                onClicked: helpDialog.open()
            }
        }
    }
}
