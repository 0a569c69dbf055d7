import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// The getting-started tutorial's first page: the three things it teaches,
// each a heading over one sentence, and "Next". Its header closes the
// tutorial; it has no back button.
TS.Page {
    id: page
    objectName: "tutorialRegistrationPage"

    signal close()
    signal next()

    function goBack() { close() }

    component Section: ColumnLayout {
        property alias heading: headingLabel.text
        property alias description: descriptionLabel.text
        spacing: 16
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width
        TS.Header2SemiM {
            id: headingLabel
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        TS.SBodyMed1 {
            id: descriptionLabel
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            color: TS.VaxonStyleDefs.neutralWhiteT85
            Layout.fillWidth: true
        }
    }

    background: Item {}

    header: TC.CommonToolbar {
        id: toolbar
        objectName: "overviewToolbar"
        pageTitle: TutorialStrings.tutorialRegistrationPage_pageTitle
        rightButton: closeButtonComponent
        onCloseButtonClicked: page.close()
    }

    footer: TS.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            TS.Button {
                objectName: "nextButton"
                text: qsTr("Next")
                Layout.fillWidth: true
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
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: flickable.width
            spacing: 24

            Item { Layout.fillWidth: true; Layout.preferredHeight: 40 }
            Section {
                heading: TutorialStrings.tutorialRegistrationPage_header1
                description: TutorialStrings.tutorialRegistrationPage_desc1
            }
            Section {
                heading: TutorialStrings.tutorialRegistrationPage_header2
                description: TutorialStrings.tutorialRegistrationPage_desc2
            }
            Section {
                heading: TutorialStrings.tutorialRegistrationPage_header3
                description: TutorialStrings.tutorialRegistrationPage_desc3
            }
        }
    }
}
