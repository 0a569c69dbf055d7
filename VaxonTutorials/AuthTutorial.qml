import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// How to authenticate to the device: hold the enrolled finger on it until the
// rainbow shows, then wear it. The same for the ring and the stick.
OnePageHowTo {
    id: page
    objectName: "authTutorial"

    pageTitle: TutorialStrings.authTutorial_pageTitle

    helpComponent: ColumnLayout {
        id: help
        spacing: 40
        TS.Header2SemiM {
            objectName: "helpTitle"
            text: TutorialStrings.authTutorial_helpTitle
            color: TS.VaxonStyleDefs.neutralWhite
            wrapMode: Text.WordWrap
            Layout.maximumWidth: help.width
        }
        ColumnLayout {
            spacing: 16
            TS.TextBodyMed1 {
                objectName: "helpText"
                text: TutorialStrings.authTutorial_helpText
                textFormat: Text.RichText
                color: TS.VaxonStyleDefs.neutralWhite
                wrapMode: Text.WordWrap
                Layout.maximumWidth: help.width
                Layout.preferredWidth: help.width
            }
        }
    }

    TC.CentralScalableImage {
        objectName: "wearPicture"
        source: "resources/wear_ring_3.png"
        Layout.topMargin: 48
        Layout.bottomMargin: 48
    }

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true

        TS.SBodyMed {
            text: TutorialStrings.authTutorial_field1
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        GridLayout {
            objectName: "steps"
            columns: 2
            rows: 4
            rowSpacing: 8
            columnSpacing: 0
            Layout.fillWidth: true

            TS.SBodyMed1 { text: "1"; Layout.preferredWidth: 24; Layout.alignment: Qt.AlignTop | Qt.AlignLeft }
            TS.SBodyMed2 {
                text: TutorialStrings.authTutorial_field2
                color: TS.VaxonStyleDefs.neutralWhiteT85
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            TS.SBodyMed2 { text: "2"; Layout.preferredWidth: 24; Layout.alignment: Qt.AlignTop | Qt.AlignLeft }
            TS.SBodyMed2 {
                text: TutorialStrings.authTutorial_field3
                color: TS.VaxonStyleDefs.neutralWhiteT85
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Item { Layout.preferredWidth: 24 }
            TC.RingColorStack {
                objectName: "rainbow"
                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                Layout.bottomMargin: 8
            }
            TS.TextBodyMed2 { text: "3"; Layout.preferredWidth: 24; Layout.alignment: Qt.AlignTop | Qt.AlignLeft }
            TS.TextBodyMed2 {
                text: TutorialStrings.authTutorial_field4
                color: TS.VaxonStyleDefs.neutralWhiteT85
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        TS.SBodyMed {
            text: TutorialStrings.authTutorial_field5
            color: TS.VaxonStyleDefs.neutralWhiteT85
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    InfoPane {
        text: TutorialStrings.authTutorial_pane
        horizontalPadding: 18
        verticalPadding: 16
        Layout.topMargin: 40
    }
}
