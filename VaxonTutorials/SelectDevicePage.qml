import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Step of the security-key tutorial where the user chooses where to add the
// device: a phone with NFC ("mobile") or a desktop with an NFC reader
// ("desktop"). "Next" goes on only once a path is chosen; until then it shows
// a warning for three seconds. Whoever shows the page reads selectedPath.
ServiceStepPage {
    id: page

    // "" while nothing is chosen; written by the two choice frames only, and
    // by whoever shows the page.
    property string selectedPath: ""

    signal goToSupport()

    titleText: TutorialStrings.selectDevicePage_pageTitle
    nextText: qsTr("Next")
    secondButtonText: TutorialStrings.selectDevicePage_button1
    nextAllowed: selectedPath !== ""

    onNextRefused: selectWarningFrame.open()
    onSecondButtonClicked: helpPopup.open()

    ColumnLayout {
        spacing: 24
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        ColumnLayout {
            id: headerColumn
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width

            TS.MBodyMed {
                objectName: "selectHeader"
                text: TutorialStrings.selectDevicePage_header
                textFormat: Text.PlainText
                color: TS.VaxonStyleDefs.neutralWhite
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.preferredWidth: flickable.width
                Layout.maximumWidth: flickable.width
            }

            TS.MBodyMed {
                objectName: "selectSubHeader"
                text: TutorialStrings.selectDevicePage_subHeader
                textFormat: Text.PlainText
                color: TS.VaxonStyleDefs.neutralWhiteT85
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Layout.preferredWidth: flickable.width
                Layout.maximumWidth: flickable.width
            }
        }

        ColumnLayout {
            spacing: 10
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width

            TC.WarningFrameWithTrigger {
                id: selectWarningFrame
                objectName: "selectWarningFrame"
                text: TutorialStrings.selectDevicePage_selectWarn
                shouldWarn: page.selectedPath === ""
                Layout.bottomMargin: 6
                Layout.preferredWidth: flickable.width
                Layout.maximumWidth: flickable.width
            }

            ColumnLayout {
                spacing: 8
                Layout.preferredWidth: flickable.width
                Layout.maximumWidth: flickable.width

                Repeater {
                    model: [
                        { path: "mobile", first: TutorialStrings.selectDevicePage_mobile,
                          second: TutorialStrings.selectDevicePage_mobileDesc, picture: "resources/nfc.png" },
                        { path: "desktop", first: TutorialStrings.selectDevicePage_desktop,
                          second: TutorialStrings.selectDevicePage_desktopDesc, picture: "resources/desktop.png" }
                    ]

                    TC.MessageFrameWithText {
                        required property var modelData
                        objectName: modelData.path + "Choice"
                        firstText: modelData.first
                        secondText: modelData.second
                        icon.source: Qt.resolvedUrl(modelData.picture)
                        imageWidth: 104
                        imageHeight: 80
                        checked: page.selectedPath === modelData.path
                        Layout.minimumHeight: 128
                        Layout.preferredWidth: flickable.width
                        Layout.maximumWidth: flickable.width
                        Layout.alignment: Qt.AlignTop
                        onClicked: page.selectedPath = modelData.path
                    }
                }
            }
        }
    }

    ServiceHelpSheet {
        id: helpPopup
        objectName: "helpPopup"
        helpTitle: TutorialStrings.selectDevicePage_helpTitle
        paragraphs: [TutorialStrings.selectDevicePage_help1, TutorialStrings.selectDevicePage_help2]
        onGoToSupportClicked: page.goToSupport()
    }
}
