pragma Singleton
import QtQuick
import VaxonTutorials

// The tutorials of the module, each described by its id, name and icon.
QtObject {
    id: list

    readonly property TutorialData howToStartTutorial: TutorialData {
        globalId: "how_to_start"
        name: qsTr("How to start using my ring?")
        iconPath: Qt.resolvedUrl("resources/how_to_start.png").toString()
    }
    readonly property TutorialData howToLogInTutorial: TutorialData {
        globalId: "how_to_login"
        name: qsTr("How do I log in with my ring?")
        iconPath: Qt.resolvedUrl("resources/how_to_login.png").toString()
    }
    readonly property TutorialData howToBatteryTutorial: TutorialData {
        globalId: "how_to_bat"
        name: qsTr("How to check my ring’s battery level?")
        iconPath: Qt.resolvedUrl("resources/how_to_check_battery.png").toString()
    }
    readonly property TutorialData howToAuthTutorial: TutorialData {
        globalId: "how_to_auth"
        name: qsTr("How to authenticate to my ring?")
        iconPath: Qt.resolvedUrl("resources/how_to_auth.png").toString()
    }
    readonly property TutorialData howToNfcTutorial: TutorialData {
        globalId: "how_to_nfc"
        name: qsTr("How to turn on NFC on my ring?")
        iconPath: Qt.resolvedUrl("resources/how_to_nfc.png").toString()
    }
    readonly property TutorialData howToChargeTutorial: TutorialData {
        globalId: "how_to_charge"
        name: qsTr("How to charge my ring?")
        iconPath: Qt.resolvedUrl("resources/how_to_charge.png").toString()
    }
    readonly property TutorialData howToEnableBtTutorial: TutorialData {
        globalId: "how_to_enable_bt"
        name: qsTr("How to enable Bluetooth on my ring?")
        iconPath: Qt.resolvedUrl("resources/how_to_enable_bt.png").toString()
    }
    readonly property TutorialData symbolsLegendTutorial: TutorialData {
        globalId: "sym_legend"
        name: qsTr("Symbols legend")
        iconPath: Qt.resolvedUrl("resources/how_to_legend.png").toString()
    }

    // The list's own order: the symbols legend comes before Bluetooth.
    readonly property list<TutorialData> allTutorials: [
        howToStartTutorial, howToLogInTutorial, howToBatteryTutorial, howToAuthTutorial,
        howToNfcTutorial, howToChargeTutorial, symbolsLegendTutorial, howToEnableBtTutorial
    ]
}
