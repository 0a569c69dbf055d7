import QtQuick
import QtTest

// The tutorial module is complete: its directory file names exactly the 46
// public documents (three of them singletons), and the frames and helpers
// its pages share only as internal types.
TestCase {
    name: "TutorialsModule"

    readonly property var lines: moduleResources.text(":/qt/qml/VaxonTutorials/qmldir")
                                 .split("\n").map(line => line.trim().split(/\s+/))

    function test_publicDocuments() {
        const types = lines.filter(f => f.length === 3 && f[0] !== "internal" && f[2].endsWith(".qml")).map(f => f[0])
        const singletons = lines.filter(f => f[0] === "singleton" && f.length === 4).map(f => f[1])
        compare(singletons.sort(), ["MiscIcons", "TutorialList", "TutorialStrings"])
        const expected = ["AddAuthMobilePage", "AddYourDireZodi", "CheckServicePage", "ConfirmAuthPage",
            "EnableNfcPage", "SelectDevicePage", "SuccessPage", "TutorialRegistrationPage", "RegistrationTutorial",
            "PluginNfcReader", "DownloadDesktopApp", "AddNewAuthMethod", "AddRingDesktop", "ConfirmAuthMethodDesktop",
            "LoginIntroTutorial", "LoginTutorial", "RingAuthTutorialPage", "PrepareForLogin", "TutorialSubPage",
            "TutorialSubPage1", "TutorialSubPage2", "ConfirmIdentityPage", "LoginGoodJob", "LedQuiz", "LedQuizIntro",
            "LedQuizQuestionPage", "LedQuizResultPage", "SymbolsLegend", "CheckBatteryLevel", "RizoDideduzOziv",
            "ZiveZarududEdidezIziv", "TurnOnBluetoothTutorial", "AuthTutorial", "ChargeTutorial", "NfcTutorial",
            "SupportChat", "SupportChatButton", "RingConnectTutorialPage", "BatteryCheckTutorial",
            "FingerprintVerificationTutorial", "FidoAuthenticatorTutorial", "HowToStartUsingYourRing", "JiraWidget"]
        compare(expected.length + singletons.length, 46)
        compare(types.slice().sort(), expected.slice().sort(), "public documents: " + types.join(" "))
        for (const f of lines)
            verify(!(f.length === 3 && f[1] === "1.0" && f[0] === "internal"), f.join(" "))
    }

    function test_helpersAreInternal() {
        const internal = lines.filter(f => f[0] === "internal").map(f => f[1])
        verify(internal.length > 0)
        const types = lines.filter(f => f.length === 3 && f[0] !== "internal" && f[2].endsWith(".qml")).map(f => f[0])
        for (const name of internal)
            verify(types.indexOf(name) < 0, name + " is listed as a public type too")
    }
}
