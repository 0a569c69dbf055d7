import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// How to pair the powered ring with the operating system by hand: open the
// system's Bluetooth settings, choose the ring, enter the PIN, come back. The
// page reports three events; the flow turns them into calls.
Style.Page {
    id: page
    objectName: "pairingYourRing"

    signal goBackClicked()
    signal gotItClicked()
    signal openSettingsClicked()

    function goBack() { goBackClicked() }

    function getLine1() {
        return settings.isDesktopApp
            ? qsTr("<b>With your ring connected to power, navigate to your computer's Bluetooth settings.</b>")
            : qsTr("<b>With your ring connected to power, navigate to your phone’s Bluetooth settings.</b>")
    }
    function getLine2() {
        return settings.isAndroid
            ? qsTr("<b>Select “Pair new device” and select your Vaxon Ring.</b>")
            : qsTr("<b>Select your Vaxon Ring from the list of “Other Devices”</b>")
    }
    function getLogoPic() {
        return settings.isIOS || settings.isMacOS
            ? Qt.resolvedUrl("resources/app/ios_bluetooth.png")
            : Qt.resolvedUrl("resources/app/android_bluetooth.png")
    }

    header: CommonToolbar {
        id: toolbar
        pageTitle: qsTr("Pairing Your Ring")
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
                spacing: 24
                Layout.fillWidth: true
                Layout.minimumHeight: body.height

                Style.Label {
                    objectName: "line1"
                    text: page.getLine1()
                    textFormat: Text.StyledText
                    font.pixelSize: 20
                    color: Style.VaxonStyleDefs.neutralWhite
                    wrapMode: Text.WordWrap
                    Layout.topMargin: 24
                    Layout.fillWidth: true
                }
                Style.Label {
                    objectName: "line2"
                    text: page.getLine2()
                    textFormat: Text.StyledText
                    font.pixelSize: 20
                    color: Style.VaxonStyleDefs.neutralWhite
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                CentralScalableImage {
                    objectName: "picture"
                    source: page.getLogoPic()
                }
                Style.Label {
                    objectName: "line3"
                    text: qsTr("<b>You will be prompted to enter your PIN</b>")
                    textFormat: Text.StyledText
                    font.pixelSize: 20
                    color: Style.VaxonStyleDefs.neutralWhite
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Style.Label {
                    objectName: "line4"
                    text: qsTr("<b>After doing so, return to the app and select “I Have Paired My Ring”</b>")
                    textFormat: Text.StyledText
                    font.pixelSize: 20
                    color: Style.VaxonStyleDefs.neutralWhite
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Item { Layout.fillHeight: true }
            }
        }
    }

    footer: Style.ToolBar {
        largerPadding: true
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 16
            Style.Button {
                objectName: "settingsButton"
                text: qsTr("Take me to Settings")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                onClicked: page.openSettingsClicked()
            }
            PrimaryColorButton {
                objectName: "pairedButton"
                text: qsTr("I Have Paired My Ring")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                onClicked: page.gotItClicked()
            }
        }
    }
}
