import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// One screen that names the three getting-started topics and leads on with
// "Next". It has no back or close control: its only outcome is wentNext.
TS.Page {
    id: page

    signal wentNext()

    // The window's back action leaves this page showing.
    function goBack() {}
    function goNext() { wentNext() }

    component LineHeader: TS.Header2SemiM {
        Layout.maximumWidth: parent.width
        Layout.preferredWidth: parent.width
        wrapMode: Text.WordWrap
        color: TS.VaxonStyleDefs.neutralWhite
    }
    component LineExplanation: TS.SBodyMed2 {
        Layout.maximumWidth: parent.width
        Layout.preferredWidth: parent.width
        wrapMode: Text.WordWrap
        color: TS.VaxonStyleDefs.neutralWhiteT85
    }

    header: TC.CommonToolbar {
        pageTitle: qsTr("How to start using your Vaxon device ")
    }

    Flickable {
        id: flickable
        objectName: "flickable"
        anchors.fill: parent
        anchors.leftMargin: settings.gutterSize
        anchors.rightMargin: settings.gutterSize
        clip: true
        contentWidth: width
        contentHeight: col0.implicitHeight

        ColumnLayout {
            id: col0
            width: flickable.width
            spacing: 0

            ColumnLayout {
                Layout.preferredWidth: col0.width
                Layout.minimumHeight: flickable.height
                spacing: 0

                Item {
                    objectName: "upperSpacer"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 24
                    Layout.maximumHeight: 84
                }
                ColumnLayout {
                    id: textBlock
                    objectName: "textBlock"
                    Layout.preferredWidth: parent.width
                    Layout.fillHeight: false
                    spacing: 24

                    LineHeader { text: qsTr("<b>1. Check the battery</b>") }
                    LineExplanation { text: qsTr("Learn how to check the device's battery.") }
                    LineHeader { text: qsTr("<b>2. Fingerprint verification</b>") }
                    LineExplanation { text: qsTr("Learn how to perform fingerprint authentication and select the connection mode of the device.") }
                    LineHeader { text: qsTr("<b>3. Use your device as a FIDO authenticator</b>") }
                    LineExplanation { text: qsTr("Use the Vaxon device to log in by selecting NFC or BLE mode and using it for MFA or passwordless login.") }
                }
                Item {
                    objectName: "lowerSpacer"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
            }
        }
    }

    footer: TS.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            TS.Button {
                objectName: "nextButton"
                Layout.fillWidth: true
                text: qsTr("Next")
                onClicked: page.goNext()
            }
        }
    }
}
