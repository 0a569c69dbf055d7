import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Opening page of the login tutorial: what the device does once it is an
// authentication method of a service. No step number and no picture; back
// and close both leave the tutorial.
TS.Page {
    id: page

    signal close()
    signal next()

    function goBack() {
        close()
    }

    header: TC.CommonToolbar {
        objectName: "introToolbar"
        leftButton: backButtonComponent
        rightButton: closeButtonComponent
        pageTitle: TutorialStrings.loginIntroTutorial_pageTitle
        onBackButtonClicked: page.goBack()
        onCloseButtonClicked: page.close()
    }

    footer: TS.ToolBar {
        ColumnLayout {
            id: footerColumn
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8

            TS.Button {
                objectName: "nextButton"
                text: qsTr("Next")
                Layout.preferredWidth: footerColumn.width
                Layout.maximumWidth: footerColumn.width
                onClicked: page.next()
            }
        }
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
            spacing: 0

            TS.MBodyMed {
                objectName: "introText"
                text: TutorialStrings.loginIntroTutorial_field1
                color: TS.VaxonStyleDefs.neutralWhiteT85
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.topMargin: 48
                Layout.preferredWidth: flickable.width
                Layout.maximumWidth: flickable.width
            }
        }
    }
}
