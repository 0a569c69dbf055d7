import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC
import VaxonTutorials
import brain as Brain

// A reference page of the symbols with which the pages draw the device's
// light: colours, behaviours and the actions expected of the user. Its only
// outcome is close.
TS.Page {
    id: page
    objectName: "symbolsLegend"

    signal close()

    function goBack() { close() }

    // A legend text, filed in the tutorial text index under the legend's id.
    function indexed(text) {
        return Brain.TutorialIndex.str("SYM_LEGEND", text)
    }

    // One legend entry: title over explanation at the left, the symbol at the
    // right. An empty title or explanation takes no room.
    component RowWithTextAndIcon: RowLayout {
        required property string titleText
        required property string subTitleText
        required property Component rightIcon
        spacing: 0

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter

            TS.MButtonMed {
                objectName: "legendTitle"
                text: titleText
                visible: text !== ""
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            TS.SBodyMed {
                objectName: "legendExplanation"
                text: subTitleText
                visible: text !== ""
                color: TS.VaxonStyleDefs.neutralWhiteT85
                wrapMode: Text.WordWrap
                // Our own literal with a colour span ("A letter inside").
                textFormat: Text.StyledText
                Layout.fillWidth: true
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 16
        }
        Loader {
            objectName: "legendSymbol"
            sourceComponent: rightIcon
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
        }
    }

    component Spacer: Rectangle {
        color: TS.VaxonStyleDefs.neutralWhiteT20
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        Layout.topMargin: 32
        Layout.bottomMargin: 24
    }

    component BlockHeader: ColumnLayout {
        property string title
        property string description
        Layout.fillWidth: true

        TS.Header3Semi {
            text: title
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        TS.SBodyMed {
            text: description
            color: TS.VaxonStyleDefs.neutralWhiteT85
            wrapMode: Text.WordWrap
            Layout.topMargin: 16
            Layout.fillWidth: true
        }
        Spacer {}
    }

    component LegendBlock: TS.Pane {
        Layout.fillWidth: true
        leftPadding: 16
        rightPadding: 16
        topPadding: 24
        bottomPadding: 24
    }

    component LegendRows: ColumnLayout {
        property alias model: rows.model
        spacing: 16
        Layout.fillWidth: true
        Repeater {
            id: rows
            delegate: RowWithTextAndIcon { Layout.fillWidth: true }
        }
    }

    Component { id: dummyItem; Item {} }
    Component { id: repeatX; Image { source: "resources/repeat-x-times.png" } }
    Component { id: contY; Image { source: "resources/cont-y.png" } }

    ListModel {
        id: lightColorModel
        Component.onCompleted: {
            append({ "titleText": page.indexed(qsTr("Rainbow pattern")), "subTitleText": "", "rightIcon": TC.RingCircles.ringColorStack })
            append({ "titleText": page.indexed(qsTr("White")), "subTitleText": "", "rightIcon": TC.RingCircles.whiteRing })
            append({ "titleText": page.indexed(qsTr("Blue")), "subTitleText": "", "rightIcon": TC.RingCircles.blueRing })
            append({ "titleText": page.indexed(qsTr("Purple")), "subTitleText": "", "rightIcon": TC.RingCircles.purpleRing })
            append({ "titleText": page.indexed(qsTr("Red")), "subTitleText": "", "rightIcon": TC.RingCircles.redRing })
            append({ "titleText": page.indexed(qsTr("Orange")), "subTitleText": "", "rightIcon": TC.RingCircles.orangeRing })
            append({ "titleText": page.indexed(qsTr("Yellow")), "subTitleText": "", "rightIcon": TC.RingCircles.yellowRing })
            append({ "titleText": page.indexed(qsTr("Green")), "subTitleText": "", "rightIcon": TC.RingCircles.greenRing })
        }
    }
    ListModel {
        id: behaviourModel
        Component.onCompleted: {
            append({ "titleText": page.indexed(qsTr("Solid light")), "subTitleText": page.indexed(qsTr("Continuous solid light")), "rightIcon": TC.RingCircles.cyanRing })
            append({ "titleText": page.indexed(qsTr("Blink")), "subTitleText": page.indexed(qsTr("One blink or a set of short blinks")), "rightIcon": TC.RingCircles.cyanRingPulsing })
            append({ "titleText": page.indexed(qsTr("Pulsing light")), "subTitleText": page.indexed(qsTr("Repeatedly blinking or cycling light.")), "rightIcon": TC.RingCircles.cyanRingFast })
            append({ "titleText": "", "subTitleText": page.indexed(qsTr("<font color=\"%1\">A letter inside</font> the circle is a first letter of the displayed color.").arg(TS.VaxonStyleDefs.neutralWhite)), "rightIcon": TC.RingCircles.cyanLetter })
        }
    }
    ListModel {
        id: eachBehaviourModel
        Component.onCompleted: {
            append({ "titleText": page.indexed(qsTr("Each behavior can:")), "subTitleText": "", "rightIcon": dummyItem })
            append({ "titleText": page.indexed(qsTr("repeat X times")), "subTitleText": "", "rightIcon": repeatX })
            append({ "titleText": page.indexed(qsTr("continuing behavior for Y seconds")), "subTitleText": "", "rightIcon": contY })
        }
    }
    ListModel {
        id: userActionsModel
        Component.onCompleted: {
            append({ "titleText": "", "subTitleText": page.indexed(qsTr("tap your finger against a the fingerprint sensor")), "rightIcon": TC.ActionIcons.actionTap })
            append({ "titleText": "", "subTitleText": page.indexed(qsTr("tap your finger against a the fingerprint sensor X times")), "rightIcon": TC.ActionIcons.actionTapXTimes })
        }
    }

    header: TC.CommonToolbar {
        pageTitle: page.indexed(qsTr("Symbols legend"))
        rightButton: closeButtonComponent
        onCloseButtonClicked: page.close()
    }

    Flickable {
        id: flickable
        objectName: "flickable"
        anchors.fill: parent
        anchors.leftMargin: settings.gutterSize
        anchors.rightMargin: settings.gutterSize
        bottomMargin: settings.bottomSpacing
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight

        ColumnLayout {
            id: column
            width: flickable.width
            spacing: 24

            TS.MBodyMed {
                objectName: "introduction"
                text: page.indexed(qsTr("In the app, you may find the following symbols describing various device light patterns and behaviors, as well as actions expected from you."))
                color: TS.VaxonStyleDefs.neutralWhiteT85
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.bottomMargin: 24
            }

            LegendBlock {
                objectName: "lightColorsBlock"
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0
                    BlockHeader {
                        title: page.indexed(qsTr("Light colors"))
                        description: page.indexed(qsTr("The device's light can display the following colors:"))
                    }
                    LegendRows { objectName: "lightColorRows"; model: lightColorModel }
                }
            }

            LegendBlock {
                objectName: "lightBehaviorBlock"
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0
                    BlockHeader {
                        title: page.indexed(qsTr("Light behavior"))
                        description: page.indexed(qsTr("The ring’s light can behave in various ways, displaying:"))
                    }
                    LegendRows { objectName: "behaviourRows"; model: behaviourModel }
                    Spacer {}
                    LegendRows { objectName: "eachBehaviourRows"; model: eachBehaviourModel }
                }
            }

            LegendBlock {
                objectName: "userActionsBlock"
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0
                    BlockHeader {
                        title: page.indexed(qsTr("User actions"))
                        description: page.indexed(qsTr("You can see an icon indicating the behavior expected of you."))
                    }
                    LegendRows { objectName: "userActionRows"; model: userActionsModel }
                }
            }

            TS.Button {
                objectName: "nextButton"
                text: qsTr("Next")
                Layout.fillWidth: true
                Layout.topMargin: 58
                onClicked: page.close()
            }
        }
    }
}
