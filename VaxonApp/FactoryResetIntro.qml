import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Asks the user to confirm a factory reset and says what it does.
Style.Page {
    id: page
    objectName: "factoryResetIntro"

    signal clickedNext()
    signal clickedCancel()

    function goBack() { clickedCancel() }

    // The consequences as one translated list; every %1 becomes full white so
    // that the two key phrases stand out from the rest of the list.
    function consequencesText() {
        const list = Style.HtmlWrapper.wrapText(qsTr("This process will:<ul><li><font color=\"%1\">Erase all data</font> from your device, including saved fingerprints and log-in credentials</li>"
                                                     + "<li>Restore the device to its factory settings</li>"
                                                     + "<li><font color=\"%1\">Unpair</font> the device form the app</li></ul>"))
        return list.replace(/%1/g, String(Style.VaxonStyleDefs.neutralWhite))
    }

    header: CommonToolbar {
        id: toolbar
        pageTitle: qsTr("Device factory reset")
        rightButton: toolbar.closeButtonComponent
        onCloseButtonClicked: page.clickedCancel()
    }

    Flickable {
        id: body
        objectName: "introBody"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: column.height
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: column
            width: body.width
            spacing: 16

            Item { width: 1; height: 32 }
            Style.MBodyMed {
                objectName: "question"
                width: column.width
                wrapMode: Text.WordWrap
                color: Style.VaxonStyleDefs.neutralWhite
                text: qsTr("Are you sure you want to factory reset your Vaxon device?")
            }
            Style.MBodyMed {
                objectName: "consequences"
                width: column.width
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                color: Style.VaxonStyleDefs.neutralWhiteT85
                text: page.consequencesText()
            }
            Style.SBodyMed {
                objectName: "instructions"
                width: column.width
                wrapMode: Text.WordWrap
                color: Style.VaxonStyleDefs.neutralWhiteT85
                text: qsTr("If you want to factory reset, follow the instructions on the following screen.")
            }
        }
    }

    footer: Style.ToolBar {
        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            Style.Button {
                objectName: "connectButton"
                width: parent.width
                text: qsTr("Connect")
                onClicked: page.clickedNext()
            }
            PrimaryBlackButton {
                objectName: "cancelButton"
                width: parent.width
                text: qsTr("Cancel")
                onClicked: page.clickedCancel()
            }
        }
    }
}
