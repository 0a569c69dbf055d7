import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import QtQuick.Templates as T
import VaxonControls as TC
import VaxonTutorials

// One question of the LED quiz: the node's title and its answers as framed
// options. Next pushes the chosen answer's own page onto the stack it was
// given; back pops that stack.
TS.Page {
    id: page
    objectName: "ledQuizQuestionPage"

    property LedQuizModelElement modelElement
    property TS.StackView stackViewRef
    property string pageTitle: modelElement ? modelElement.title : ""
    property int selectedIndex: -1
    property int elementHeight: 40

    signal close()
    signal openWarningFrame()

    background: Item {}

    // The answers. The tree is complete before any page shows it and never
    // changes; the list has no change signal, so it is read when the element
    // is set rather than bound (a binding would warn on every evaluation).
    property var answers: []
    onModelElementChanged: answers = modelElement ? modelElement.subScreens : []
    Component.onCompleted: answers = modelElement ? modelElement.subScreens : []

    function goNext() {
        if (selectedIndex < 0) {
            openWarningFrame()
            return
        }
        const answer = answers[selectedIndex]
        stackViewRef.push(answer.pageComponent, { "modelElement": answer })
    }

    // A covered page forgets its choice: coming back shows no selection.
    T.StackView.onDeactivating: selectedIndex = -1

    header: TC.CommonToolbar {
        pageTitle: page.pageTitle
        leftButton: backButtonComponent
        rightButton: closeButtonComponent
        onBackButtonClicked: page.stackViewRef.pop()
        onCloseButtonClicked: page.close()
    }

    ListView {
        id: answerList
        objectName: "answerList"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.bottomMargin: settings.bottomSpacing
        spacing: 8
        clip: true
        model: page.answers

        header: TC.WarningFrameWithTrigger {
            id: warningFrame
            objectName: "warningFrame"
            width: answerList.width
            text: qsTr("Select an option to continue")
            shouldWarn: page.selectedIndex < 0

            Connections {
                target: page
                function onOpenWarningFrame() { warningFrame.open() }
            }
        }

        delegate: TC.MessageFrameButton {
            id: row
            required property var modelData
            required property int index
            objectName: "answer" + index
            width: answerList.width
            checkable: false
            checked: index === page.selectedIndex
            onClicked: page.selectedIndex = index

            contentItem: RowLayout {
                spacing: 0
                implicitWidth: row.availableWidth

                TS.ButtonSemiLabel {
                    objectName: "answerText"
                    text: row.modelData.itemName
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    Layout.fillWidth: true
                    Layout.minimumHeight: page.elementHeight
                    Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                }
                Item {
                    Layout.minimumWidth: 16
                    Layout.preferredWidth: 16
                }
                Loader {
                    objectName: "answerIcon"
                    sourceComponent: row.modelData.elementIcon
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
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
                objectName: "nextButton"
                text: qsTr("Next")
                Layout.fillWidth: true
                onClicked: page.goNext()
            }
        }
    }
}
