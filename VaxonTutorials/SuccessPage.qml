import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Closing page of the security-key tutorial: the device is now a security key
// of the chosen service. "Close" leaves the tutorial; the second button asks
// for the tutorial on logging in with the device.
TS.Page {
    id: page

    signal back()
    signal close()
    signal loginTutorial()

    background: Item {}

    header: TC.CommonToolbar {
        objectName: "successToolbar"
        leftButton: backButtonComponent
        pageTitle: qsTr("The ring added!")
        pageTitleAlignment: Text.AlignHCenter
        onBackButtonClicked: page.back()
    }

    Flickable {
        id: flickable
        objectName: "flickable"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: mainColumnWrap.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: mainColumnWrap
            objectName: "mainColumnWrap"
            width: flickable.width
            spacing: 48

            Image {
                objectName: "checkPicture"
                source: Qt.resolvedUrl("resources/large_check.png")
                sourceSize: Qt.size(180, 180)
                Layout.preferredWidth: 180
                Layout.preferredHeight: 180
                Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
                Layout.topMargin: 84
            }

            ColumnLayout {
                id: textColumn
                spacing: 16
                Layout.fillWidth: true

                Repeater {
                    model: [
                        { text: qsTr("Success!"), color: TS.VaxonStyleDefs.neutralWhiteT85 },
                        { text: qsTr("Your ring is now set up as a new security key for the selected service."),
                          color: TS.VaxonStyleDefs.neutralWhiteT85 },
                        { text: qsTr("You can now log in using your Vaxon ring."), color: TS.VaxonStyleDefs.neutralWhite }
                    ]
                    TS.MBodyMed {
                        required property int index
                        required property var modelData
                        objectName: "successText" + index
                        text: modelData.text
                        textFormat: Text.PlainText
                        color: modelData.color
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.preferredWidth: flickable.width
                        Layout.maximumWidth: flickable.width
                    }
                }
            }
        }
    }

    footer: TS.ToolBar {
        ColumnLayout {
            id: footerColumn
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8

            TS.Button {
                objectName: "closeButton"
                text: qsTr("Close")
                Layout.preferredWidth: footerColumn.width
                Layout.maximumWidth: footerColumn.width
                onClicked: page.close()
            }

            TC.PrimaryBlackButton {
                objectName: "loginTutorialButton"
                text: qsTr("Show me how to log in")
                Layout.preferredWidth: footerColumn.width
                Layout.maximumWidth: footerColumn.width
                onClicked: page.loginTutorial()
            }
        }
    }
}
