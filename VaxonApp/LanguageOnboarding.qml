import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// First-run language choice: the pick is stored at once, "Continue" moves on.
Style.Page {
    id: page
    objectName: "languageOnboarding"

    signal continueClicked()

    // Back is ignored here: the page is left through "Continue" only.
    function goBack() {}

    header: CommonToolbar {
        pageTitle: qsTr("Language Settings")
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        LanguageSelector {
            id: selector
            objectName: "languageSelector"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight > 0 ? implicitHeight : 116
            currentLanguage: settings.currentLanguage !== "" ? settings.currentLanguage : "en"
            onLanguageChanged: languageCode => settings.currentLanguage = languageCode
        }
        Item { Layout.fillHeight: true }
        PrimaryColorButton {
            objectName: "continueButton"
            Layout.fillWidth: true
            text: qsTr("Continue")
            onClicked: page.continueClicked()
        }
    }
}
