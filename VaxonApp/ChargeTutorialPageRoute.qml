import QtQuick
import VaxonTutorials

// The window's "chargeTutorialPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
ChargeTutorial {
    onClose: applicationStackView.pop()
    onGoToSupport: main.launchSupportPage()
}
