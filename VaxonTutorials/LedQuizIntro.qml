import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// The first page of the LED quiz: a picture of the light patterns, what the
// quiz does, and the way in (start) or around it (the pattern legend). It
// decides nothing; every action is a signal for the quiz.
TS.Page {
    id: page
    objectName: "ledQuizIntro"

    signal back()
    signal close()
    signal next()
    signal seeRingPatternLegend()

    background: Item {}

    header: TC.CommonToolbar {
        pageTitle: TutorialStrings.ledQuizIntro_pageTitle
        pageTitleAlignment: Text.AlignHCenter
        rightButton: closeButtonComponent
        // No back button is shown: the quiz's own back handling applies.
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
            spacing: 0

            // Centred on a band 180 high that starts 48 below the top and
            // ends 80 above the texts, whatever height the picture is laid out at.
            TC.CentralScalableImage {
                id: picture
                objectName: "patternsPicture"
                source: "resources/ring_pats.png"
                Layout.alignment: Qt.AlignTop | Qt.AlignHCenter
                Layout.topMargin: 48 - (height - 180) / 2
                Layout.bottomMargin: 80 - (height - 180) / 2
            }

            ColumnLayout {
                spacing: 16
                Layout.preferredWidth: flickable.width
                Layout.maximumWidth: flickable.width

                TS.MBodyMed {
                    objectName: "introText"
                    text: TutorialStrings.ledQuizIntro_field1
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.preferredWidth: flickable.width
                    Layout.maximumWidth: flickable.width
                }
                TS.MBodyMed {
                    objectName: "legendHint"
                    text: TutorialStrings.ledQuizIntro_field2
                    color: TS.VaxonStyleDefs.neutralWhiteT85
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.preferredWidth: flickable.width
                    Layout.maximumWidth: flickable.width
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
                objectName: "startButton"
                text: qsTr("Let’s start!")
                Layout.fillWidth: true
                onClicked: page.next()
            }
            TC.PrimaryBlackButton {
                objectName: "legendButton"
                text: TutorialStrings.ledQuizIntro_button1
                Layout.fillWidth: true
                onClicked: page.seeRingPatternLegend()
            }
        }
    }
}
