import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Closing page of the login tutorial: congratulates, sums up what was learnt
// and says where the tutorials are found again. No step number, no close
// button in the header: "Close" ends the tutorial, back returns to step 7.
TS.Page {
    id: page

    signal close()
    signal back()

    function goBack() {
        back()
    }

    header: TC.CommonToolbar {
        objectName: "goodJobToolbar"
        leftButton: backButtonComponent
        pageTitle: qsTr("Good job!")
        pageTitleAlignment: Text.AlignHCenter
        onBackButtonClicked: page.goBack()
    }

    Flickable {
        id: flickable
        objectName: "flickable"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: flickable.width
            spacing: 16

            TC.CentralScalableImage {
                objectName: "greenTickPicture"
                source: Qt.resolvedUrl("resources/green_tick.png")
                // 72 above the picture and 56 under it, the column's
                // spacing included.
                Layout.topMargin: 72 - column.spacing
                Layout.bottomMargin: 56 - column.spacing
            }

            TS.TextBodyMed {
                objectName: "recapText"
                text: TutorialStrings.loginGoodJob_field1
                // A wrapped list: it needs the full rich-text engine.
                textFormat: Text.RichText
                color: TS.VaxonStyleDefs.neutralWhiteT85
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.preferredWidth: flickable.width
                Layout.maximumWidth: flickable.width
            }

            TS.MBodyMed {
                objectName: "reminderText"
                text: TutorialStrings.loginGoodJob_field2
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.preferredWidth: flickable.width
                Layout.maximumWidth: flickable.width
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
        }
    }
}
