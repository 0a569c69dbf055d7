import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// The look of one tutorial step: a header with back, title and close, a bar of
// step segments, the using page's body, and a footer with "Next" and, when the
// step offers help, a help button. Every user action is reported by a signal;
// the using page or flow decides what happens.
TS.Page {
    id: page

    signal back()
    signal close()
    signal next()
    // Emitted by the using page for its own help routes, never by the template.
    signal goToSupport()
    signal openHelp()

    property string pageTitle
    property string nextText: qsTr("Next")
    property string helpText
    property int pageTitleAlignment: Text.AlignLeft
    property int divisionSteps: 7
    property int currentStep: 1

    background: Item {}

    header: TC.CommonToolbar {
        id: toolbar
        objectName: "stepToolbar"
        leftButton: backButtonComponent
        rightButton: closeButtonComponent
        pageTitle: page.pageTitle
        pageTitleAlignment: page.pageTitleAlignment
        bottomArea: Component {
            ColumnLayout {
                width: toolbar.width
                spacing: 0
                TC.ProgressBarWithSteps {
                    objectName: "stepProgress"
                    Layout.topMargin: 16
                    Layout.fillWidth: true
                    divisionSteps: page.divisionSteps
                    to: page.divisionSteps
                    value: page.currentStep
                }
            }
        }
        onBackButtonClicked: page.back()
        onCloseButtonClicked: page.close()
    }

    footer: TS.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            TS.Button {
                objectName: "nextButton"
                Layout.fillWidth: true
                text: page.nextText
                onClicked: page.next()
            }
            TC.PrimaryBlackButton {
                objectName: "helpButton"
                Layout.fillWidth: true
                text: page.helpText
                visible: page.helpText !== ""
                onClicked: page.openHelp()
            }
        }
    }
}
