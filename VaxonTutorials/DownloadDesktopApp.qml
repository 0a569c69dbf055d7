import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Desktop step of the security-key tutorial: install and open the desktop
// app through which the computer talks to the device over the NFC reader.
// The page checks nothing; "Next" alone always goes on.
ServiceStepPage {
    id: page

    titleText: TutorialStrings.downloadDesktopApp_pageTitle
    nextText: qsTr("Next")

    TC.CentralScalableImage {
        objectName: "appPicture"
        source: Qt.resolvedUrl("resources/desktop_app.png")
    }

    ColumnLayout {
        id: textColumn
        spacing: 8
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        TS.SBodyMed2 {
            objectName: "field1"
            text: TutorialStrings.downloadDesktopApp_field1
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width
        }

        TC.NumGrid {
            objectName: "steps"
            Layout.fillWidth: true

            TC.NumGridCounter { index: 1 }
            // A wrapped text (its list of stores): NumGridText draws full rich text.
            TC.NumGridText { objectName: "storeList"; text: TutorialStrings.downloadDesktopApp_field2 }
            TC.NumGridCounter { index: 2 }
            TC.NumGridText { text: TutorialStrings.downloadDesktopApp_field3 }
            TC.NumGridCounter { index: 3 }
            TC.NumGridText { text: TutorialStrings.downloadDesktopApp_field4 }
        }
    }
}
