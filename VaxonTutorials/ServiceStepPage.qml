import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// The frame of every numbered step of the security-key service tutorial: a
// header with back, close, the numbered title and the step bar; a scrolling
// body column that the step fills; a footer with "Next" and an optional
// second button. The step never navigates: it reports each action by a
// signal and takes its number from whoever shows it.
TS.Page {
    id: page

    // Set by whoever shows the step; the page never writes them.
    property int divisionSteps: 7
    property int currentStep: 1

    signal back()
    signal close()
    signal next()

    // The catalogue's title with "%1" where the step number goes.
    property string titleText
    // Given by each step so that it is translated in the step's own context.
    property string nextText
    // Empty: the footer holds "Next" alone.
    property string secondButtonText
    // While false, "Next" reports nextRefused instead of next.
    property bool nextAllowed: true

    signal nextRefused()
    signal secondButtonClicked()

    // The body's scroll area, whose width the step's elements follow.
    readonly property alias flickable: bodyFlickable

    // The step's own elements go into the body column, after its leading
    // empty item (the column's spacing then puts 48 above the first one).
    default property alias bodyContent: mainColumnWrap.data

    background: Item {}

    header: TC.CommonToolbar {
        id: toolbar
        objectName: "stepToolbar"
        leftButton: backButtonComponent
        rightButton: closeButtonComponent
        pageTitle: page.titleText.arg(page.currentStep)
        bottomArea: Component {
            ColumnLayout {
                id: barColumn
                width: toolbar.width
                spacing: 0
                TC.ProgressBarWithSteps {
                    objectName: "stepProgress"
                    Layout.topMargin: 16
                    Layout.preferredWidth: barColumn.width
                    Layout.maximumWidth: barColumn.width
                    divisionSteps: page.divisionSteps
                    to: page.divisionSteps
                    value: page.currentStep
                }
            }
        }
        onBackButtonClicked: page.back()
        onCloseButtonClicked: page.close()
    }

    Flickable {
        id: bodyFlickable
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
            width: bodyFlickable.width
            spacing: 48

            Item {}
        }
    }

    footer: TS.ToolBar {
        ColumnLayout {
            id: footerColumn
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8

            TS.Button {
                objectName: "nextButton"
                text: page.nextText
                Layout.preferredWidth: footerColumn.width
                Layout.maximumWidth: footerColumn.width
                onClicked: {
                    if (page.nextAllowed)
                        page.next()
                    else
                        page.nextRefused()
                }
            }

            TC.PrimaryBlackButton {
                objectName: "secondButton"
                text: page.secondButtonText
                visible: page.secondButtonText !== ""
                Layout.preferredWidth: footerColumn.width
                Layout.maximumWidth: footerColumn.width
                onClicked: page.secondButtonClicked()
            }
        }
    }
}
