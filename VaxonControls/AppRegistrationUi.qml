import QtQuick
import VaxonPlatform as VP

// Turns the end of a registration check into the toast "Configuration
// updated". Registration errors bring nothing on screen.
Item {
    Component.onCompleted: console.info("Instantiate app registration")

    VP.MiniNotifier {
        id: notifier
        objectName: "registrationNotifier"
    }

    Connections {
        target: typeof registrationController !== "undefined" ? registrationController : null
        ignoreUnknownSignals: true

        function onRegistrationFinished() {
            notifier.text = qsTr("Configuration updated")
            notifier.openView()
        }
    }
}
