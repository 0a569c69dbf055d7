import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Tells the user that the app wants to show security notifications and update
// notices. It asks for nothing itself: the flow requests the permission when
// "Next" is reported. No back button and no goBack(): a back request that the
// flow forwards here has no effect.
Style.Page {
    id: page
    objectName: "notificationPermissionPage"

    signal permissionButtonClicked()

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 48
        clip: true
        contentWidth: width
        contentHeight: bodyColumn.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: bodyColumn
            width: body.width
            spacing: 48

            ViewTileText {
                objectName: "title"
                text: qsTr("Want to get most from your Vaxon experience?")
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
            }
            Style.MBodyMed {
                objectName: "explanation"
                text: qsTr("We need permission to display security notifications and app updates.")
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: Style.VaxonStyleDefs.neutralWhiteT85
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: bodyColumn.width
                Layout.maximumWidth: bodyColumn.width
            }
        }
    }

    footer: Column {
        Style.Button {
            id: nextButton
            objectName: "nextButton"
            text: qsTr("Next")
            enabled: false
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            onClicked: page.permissionButtonClicked()
        }
        Item {
            width: 1
            height: 37
        }
    }

    // The button waits 100 ms, so a click meant for the previous page does
    // not land here.
    Timer {
        objectName: "enableTimer"
        interval: 100
        running: true
        onTriggered: {
            console.info("Enable button")
            nextButton.enabled = true
        }
    }
}
