import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// First step of the login tutorial: authenticate to the device with the
// fingerprint (touch twice, touch again on the white light, wait for two
// green blinks). Instructions only: "Next" never waits for the device, and
// the ring and the stick see the same page.
TutorialStepFrame {
    id: page

    signal goToSupport()

    frameTitle: TutorialStrings.ringAuthTutorialPage_pageTitle.arg(page.currentStep)
    nextText: qsTr("Next")
    helpButtonText: qsTr("Not working?")

    onHelpButtonClicked: helpPopup.open()

    Item {}

    TC.CentralScalableImage {
        objectName: "wearRingPicture"
        source: Qt.resolvedUrl("resources/wear_ring_3.png")
    }

    TC.NumGrid {
        objectName: "steps"
        Layout.preferredWidth: page.flickable.width
        Layout.maximumWidth: page.flickable.width

        TC.NumGridCounter { objectName: "counter1"; index: 1 }
        TC.NumGridText { objectName: "step1"; text: TutorialStrings.ringAuthTutorialPage_field1 }

        TC.NumGridCounter { objectName: "counter2"; index: 2 }
        TC.NumGridText { objectName: "step2"; text: TutorialStrings.ringAuthTutorialPage_field2 }

        Item {}
        Loader {
            objectName: "whiteLight"
            sourceComponent: TC.RingCircles.whiteRing
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        // The third number stands on the fourth grid row: its own default
        // (row plus one) would read 4.
        TC.NumGridCounter { objectName: "counter3"; index: 3 }
        TC.NumGridText { objectName: "step3"; text: TutorialStrings.ringAuthTutorialPage_field3 }

        Item {}
        RowLayout {
            objectName: "greenTwiceRow"
            spacing: 8
            Layout.fillHeight: false
            Loader {
                objectName: "greenLight"
                sourceComponent: TC.RingCircles.greenRingPulsing
                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            }
            Image {
                objectName: "twiceIcon"
                source: MiscIcons.twiceIcon
                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            }
        }
    }

    Item {}

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.ringAuthTutorialPage_helpTitle
        // A wrapped text: its list needs the full rich-text engine.
        paragraphs: [TutorialStrings.ringAuthTutorialPage_help1]
        richTextParagraphs: [0]
        onGoToSupportClicked: page.goToSupport()
    }
}
