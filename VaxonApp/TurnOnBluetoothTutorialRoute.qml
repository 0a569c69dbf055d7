import QtQuick
import QtQuick.Controls as QQC
import VaxonTutorials

// The window's "turnOnBluetoothTutorial" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
TurnOnBluetoothTutorial {
    onClose: applicationStackView.pop()
    // "Check if the device is set up": the home page's device tab shows
    // the paired device's state; without one the button is hidden.
    deviceCheckAvailable: app.isPaired
    onRingSetupTutorial: main.doEnterHomeScreenWithTransition(QQC.StackView.PopTransition)
    onAuthTutorial: applicationStackView.push(authTutorialPage)
    onRingChargeTutorial: applicationStackView.push(chargeTutorialPage)
}
