import QtQuick
import QtQuick.Controls as QQC

// The window's "languageSettingsPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
LanguageSettings { onBackButtonClicked: main.doEnterHomeScreenWithTransition(QQC.StackView.PopTransition) }
