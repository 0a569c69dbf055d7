import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Desktop step of the security-key tutorial: how to reach the place in an
// online service's account settings where a new authentication method is
// added. The help sheet says that the steps vary from service to service.
ServiceStepPage {
    id: page

    signal goToSupport()

    titleText: TutorialStrings.addNewAuthMethod_pageTitle
    nextText: qsTr("Next")
    secondButtonText: qsTr("Not sure where to find it")

    onSecondButtonClicked: helpPopup.open()

    TC.CentralScalableImage {
        objectName: "settingsMenuPicture"
        source: Qt.resolvedUrl("resources/auth_method.png")
    }

    ColumnLayout {
        id: textColumn
        spacing: 8
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        TC.NumGrid {
            objectName: "steps"
            Layout.fillWidth: true

            TC.NumGridCounter { index: 1 }
            TC.NumGridText { text: TutorialStrings.addNewAuthMethod_field1 }
            TC.NumGridCounter { index: 2 }
            TC.NumGridText { text: TutorialStrings.addNewAuthMethod_field2 }
            TC.NumGridCounter { index: 3 }
            TC.NumGridText { text: TutorialStrings.addNewAuthMethod_field3 }
        }

        TS.TextBodyMed2 {
            objectName: "closingLine"
            text: TutorialStrings.addNewAuthMethod_footer
            textFormat: Text.PlainText
            color: TS.VaxonStyleDefs.neutralWhite
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width
        }
    }

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.addNewAuthMethod_helpTitle
        paragraphs: [TutorialStrings.addNewAuthMethod_helpText1, TutorialStrings.addNewAuthMethod_helpText2]
        onGoToSupportClicked: page.goToSupport()
    }
}
