import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC
import VaxonTutorials

// The last page of the LED quiz: the light sign the answers led to, with its
// name, when it shows and what it means. Every action is a signal for the quiz.
TS.Page {
    id: page
    objectName: "ledQuizResultPage"

    property LedQuizResultElement modelElement
    property string pageTitle: TutorialStrings.ledQuizResultPage_pageTitle

    signal back()
    signal close()
    signal gotIt()
    signal startAgain()

    background: Item {}

    // The element's tutorials. Its lists have no change signal and the quiz
    // tree never changes once built, so they are read when the element is set.
    property var attachedTutorials: []
    onModelElementChanged: attachedTutorials = modelElement ? modelElement.attachedTutorials : []
    Component.onCompleted: attachedTutorials = modelElement ? modelElement.attachedTutorials : []

    header: TC.CommonToolbar {
        pageTitle: page.pageTitle
        leftButton: backButtonComponent
        rightButton: closeButtonComponent
        onBackButtonClicked: page.back()
        onCloseButtonClicked: page.close()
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

        ColumnLayout {
            id: column
            width: flickable.width
            spacing: 48

            TS.Pane {
                id: resultFrame
                objectName: "resultFrame"
                Layout.topMargin: 48
                Layout.fillWidth: true
                leftPadding: 16
                rightPadding: 16
                topPadding: 32
                bottomPadding: 32

                ColumnLayout {
                    width: resultFrame.availableWidth
                    spacing: 32

                    Loader {
                        objectName: "visualSign"
                        sourceComponent: page.modelElement ? page.modelElement.visualSign : null
                        Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
                        Layout.maximumWidth: resultFrame.availableWidth
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 24

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 16

                            TS.Label {
                                objectName: "signName"
                                text: page.modelElement ? page.modelElement.name : ""
                                font.pixelSize: 18
                                font.weight: 600
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignHCenter
                                Layout.fillWidth: true
                            }
                            TS.Label {
                                objectName: "signContext"
                                text: page.modelElement ? page.modelElement.context : ""
                                font.pixelSize: 16
                                color: TS.VaxonStyleDefs.neutralWhiteT85
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignHCenter
                                Layout.fillWidth: true
                            }
                        }

                        Rectangle {
                            objectName: "divider"
                            color: TS.VaxonStyleDefs.neutralWhiteT20
                            Layout.fillWidth: true
                            Layout.preferredHeight: 1
                        }

                        // The meaning is a wrapped HTML document with a list;
                        // only rich text shows its style sheet's list layout.
                        TS.SButtonMed {
                            objectName: "signMeaning"
                            text: page.modelElement ? page.modelElement.meaning : ""
                            textFormat: Text.RichText
                            color: TS.VaxonStyleDefs.neutralWhiteT85
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "learnMore"
                visible: page.attachedTutorials.length !== 0
                spacing: 16
                Layout.fillWidth: true

                TS.SButtonSemi {
                    objectName: "learnMoreCaption"
                    text: TutorialStrings.ledQuizResultPage_learnMore
                    color: TS.VaxonStyleDefs.neutralWhiteT85
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                // One framed tile per tutorial, showing an instance of it.
                ListView {
                    id: tutorialTiles
                    objectName: "tutorialTiles"
                    orientation: ListView.Horizontal
                    spacing: 16
                    interactive: contentWidth > width
                    model: page.attachedTutorials
                    Layout.fillWidth: true
                    Layout.preferredHeight: contentItem.childrenRect.height

                    delegate: TS.Pane {
                        required property var modelData
                        padding: 24
                        Loader { sourceComponent: modelData }
                    }
                }
            }
        }
    }

    footer: TS.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8

            TS.Button {
                objectName: "gotItButton"
                text: qsTr("Got it")
                Layout.fillWidth: true
                onClicked: page.gotIt()
            }
            TC.PrimaryBlackButton {
                objectName: "startAgainButton"
                text: qsTr("Start again")
                Layout.fillWidth: true
                onClicked: page.startAgain()
            }
        }
    }
}
