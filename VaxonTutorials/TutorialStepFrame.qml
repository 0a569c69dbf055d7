import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// The look of a step page that draws its own body: a header with back, the
// finished title, close and the step bar; a scrolling body column 20 px in
// from the sides; a footer with "Next" and, when helpButtonText is set, a help
// button under it. The frame only reports what the user pressed.
TS.Page {
    id: page

    property int divisionSteps: 7
    property int currentStep: 1

    signal back()
    signal close()
    signal next()

    // The title as shown: the page puts its step number in itself.
    property string frameTitle
    // Given by each page so that it is translated in the page's own context.
    property string nextText
    // Empty: the footer holds "Next" alone.
    property string helpButtonText
    property alias bodySpacing: mainColumnWrap.spacing

    signal helpButtonClicked()

    // The body's scroll area, whose width the page's elements follow.
    readonly property alias flickable: bodyFlickable

    // The page's own elements go into the body column.
    default property alias bodyContent: mainColumnWrap.data

    background: Item {}

    header: TC.CommonToolbar {
        id: toolbar
        objectName: "stepToolbar"
        leftButton: backButtonComponent
        rightButton: closeButtonComponent
        pageTitle: page.frameTitle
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
                onClicked: page.next()
            }

            TC.PrimaryBlackButton {
                objectName: "helpButton"
                text: page.helpButtonText
                visible: page.helpButtonText !== ""
                Layout.preferredWidth: footerColumn.width
                Layout.maximumWidth: footerColumn.width
                onClicked: page.helpButtonClicked()
            }
        }
    }
}
