import QtQuick

// The window's "allDonePage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
AllDonePage {
    onFinished: main.doEnterHomeScreen()
    onOpenTutorial: main.doOpenTutorialAfterFts()
}
