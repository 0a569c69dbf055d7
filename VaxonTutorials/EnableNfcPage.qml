import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Step of the login tutorial that turns on the device's NFC: knock the fist
// twice with the device worn; a solid purple light confirms it, and NFC then
// stays on for 15 seconds. The same for the ring and the stick; the purple
// light is a fixed picture.
TutorialStepFrame {
    id: page

    // A creator may give its own title in place of this one.
    property string pageTitle: TutorialStrings.enableNfcPage_pageTitle.arg(page.currentStep)

    signal goToSupport()

    frameTitle: page.pageTitle
    nextText: qsTr("Next")
    helpButtonText: qsTr("Not working?")

    onHelpButtonClicked: helpPopup.open()

    component StepNumber: TS.SBodyMed1 {
        textFormat: Text.PlainText
        color: TS.VaxonStyleDefs.neutralWhite
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        Layout.preferredWidth: 29
        Layout.maximumWidth: 29
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
    }
    component StepText: TS.SBodyMed2 {
        color: TS.VaxonStyleDefs.neutralWhite
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    Item {}

    ColumnLayout {
        objectName: "pictureColumn"
        spacing: 0
        Layout.preferredWidth: page.flickable.width
        Layout.maximumWidth: page.flickable.width

        QQC.SwipeView {
            id: swipeView
            objectName: "pictureSwipe"
            clip: true
            Layout.preferredWidth: page.flickable.width
            Layout.preferredHeight: 180

            Repeater {
                model: [Qt.resolvedUrl("resources/knock-xj2.png"), Qt.resolvedUrl("resources/ring-on-hand.png")]
                Image {
                    required property url modelData
                    source: modelData
                    sourceSize: Qt.size(180, 180)
                    height: 180
                    fillMode: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignHCenter
                    verticalAlignment: Image.AlignVCenter
                }
            }
        }

        TS.PageIndicator {
            objectName: "pictureIndicator"
            count: swipeView.count
            currentIndex: swipeView.currentIndex
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
        }
    }

    ColumnLayout {
        objectName: "instructionColumn"
        spacing: 24
        Layout.preferredWidth: page.flickable.width
        Layout.maximumWidth: page.flickable.width

        GridLayout {
            objectName: "steps"
            columns: 2
            rowSpacing: 8
            Layout.fillWidth: true

            StepNumber { objectName: "number1"; text: qsTr("1") }
            StepText { objectName: "step1"; text: TutorialStrings.enableNfcPage_field1 }

            Item {}
            Image {
                objectName: "knockTwicePicture"
                source: Qt.resolvedUrl("resources/knock_twice.png")
                Layout.preferredWidth: 110
                Layout.preferredHeight: 40
            }

            StepNumber { objectName: "number2"; text: qsTr("2") }
            StepText { objectName: "step2"; text: TutorialStrings.enableNfcPage_field2 }

            Item {}
            Image {
                objectName: "purpleLightPicture"
                source: Qt.resolvedUrl("resources/pink.png")
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
            }
        }

        TC.InfoFrame {
            objectName: "activeFrame"
            text: TutorialStrings.enableNfcPage_field3
            enabled: false
            hoverEnabled: false
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
        }

        Item {}
    }

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.enableNfcPage_helpTitle
        paragraphs: [TutorialStrings.enableNfcPage_help1]
        richTextParagraphs: [0]
        onGoToSupportClicked: page.goToSupport()
    }
}
