import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// Phone step of the security-key tutorial: how to reach the place in an
// online service's settings where a new authentication method is added.
// The help sheet says that the steps vary from service to service.
ServiceStepPage {
    id: page

    signal goToSupport()

    titleText: TutorialStrings.addAuthMobilePage_pageTitle
    nextText: qsTr("Next")
    secondButtonText: qsTr("Not sure where to find it")

    onSecondButtonClicked: helpPopup.open()

    // Stretched to its layout size: the picture's own proportions are close.
    Image {
        objectName: "accountSettingsPicture"
        source: Qt.resolvedUrl("resources/auth_method_mobile.png")
        Layout.preferredWidth: 261
        Layout.preferredHeight: 210
        Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
    }

    ColumnLayout {
        spacing: 24
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        GridLayout {
            objectName: "steps"
            columns: 2
            rowSpacing: 8
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width

            TS.SBodyMed2 {
                objectName: "number1"
                text: qsTr("1")
                color: TS.VaxonStyleDefs.neutralWhite
                verticalAlignment: Text.AlignTop
                Layout.preferredWidth: 29
                Layout.maximumWidth: 29
                Layout.fillHeight: true
            }
            TS.SBodyMed2 {
                objectName: "step1"
                text: TutorialStrings.addAuthMobilePage_field1
                textFormat: Text.StyledText
                color: TS.VaxonStyleDefs.neutralWhite
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            TS.SBodyMed2 {
                objectName: "number2"
                text: qsTr("2")
                color: TS.VaxonStyleDefs.neutralWhite
                verticalAlignment: Text.AlignTop
                Layout.preferredWidth: 29
                Layout.maximumWidth: 29
                Layout.fillHeight: true
            }
            TS.SBodyMed2 {
                objectName: "step2"
                text: TutorialStrings.addAuthMobilePage_field2
                textFormat: Text.StyledText
                color: TS.VaxonStyleDefs.neutralWhite
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            TS.SBodyMed2 {
                objectName: "number3"
                text: qsTr("3")
                color: TS.VaxonStyleDefs.neutralWhite
                verticalAlignment: Text.AlignTop
                Layout.preferredWidth: 29
                Layout.maximumWidth: 29
                Layout.fillHeight: true
            }
            TS.SBodyMed2 {
                objectName: "step3"
                text: TutorialStrings.addAuthMobilePage_field3
                textFormat: Text.StyledText
                color: TS.VaxonStyleDefs.neutralWhite
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            TS.SBodyMed2 {
                objectName: "closingLine"
                text: TutorialStrings.addAuthMobilePage_field4
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.columnSpan: 2
                Layout.fillWidth: true
            }
        }
    }

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.addAuthMobilePage_helpTitle
        paragraphs: [TutorialStrings.addAuthMobilePage_help1, TutorialStrings.addAuthMobilePage_help2]
        onGoToSupportClicked: page.goToSupport()
    }
}
