import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Phone step of the security-key tutorial: confirm the new authentication
// method by holding the device over the phone's NFC reader. The page only
// instructs; "Next" always goes on. The help sheet lists what to check.
ServiceStepPage {
    id: page

    signal goToSupport()

    titleText: TutorialStrings.confirmAuthPage_pageTitle
    nextText: qsTr("Next")
    secondButtonText: qsTr("Not working?")

    onSecondButtonClicked: helpPopup.open()

    TC.CentralScalableImage {
        objectName: "confirmPicture"
        source: Qt.resolvedUrl("resources/confirm_auth.png")
    }

    ColumnLayout {
        spacing: 24
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        GridLayout {
            objectName: "steps"
            columns: 2
            rowSpacing: 8
            Layout.fillWidth: true

            TS.SBodyMed1 {
                objectName: "number1"
                text: qsTr("1")
                color: TS.VaxonStyleDefs.neutralWhite
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignTop
                Layout.preferredWidth: 29
                Layout.maximumWidth: 29
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            }
            TS.SBodyMed2 {
                objectName: "step1"
                text: TutorialStrings.confirmAuthPage_field1
                textFormat: Text.StyledText
                color: TS.VaxonStyleDefs.neutralWhite
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            TS.SBodyMed1 {
                objectName: "number2"
                text: qsTr("2")
                color: TS.VaxonStyleDefs.neutralWhite
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignTop
                Layout.preferredWidth: 29
                Layout.maximumWidth: 29
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            }
            TS.SBodyMed2 {
                objectName: "step2"
                text: TutorialStrings.confirmAuthPage_field2
                textFormat: Text.StyledText
                color: TS.VaxonStyleDefs.neutralWhite
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.confirmAuthPage_helpTitle
        // A wrapped text: its list needs the full rich-text engine.
        paragraphs: [TutorialStrings.confirmAuthPage_help1]
        richTextParagraphs: [0]
        onGoToSupportClicked: page.goToSupport()
    }
}
