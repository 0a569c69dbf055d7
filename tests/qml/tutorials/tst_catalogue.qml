import QtQuick
import QtTest
import VaxonTutorials

// The tutorial text catalogue: exact values (colour spans filled, lists
// wrapped into the style's HTML document), its tags over all keys, a change
// of language, and its agreement with the tutorial text index's seed.
TestCase {
    id: testCase
    name: "TutorialStrings"

    readonly property string head: "<html><head><style>\nul {\nlist-style: disc;\nmargin-left: 15px;\n"
        + "-qt-list-indent: 0;\n}\nol {\nmargin-left: 0px;\n}\n</style></head><body>\n"
    readonly property string tail: "\n</body></html>"

    function wrap(text) { return head + text + tail }

    // Every key of the catalogue with its value.
    function catalogue() {
        return tutorialsProbe.declaredProperties(TutorialStrings)
    }

    function cleanup() { tutorialsProbe.setLanguage("") }

    function test_edgeCases_data() {
        return [
            { tag: "both spans take the colour", key: "batteryCheckTutorial_page2_1", wrapped: false,
              text: "When the device <font color=\"#f9fafb\">pulses green once</font>, the charge is <font color=\"#f9fafb\">high.</font>" },
            { tag: "alpha first, lower case", key: "enableNfcPage_field1", wrapped: false,
              text: "Activate NFC: <font color=\"#d9d9d9d9\">Knock your fist twice with your device on when prompted to activate your security key.</font>" },
            { tag: "step title keeps %1", key: "addNewAuthMethod_pageTitle", wrapped: false,
              text: "%1. Add new authentication method" },
            { tag: "three pieces joined, wrapped", key: "confirmAuthPage_help1", wrapped: true,
              text: "Make sure:<ul><li>The NFC on your mobile is enabled.</li>" + "<li>Flight mode is not currently activated.</li>"
                    + "</ul>If problem persists, go to Support." },
            { tag: "id without an index entry", key: "chargeTutorial_field1", wrapped: false,
              text: "Place the device on its charger. Make sure the device LED is pointing upwards." },
            { tag: "typographic apostrophe", key: "chargeTutorial_header2", wrapped: false, text: "If the ring\u2019s LED:" },
            { tag: "straight apostrophe", key: "authTutorial_helpTitle", wrapped: false, text: "If you can't authenticate:" },
            { tag: "misspelt attribute kept", key: "fidoAuthenticatorTutoria_page2_line3", wrapped: false,
              text: "<font color=\"#f9fafb\" syle=\"font-weight: 700\">Follow the prompts on your computer.</font>" },
            { tag: "second <b> kept open", key: "fidoAuthenticatorTutoria_page3_line1", wrapped: false,
              text: "<b><font color=\"#f9fafb\">Visit the Vaxon website</font> to <font color=\"#f9fafb\">find instructions</font><b> for using the device as a FIDO authenticator with specific sites and services." },
            { tag: "no id, same text as with one", key: "addAuthMobilePage_pageTitle", wrapped: false,
              text: "%1. Add new authentication method" },
        ]
    }

    function test_edgeCases(data) {
        compare(TutorialStrings[data.key], data.wrapped ? wrap(data.text) : data.text)
    }

    function test_headIs131Characters() {
        compare(head.length, 131)
        compare(TutorialStrings.confirmAuthPage_help1.substring(0, 131), head)
    }

    // One key of each of the 28 page groups.
    function test_groups_data() {
        return [
            { tag: "TutorialRegistrationPage", key: "tutorialRegistrationPage_pageTitle", wrapped: false,
              text: "How to start using your Vaxon device" },
            { tag: "AddAuthMobilePage", key: "addAuthMobilePage_field2", wrapped: false,
              text: "Find 2FA/MFA options: <font color=\"#d9d9d9d9\">Go to account or security settings. Search for 2FA/MFA options.</font>" },
            { tag: "AddNewAuthMethod", key: "addNewAuthMethod_field1", wrapped: false,
              text: "<font color=\"#f9fafb\">Log in:</font> Access the service where you wish to use your device." },
            { tag: "AddRingDesktop", key: "addRingDesktop_field2", wrapped: false,
              text: "<font color=\"#f9fafb\">Select type:</font> Select the external security key option." },
            { tag: "AddYourDireZodi", key: "addYourDireZodi_field3", wrapped: false,
              text: "<font color=\"#f9fafb\">Guided setup:</font> Follow the service's prompts and the Vaxon app's instructions in the upcoming steps." },
            { tag: "AuthTutorial", key: "authTutorial_helpText", wrapped: true,
              text: "Make sure:<ul><li>You used the correct finger (the one that you previously scanned during the device set-up).</li><li>Your finger is not too cold, dirty, or greasy</li><li>Your device is charged.</li><li>Your device is already set-up (it has your fingerprint saved).</li></ul>If the problem persists, go to Support." },
            { tag: "BatteryCheckTutorial", key: "batteryCheckTutorial_pageTitle1", wrapped: false,
              text: "Check Device Battery" },
            { tag: "ChargeTutorial", key: "chargeTutorial_helpText", wrapped: true,
              text: "Make sure:<ul><li>You used the correct finger (the one that you previously scanned during the device set-up).</li><li>Your finger is not too cold, dirty, or greasy</li><li>Your device is charged.</li><li>Your device is already set-up (it has your fingerprint saved).</li></ul>If the problem persists, go to Support." },
            { tag: "CheckBatteryLevel", key: "checkBatteryLevel_pane2", wrapped: false,
              text: "Something went wrong. Make sure your device is charged and try again knocking harder." },
            { tag: "CheckServicePage", key: "checkServicePage_field1", wrapped: false,
              text: "<font color=\"#f9fafb\">Make sure the service/website</font> where you want to enable Vaxon device MFA (Multi-Factor Authentication) supports <font color=\"#f9fafb\">FIDO Authentication.</font>" },
            { tag: "ConfirmAuthMethodDesktop", key: "confirmAuthMethodDesktop_field2", wrapped: true,
              text: "<font color=\"#f9fafb\">Once the authentication is successful:</font><ul><li>The NFC reader will make a <font color=\"#f9fafb\">“pip” sound,</font></li><li>The device's LED will blink <font color=\"#f9fafb\">yellow</font> and then <font color=\"#f9fafb\">red.</font></li></ul>" },
            { tag: "ConfirmAuthPage", key: "confirmAuthPage_field1", wrapped: false,
              text: "Position device: <font color=\"#d9d9d9d9\">Hover the device over the NFC reader, located near the top (or back) of your phone.</font>" },
            { tag: "ConfirmIdentityPage", key: "confirmIdentityPage_field1", wrapped: true,
              text: "\n                                                                      To complete log in, you need to confirm your identity.\n                                                                      <ul>\n                                                                      <li><font color=\"#f9fafb\">Mobile:</font> hover the device over the top (or back) of your phone.</li>\n                                                                      <li><font color=\"#f9fafb\">Desktop:</font> hower the device over the external NFC reader.</li>\n                                                                      </ul>\n                                                                      " },
            { tag: "DownloadDesktopApp", key: "downloadDesktopApp_field2", wrapped: true,
              text: "To download the app, go to<ul><li>MacOS: AppStore / Vaxon Desktop</li><li>Windows: Windows Store</li><li>Linux: Flatpak / Software Center / etc.</li></ul>" },
            { tag: "EnableNfcPage", key: "enableNfcPage_help1", wrapped: true,
              text: "Make sure:<ul><li>You put the device on your finger immediately after the successful device authentication.</li><li>Your device is charged.</li><li>Your knocks were regular, not too fast/slow.</li><li>You knocked against a hard surface.</li><li>Device is after a set up process (has your fignerprints saved)</li></ul>If problem persists, go to Support." },
            { tag: "FidoAuthenticatorTutorial", key: "fidoAuthenticatorTutoria_page1_line2", wrapped: false,
              text: "If the device is in BLE mode, touch the fingerprint sensor to <font color=\"#f9fafb\" syle=\"font-weight: 700\">toggle into NFC mode.</font>" },
            { tag: "FingerprintVerificationTutorial", key: "fingerprintVerificationTutorial_page4_line2", wrapped: false,
              text: "<font color=\"#f9fafb\">Cancel:</font> You can <font color=\"#f9fafb\">cancel</font> the authenticated state by <font color=\"#f9fafb\">pressing and holding</font> on the fingerprint sensor until the LEDs turn off." },
            { tag: "LedQuizIntro", key: "ledQuizIntro_field2", wrapped: false,
              text: "For an immediate overview of the device's patterns and their meanings, click \"See device patterns legend\" below." },
            { tag: "LedQuizResultPage", key: "ledQuizResultPage_learnMore", wrapped: false,
              text: "Learn more about:" },
            { tag: "LoginGoodJob", key: "loginGoodJob_field2", wrapped: false,
              text: "<b>You can always find these tutorials in the Support section.</b>" },
            { tag: "LoginIntroTutorial", key: "loginIntroTutorial_field1", wrapped: false,
              text: "After adding your Vaxon device as a <font color=\"#f9fafb\">new authentication method</font> for a <font color=\"#f9fafb\">specific service</font>, you can use it to verify your identity and log in." },
            { tag: "LoginTutorial", key: "loginTutorial_logInPage_field3", wrapped: true,
              text: "Follow instructions provided by:\n                                                                          <ul>\n                                                                          <li>the service/website (they can vary depending on the browser and service)</li>\n                                                                          <li>the next step of Vaxon tutorial</li>\n                                                                          </ul>\n                                                                          " },
            { tag: "NfcTutorial", key: "nfcTutorial_field3", wrapped: false,
              text: "<font color=\"#f9fafb\">Authenticate</font> to your device and wear it. <a href=\"tutorial\">Learn how</a>" },
            { tag: "PluginNfcReader", key: "pluginNfcReader_help2", wrapped: false,
              text: "To check if your computer has it, go to System Settings or system provider’s website." },
            { tag: "PrepareForLogin", key: "prepareForLogin_field2", wrapped: true,
              text: "<font color=\"#f9fafb\">Desktop</font>, make sure:<ul>\n                                                                  <li>Vaxon Desktop app is on and running in the background</li>\n                                                                  <li>FC reader is plugged in</li>\n                                                                  </ul>" },
            { tag: "RingAuthTutorialPage", key: "ringAuthTutorialPage_field2", wrapped: false,
              text: "When you see the <font color=\"#f9fafb\">white light, touch the fingeprint sensor</font>" },
            { tag: "RingConnectTutorialPage", key: "ringConnectTutorialPage_help1", wrapped: true,
              text: "Make sure:<ul><li>The device battery is not too low</li><li>Power saving mode is not enabled on your mobile</li></ul>" },
            { tag: "SelectDevicePage", key: "selectDevicePage_subHeader", wrapped: false,
              text: "You can switch devices anytime later, regardless of your initial choice." },
        ]
    }

    function test_groups(data) {
        compare(TutorialStrings[data.key], data.wrapped ? wrap(data.text) : data.text)
    }

    // The tags over the whole catalogue: 208 keys, 183 distinct texts,
    // 69 white and 7 T85 colour keys, 18 wrapped; no span left unfilled.
    function test_tagCounts() {
        const keys = catalogue()
        const names = Object.keys(keys)
        compare(names.length, 208)
        let white = 0, t85 = 0, wrapped = 0
        const distinct = {}
        for (const name of names) {
            const value = keys[name]
            distinct[value] = true
            verify(value.indexOf("color=\"%1\"") < 0, name + " keeps an unfilled colour span")
            if (value.indexOf("#f9fafb") >= 0) ++white
            if (value.indexOf("#d9d9d9d9") >= 0) ++t85
            if (value.startsWith(head) && value.endsWith(tail)) ++wrapped
        }
        compare(white, 69)
        compare(t85, 7)
        compare(wrapped, 18)
        compare(Object.keys(distinct).length, 183)
    }

    function test_retranslation() {
        verify(tutorialsProbe.setLanguage("fr_CA"))
        compare(TutorialStrings.loginIntroTutorial_field1,
                "Après avoir ajouté votre appareil Vaxon comme <font color=\"#f9fafb\">nouvelle méthode d'authentification</font>"
                + " pour un <font color=\"#f9fafb\">service précis</font>, vous pouvez l'utiliser pour confirmer votre identité et vous connecter.")
        compare(TutorialStrings.loginGoodJob_field1,
                wrap("Vous venez d'apprendre à :<ol><li>Ajouter votre appareil comme nouvelle méthode d'authentification</li>"
                     + "<li>Utiliser votre appareil pour vous connecter</li></ol>"))
        compare(TutorialStrings.tutorialRegistrationPage_pageTitle, "Comment commencer à utiliser votre appareil Vaxon")
        compare(TutorialList.howToStartTutorial.name, "Comment commencer à utiliser ma bague?")
        // A text without a translation stays English.
        compare(TutorialStrings.loginTutorial_logInPage_pageTitle, "%1. Log in")

        verify(tutorialsProbe.setLanguage(""))
        compare(TutorialStrings.tutorialRegistrationPage_pageTitle, "How to start using your Vaxon device")
        compare(TutorialList.howToStartTutorial.name, "How to start using my ring?")
    }

    // Inline tags vanish; block tags (lists, line breaks) part the words.
    function plainText(value) {
        let text = value
        if (text.startsWith(head) && text.endsWith(tail))
            text = text.substring(head.length, text.length - tail.length)
        text = text.replace(/<\/?(?:font|b|i|a)\b[^>]*>/g, "").replace(/<[^>]*>/g, " ")
        return text.split(/\s+/).filter(word => word !== "").join(" ")
    }

    // Each key filed under a tutorial id is found in that id's seed contents.
    function test_seedHoldsTheTexts() {
        const seed = JSON.parse(tutorialsProbe.readText(":/qt/qml/VaxonTutorials/json/tutorials.json")).tutorials
        compare(Object.keys(seed).sort(), ["BAT_LEVEL", "CONTACT_US", "ENABLE_BT", "FACTORY_RESET", "HOW_TO_AUTH",
            "HOW_TO_LOGIN", "HOW_TO_START", "LED_QUIZ", "PAT_LEGEND", "REPORT_BUG", "SETUP_CHECK", "SYM_LEGEND",
            "TURN_ON_NFC", "VAXON_WEB", "XJ3_RECOVERY"])
        const ids = {
            batteryCheckTutorial: "BAT_LEVEL", checkBatteryLevel: "BAT_LEVEL", authTutorial: "HOW_TO_AUTH",
            confirmIdentityPage: "HOW_TO_LOGIN", loginGoodJob: "HOW_TO_LOGIN", loginIntroTutorial: "HOW_TO_LOGIN",
            loginTutorial: "HOW_TO_LOGIN", prepareForLogin: "HOW_TO_LOGIN", ringAuthTutorialPage: "HOW_TO_LOGIN",
            ringConnectTutorialPage: "HOW_TO_LOGIN", tutorialRegistrationPage: "HOW_TO_START",
            addNewAuthMethod: "HOW_TO_START", addRingDesktop: "HOW_TO_START", addYourDireZodi: "HOW_TO_START",
            checkServicePage: "HOW_TO_START", confirmAuthMethodDesktop: "HOW_TO_START", downloadDesktopApp: "HOW_TO_START",
            enableNfcPage: "HOW_TO_START", pluginNfcReader: "HOW_TO_START", selectDevicePage: "HOW_TO_START",
            ledQuizIntro: "LED_QUIZ", ledQuizResultPage: "LED_QUIZ", nfcTutorial: "TURN_ON_NFC"
        }
        const withoutId = ["addYourDireZodi_pageTitle", "batteryCheckTutorial_pageTitle1", "batteryCheckTutorial_pageTitle2",
            "batteryCheckTutorial_pageTitle3", "chargeTutorial_helpTitle", "chargeTutorial_helpText",
            "confirmAuthMethodDesktop_help1", "confirmAuthMethodDesktop_help3", "confirmIdentityPage_help3",
            "enableNfcPage_helpTitle", "nfcTutorial_field2", "selectDevicePage_pageTitle", "selectDevicePage_header",
            "selectDevicePage_selectWarn"]
        const keys = catalogue()
        let checked = 0
        for (const name in keys) {
            const id = ids[name.split("_")[0]]
            if (!id || withoutId.indexOf(name) >= 0)
                continue
            const text = plainText(keys[name])
            if (id === "HOW_TO_START" && text.startsWith("%1. ")) {
                // A step title: the seed holds it with a fixed number, worded for the ring.
                const title = text.substring(4).replace(/your device$/, "your ring")
                const line = new RegExp("(^|\\n)\\d+\\. " + title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "(\\n|$)")
                verify(line.test(seed[id].contents), name + " (" + title + ") has no numbered title in " + id)
            } else {
                verify(seed[id].contents.indexOf(text) >= 0, name + " (" + text + ") is not in " + id)
            }
            ++checked
        }
        // 181 keys carry an id; HOW_TO_CHARGE, HOW_TO_FIDO and HOW_TO_FP (39) have no seed entry.
        compare(checked, 181 - 39)
    }
}
