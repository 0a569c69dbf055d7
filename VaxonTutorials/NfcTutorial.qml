import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// How to turn on NFC on the device: authenticate and wear it, knock twice
// when a service asks, and the purple light shows NFC on for 15 seconds. The
// same for the ring and the stick; "Learn how" asks for the authentication
// how-to.
OnePageHowTo {
    id: page
    objectName: "nfcTutorial"

    signal authTutorial()

    pageTitle: TutorialStrings.nfcTutorial_pageTitle

    component BodyText: TS.SBodyMed {
        color: TS.VaxonStyleDefs.neutralWhiteT85
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
    }
    component StepNumber: TS.SBodyMed {
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        Layout.preferredWidth: 24
        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
    }

    helpComponent: ColumnLayout {
        id: help
        spacing: 40
        TS.Header2SemiM {
            objectName: "helpTitle"
            text: TutorialStrings.nfcTutorial_helpTitle
            color: TS.VaxonStyleDefs.neutralWhite
            wrapMode: Text.WordWrap
            Layout.maximumWidth: help.width
        }
        ColumnLayout {
            spacing: 16
            Layout.preferredWidth: help.width
            TS.TextBodyMed1 {
                objectName: "helpText"
                text: TutorialStrings.nfcTutorial_help1
                textFormat: Text.RichText
                color: TS.VaxonStyleDefs.neutralWhite
                wrapMode: Text.WordWrap
                Layout.maximumWidth: help.width
                Layout.preferredWidth: help.width
            }
        }
    }

    TC.CentralScalableImage {
        objectName: "ringOnHandPicture"
        source: "resources/ring-on-hand.png"
        Layout.topMargin: 48
        Layout.bottomMargin: 48
    }

    ColumnLayout {
        spacing: 16
        Layout.fillWidth: true
        BodyText { text: TutorialStrings.nfcTutorial_field1 }
        BodyText { text: TutorialStrings.nfcTutorial_field2 }
    }

    GridLayout {
        objectName: "steps"
        columns: 2
        rowSpacing: 8
        columnSpacing: 20
        Layout.topMargin: 8
        Layout.preferredWidth: page.width - 40
        Layout.maximumWidth: page.width - 40
        Layout.fillHeight: false

        StepNumber { text: "1" }
        BodyText {
            objectName: "learnHowText"
            text: TutorialStrings.nfcTutorial_field3
            // Styled text: rich text would ignore the link colour.
            textFormat: Text.StyledText
            linkColor: TS.VaxonStyleDefs.primary100
            onLinkActivated: page.authTutorial()
        }

        StepNumber { text: "2" }
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            TS.SBodyMed {
                text: TutorialStrings.nfcTutorial_field4
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Image {
                objectName: "knockTwicePicture"
                source: "resources/knock_twice.png"
                Layout.preferredWidth: 110
                Layout.preferredHeight: 40
                Layout.bottomMargin: 8
            }
        }

        StepNumber { text: "3" }
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            BodyText { text: TutorialStrings.nfcTutorial_field5 }
            Loader { sourceComponent: TC.RingCircles.purpleRing }
        }

        InfoPane {
            text: TutorialStrings.nfcTutorial_field6
            horizontalPadding: 16
            verticalPadding: 16
            Layout.columnSpan: 2
            Layout.topMargin: 32
            Layout.bottomMargin: 8
        }

        StepNumber { text: "4" }
        BodyText { text: TutorialStrings.nfcTutorial_field7 }
    }
}
