import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Desktop step of the security-key tutorial: confirm the new authentication
// method by holding the device over the NFC reader; the reader pips, the
// device blinks yellow then red and the computer shows a success message.
// The page only instructs; "Next" always goes on.
ServiceStepPage {
    id: page

    signal goToSupport()

    titleText: TutorialStrings.confirmAuthMethodDesktop_pageTitle
    nextText: qsTr("Next")
    secondButtonText: qsTr("Not working?")

    onSecondButtonClicked: helpPopup.open()

    TC.CentralScalableImage {
        objectName: "confirmPicture"
        source: Qt.resolvedUrl("resources/nfc_confirm.png")
    }

    TC.NumGrid {
        objectName: "steps"
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        TC.NumGridCounter { index: 1 }
        TC.NumGridText { text: TutorialStrings.confirmAuthMethodDesktop_field1 }
        TC.NumGridCounter { index: 2 }
        TC.NumGridText { text: TutorialStrings.confirmAuthMethodDesktop_field2 }
        // The yellow and the red blink, under the second step's text.
        Item {}
        Row {
            objectName: "blinkLights"
            spacing: 8
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            Loader { objectName: "yellowLight"; sourceComponent: TC.RingCircles.yellowRing }
            Loader { objectName: "redLight"; sourceComponent: TC.RingCircles.redRing }
        }
        Item {}
        TC.NumGridText { objectName: "successMessage"; text: TutorialStrings.confirmAuthMethodDesktop_field3 }
    }

    Item {}

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.confirmAuthMethodDesktop_helpTitle
        paragraphs: [TutorialStrings.confirmAuthMethodDesktop_help1, TutorialStrings.confirmAuthMethodDesktop_help2,
                     TutorialStrings.confirmAuthMethodDesktop_help3]
        // The numbered list of checks is a wrapped text.
        richTextParagraphs: [1]
        onGoToSupportClicked: page.goToSupport()
    }
}
