import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Desktop step of the security-key tutorial: plug in the NFC reader of the
// device kit when the computer has no NFC of its own. The page looks for no
// reader; "Next" always goes on. The help sheet explains how to find out
// whether the computer has NFC built in.
ServiceStepPage {
    id: page

    signal goToSupport()

    titleText: TutorialStrings.pluginNfcReader_pageTitle
    nextText: qsTr("Next")
    secondButtonText: qsTr("Learn more")

    onSecondButtonClicked: helpPopup.open()

    Image {
        objectName: "readerPicture"
        source: Qt.resolvedUrl("resources/nfc_reader.png")
        Layout.alignment: Qt.AlignHCenter
    }

    ColumnLayout {
        id: textColumn
        spacing: 8
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        TS.SBodyMed2 {
            objectName: "field1"
            text: TutorialStrings.pluginNfcReader_field1
            textFormat: Text.StyledText
            color: TS.VaxonStyleDefs.neutralWhiteT85
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width
        }
        TS.SBodyMed2 {
            objectName: "field2"
            text: TutorialStrings.pluginNfcReader_field2
            textFormat: Text.StyledText
            color: TS.VaxonStyleDefs.neutralWhiteT85
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width
        }
        // The reader's solid red light.
        Loader {
            objectName: "redLight"
            sourceComponent: TC.RingCircles.redRing
            Layout.alignment: Qt.AlignLeft
        }
        TC.InfoFrame {
            objectName: "readerInfo"
            text: TutorialStrings.pluginNfcReader_field3
            enabled: false
            hoverEnabled: false
            Layout.topMargin: 16
            Layout.bottomMargin: 100
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width
        }
    }

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.pluginNfcReader_helpTitle
        paragraphs: [TutorialStrings.pluginNfcReader_help1, TutorialStrings.pluginNfcReader_help2,
                     TutorialStrings.pluginNfcReader_help3]
        onGoToSupportClicked: page.goToSupport()
    }
}
