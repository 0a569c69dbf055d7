import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Closes the tutorials that follow the set-up. Reports "Close" (finished) and
// a step back (wentBack, only while the back button is offered); the owner
// decides where to go.
Style.Page {
    id: page
    objectName: "allSetPage"

    property bool backButtonVisible: true

    signal finished()
    signal wentBack()

    function goBack() {
        if (backButtonVisible)
            wentBack()
    }

    background: Item {}

    header: CommonToolbar {
        id: toolbar
        pageTitle: qsTr("All set!")
        pageTitleAlignment: Text.AlignHCenter
        leftButton: page.backButtonVisible ? toolbar.backButtonComponent : null
        onBackButtonClicked: page.goBack()
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: settings.gutterSize
        anchors.rightMargin: settings.gutterSize
        contentWidth: width
        contentHeight: content.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: content
            width: body.width
            spacing: 0

            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Layout.minimumHeight: body.height

                Item { objectName: "topSpacer"; Layout.fillHeight: true; Layout.maximumHeight: 78 }
                CentralScalableImage {
                    objectName: "successPicture"
                    source: Qt.resolvedUrl("resources/app/Type-Success.png")
                }
                Item { objectName: "middleSpacer"; Layout.fillHeight: true; Layout.maximumHeight: 40 }
                Style.MBodyMed {
                    objectName: "congratulations"
                    text: qsTr("Congratulations on completing the setup of your new Vaxon device!")
                    color: Style.VaxonStyleDefs.neutralWhiteT85
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Item { objectName: "textSpacer"; Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.maximumHeight: 34 }
                Style.MBodyMed {
                    objectName: "findTutorials"
                    text: qsTr("You can always find\nthese tutorials again in\nthe Support section.")
                    color: Style.VaxonStyleDefs.neutralWhite
                    opacity: 1.0
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Item { objectName: "filler"; Layout.fillHeight: true }
            }
        }
    }

    footer: Style.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            PrimaryBlackButton {
                objectName: "closeButton"
                text: qsTr("Close")
                Layout.fillWidth: true
                onClicked: page.finished()
            }
        }
    }
}
