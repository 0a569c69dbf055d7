import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// A tutorial told in a few steps on one page: back and close in the header
// with the step's title and a bar of step segments, "Next" in the footer, and
// the steps' columns (declared by the using page) in a scrolling stack that
// shows the column of the current step. The page only reports: wentBack on
// the first step, wentNext on the last, closed from any step.
TS.Page {
    id: page

    signal wentBack()
    signal closed()
    signal wentNext()

    // Titles of steps 1, 2, …; a "%1" in a title becomes the step number.
    property var stepTitles: []
    property bool firstBackButtonVisible: true
    property int stepIndex: 1
    readonly property int tutorialStepCount: stepTitles.length
    readonly property int deviceType: deviceTypeSource.value
    default property alias steps: primaryStack.data

    function goBack() {
        if (stepIndex > 1)
            --stepIndex
        else
            wentBack()
    }

    function goNext() {
        if (stepIndex >= tutorialStepCount)
            wentNext()
        else
            ++stepIndex
    }

    function pageTitleForIndex(idx) {
        return idx >= 1 && idx <= stepTitles.length ? stepTitles[idx - 1] : ""
    }

    readonly property TutorialDeviceType deviceTypeSource: TutorialDeviceType {}

    background: Item {}

    header: TC.CommonToolbar {
        id: toolbar
        objectName: "stepToolbar"
        pageTitle: page.pageTitleForIndex(page.stepIndex).replace("%1", page.stepIndex)
        leftButton: page.firstBackButtonVisible || page.stepIndex > 1 ? backButtonComponent : null
        rightButton: closeButtonComponent
        bottomArea: Component {
            TC.ToolBarProgress {
                objectName: "stepProgress"
                divisionSteps: page.tutorialStepCount
                from: 0
                to: page.tutorialStepCount
                value: page.stepIndex
            }
        }
        onBackButtonClicked: page.goBack()
        onCloseButtonClicked: page.closed()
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
                onClicked: page.goNext()
            }
        }
    }

    // The page's own body; the using page's children go to the step stack.
    contentData: [
        Flickable {
            id: flickable
            objectName: "flickable"
            anchors.fill: parent
            anchors.leftMargin: settings.gutterSize
            anchors.rightMargin: settings.gutterSize
            clip: true
            contentWidth: width
            // The step on show decides how far the page scrolls.
            contentHeight: Math.max(height, primaryStack.children.length > page.stepIndex
                                    ? primaryStack.children[page.stepIndex].implicitHeight : 0)
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds

            StackLayout {
                id: primaryStack
                objectName: "primaryStack"
                width: flickable.width
                height: flickable.contentHeight
                currentIndex: page.stepIndex

                Item {}
            }
        }
    ]
}
