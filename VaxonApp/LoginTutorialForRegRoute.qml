import QtQuick
import VaxonTutorials

// The window's "loginTutorialForReg" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
LoginTutorial {
    onFinished: main.doEnterHomeScreen()
    onGoToSupport: main.launchSupportPage()
}
