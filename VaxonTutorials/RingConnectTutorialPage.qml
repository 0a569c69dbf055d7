import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Step of the login tutorial that brings the device into Bluetooth mode: a
// purple light (NFC) turns to Bluetooth with one tap on the sensor; once the
// light pulses blue the user goes on. Instructions only: nothing is read from
// the device and "Next" never waits.
TutorialStepFrame {
    id: page

    signal goToSupport()

    frameTitle: TutorialStrings.ringConnectTutorialPage_pageTitle.arg(page.currentStep)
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
        TC.NumGridText { objectName: "step1"; text: TutorialStrings.ringConnectTutorialPage_field1 }

        Item {}
        Loader {
            objectName: "purpleLight"
            sourceComponent: TC.RingCircles.purpleRing
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        TC.NumGridCounter { objectName: "counter2"; index: 2 }
        TC.NumGridText { objectName: "step2"; text: TutorialStrings.ringConnectTutorialPage_field2 }

        Item {}
        Loader {
            objectName: "blueLight"
            sourceComponent: TC.RingCircles.blueRingPulsing
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }
    }

    Item {}

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.ringConnectTutorialPage_helpTitle
        paragraphs: [TutorialStrings.ringConnectTutorialPage_help1]
        richTextParagraphs: [0]
        onGoToSupportClicked: page.goToSupport()
    }
}
