import QtQuick
import VaxonStyle as Style
import VaxonControls

// Language choice reached from the home page; the pick is stored at once.
Style.Page {
    id: page
    objectName: "languageSettings"

    signal backButtonClicked()

    function goBack() { backButtonClicked() }

    header: CommonToolbar {
        id: toolbar
        pageTitle: qsTr("Language Settings")
        leftButton: toolbar.backButtonComponent
        rightButton: toolbar.closeButtonComponent
        onBackButtonClicked: page.goBack()
        onCloseButtonClicked: page.goBack()
    }

    Flickable {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: column.height

        Column {
            id: column
            width: parent.width
            spacing: 16

            LanguageSelector {
                objectName: "languageSelector"
                width: parent.width
                height: implicitHeight > 0 ? implicitHeight : 116
                currentLanguage: settings.currentLanguage !== "" ? settings.currentLanguage : "en"
                onLanguageChanged: languageCode => settings.currentLanguage = languageCode
            }
        }
    }
}
