import QtQuick
import VaxonPlatform as VP

// Turns the end of a registration check into the toast "Configuration
// updated". Registration errors bring nothing on screen. The toast is made
// with the first finished check, not with the window.
Item {
    Component.onCompleted: console.info("Instantiate app registration")

    Loader {
        id: notifierLoader
        active: false
        sourceComponent: Component {
            VP.MiniNotifier { objectName: "registrationNotifier" }
        }
    }

    Connections {
        target: typeof registrationController !== "undefined" ? registrationController : null
        ignoreUnknownSignals: true

        function onRegistrationFinished() {
            notifierLoader.active = true
            const notifier = notifierLoader.item
            notifier.text = qsTr("Configuration updated")
            notifier.openView()
        }
    }
}
