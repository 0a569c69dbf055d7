import QtQuick
import VaxonTutorials

// The window's "howToEnableNfcTutorial" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
NfcTutorial {
    onClose: applicationStackView.pop()
    onAuthTutorial: applicationStackView.push(authTutorialPage)
    onGoToSupport: main.launchSupportPage()
}
