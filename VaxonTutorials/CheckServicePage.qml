import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// Step of the security-key tutorial that asks the user to check that the
// online service supports FIDO security keys; the second button opens the
// maker's list of supported services in the desktop's web browser.
ServiceStepPage {
    id: page

    titleText: TutorialStrings.checkServicePage_pageTitle
    nextText: qsTr("Next")
    secondButtonText: TutorialStrings.checkServicePage_button1

    // The desktop's browser shows the list; whether one could be started is
    // not our concern, and the page stays as it is.
    onSecondButtonClicked: Qt.openUrlExternally(settings.makerWebSite + "/integrations")

    Image {
        objectName: "servicesPicture"
        source: Qt.resolvedUrl("resources/services.png")
        sourceSize: Qt.size(180, 180)
        Layout.preferredWidth: 180
        Layout.preferredHeight: 180
        Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
    }

    ColumnLayout {
        spacing: 24
        Layout.preferredWidth: flickable.width
        Layout.maximumWidth: flickable.width

        TS.MBodyMed {
            objectName: "serviceText"
            text: TutorialStrings.checkServicePage_field1
            // Our own literal with two colour runs.
            textFormat: Text.StyledText
            color: TS.VaxonStyleDefs.neutralWhiteT85
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width
        }

        TC.InfoFrame {
            objectName: "fidoInfo"
            text: TutorialStrings.checkServicePage_field2
            enabled: false
            hoverEnabled: false
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: flickable.width
            Layout.maximumWidth: flickable.width
        }
    }

    Item {}
}
