pragma Singleton
import QtQuick
import VaxonStyle as TS
import brain as Brain

// The texts of the tutorial pages, one read-only property per text, named
// after the page that shows it and the field. Each value is the translated
// text, its "%1" colour spans filled with a palette colour, handed to the
// tutorial text index under the tutorial's id and, for texts with lists,
// wrapped into the style's HTML document. The values are translation
// bindings: they follow a change of the application's language.
QtObject {

    // TutorialRegistrationPage
    readonly property string tutorialRegistrationPage_pageTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("How to start using your Vaxon device"))
    readonly property string tutorialRegistrationPage_header1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("1. Check the battery"))
    readonly property string tutorialRegistrationPage_desc1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Learn how to check the device's battery."))
    readonly property string tutorialRegistrationPage_header2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("2. Fingerprint verification"))
    readonly property string tutorialRegistrationPage_desc2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Learn how to perform fingerprint authentication and select the connection mode of the device."))
    readonly property string tutorialRegistrationPage_header3: Brain.TutorialIndex.str("HOW_TO_START", qsTr("3. Use your device as a FIDO authenticator."))
    readonly property string tutorialRegistrationPage_desc3: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Use the Vaxon device to log in by selecting NFC or BLE mode and using it for MFA or passwordless login."))

    // AddAuthMobilePage
    readonly property string addAuthMobilePage_pageTitle: qsTr("%1. Add new authentication method")
    readonly property string addAuthMobilePage_field1: qsTr("Log in: <font color=\"%1\">Access the service where you wish to use your device.</font>").arg(TS.VaxonStyleDefs.neutralWhiteT85)
    readonly property string addAuthMobilePage_field2: qsTr("Find 2FA/MFA options: <font color=\"%1\">Go to account or security settings. Search for 2FA/MFA options.</font>").arg(TS.VaxonStyleDefs.neutralWhiteT85)
    readonly property string addAuthMobilePage_field3: qsTr("Add method: <font color=\"%1\">Select to add a new authentication method or security key and follow the prompts.</font>").arg(TS.VaxonStyleDefs.neutralWhiteT85)
    readonly property string addAuthMobilePage_field4: qsTr("Follow the on-screen instructions provided by the service.")
    readonly property string addAuthMobilePage_helpTitle: qsTr("Adding a new authentication method")
    readonly property string addAuthMobilePage_help1: qsTr("The specific steps may vary slightly depending on the service or platform you are using.")
    readonly property string addAuthMobilePage_help2: qsTr("Always consult the instructions provided by the service for the most accurate and current guidance on configuring your Vaxon device as a security key.")

    // AddNewAuthMethod
    readonly property string addNewAuthMethod_pageTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("%1. Add new authentication method"))
    readonly property string addNewAuthMethod_field1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Log in:</font> Access the service where you wish to use your device.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string addNewAuthMethod_field2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Find 2FA/MFA options:</font> Go to account or security settings. Search for 2FA/MFA options.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string addNewAuthMethod_field3: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Add method:</font> Select to add a new authentication method or security key and follow the prompts.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string addNewAuthMethod_footer: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Follow the on-screen instructions provided by the service."))
    readonly property string addNewAuthMethod_helpTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Adding a new authentication method"))
    readonly property string addNewAuthMethod_helpText1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("The specific steps may vary slightly depending on the service or platform you are using."))
    readonly property string addNewAuthMethod_helpText2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Always consult the instructions provided by the service for the most accurate and current guidance on configuring your Vaxon device as a security key."))

    // AddRingDesktop
    readonly property string addRingDesktop_pageTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("%1. Add your device"))
    readonly property string addRingDesktop_field1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Manage security:</font> Choose to add or manage a new authentication method/security key.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string addRingDesktop_field2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Select type:</font> Select the external security key option.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string addRingDesktop_field3: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Guided setup:</font> Follow the service's prompts and the Vaxon app's instructions in the upcoming steps.").arg(TS.VaxonStyleDefs.neutralWhite))

    // AddYourDireZodi
    readonly property string addYourDireZodi_pageTitle: qsTr("%1. Add your device")
    readonly property string addYourDireZodi_field1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Manage security:</font> Choose to add or manage a new authentication method/security key.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string addYourDireZodi_field2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Select type:</font> Select the external security key option.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string addYourDireZodi_field3: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Guided setup:</font> Follow the service's prompts and the Vaxon app's instructions in the upcoming steps.").arg(TS.VaxonStyleDefs.neutralWhite))

    // AuthTutorial
    readonly property string authTutorial_pageTitle: Brain.TutorialIndex.str("HOW_TO_AUTH", qsTr("How to authenticate to your device?"))
    readonly property string authTutorial_field1: Brain.TutorialIndex.str("HOW_TO_AUTH", qsTr("To authenticate to your device:"))
    readonly property string authTutorial_field2: Brain.TutorialIndex.str("HOW_TO_AUTH", qsTr("<font color=\"%1\">Tap and hold your chosen finger</font> on top of the device as illustrated for a few seconds.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string authTutorial_field3: Brain.TutorialIndex.str("HOW_TO_AUTH", qsTr("Wait until LED displays <font color=\"%1\">rainbow</font> pattern - this means that authentication is successful.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string authTutorial_field4: Brain.TutorialIndex.str("HOW_TO_AUTH", qsTr("Then, <font color=\"%1\">wear the ring on your finger.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string authTutorial_field5: Brain.TutorialIndex.str("HOW_TO_AUTH", qsTr("Now you’re ready to log in with your device."))
    readonly property string authTutorial_pane: Brain.TutorialIndex.str("HOW_TO_AUTH", qsTr("The device will remain authenticated until you take it off."))
    readonly property string authTutorial_helpTitle: Brain.TutorialIndex.str("HOW_TO_AUTH", qsTr("If you can't authenticate:"))
    readonly property string authTutorial_helpText: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_AUTH", qsTr("Make sure:<ul><li>You used the correct finger (the one that you previously scanned during the device set-up).</li>"
            + "<li>Your finger is not too cold, dirty, or greasy</li>"
            + "<li>Your device is charged.</li>"
            + "<li>Your device is already set-up (it has your fingerprint saved).</li></ul>"
            + "If the problem persists, go to Support.")))

    // BatteryCheckTutorial
    readonly property string batteryCheckTutorial_pageTitle1: qsTr("Check Device Battery")
    readonly property string batteryCheckTutorial_pageTitle2: qsTr("Charge Levels")
    readonly property string batteryCheckTutorial_pageTitle3: qsTr("Battery level while charging")
    readonly property string batteryCheckTutorial_page1: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("<font color=\"%1\">Tap the fingerprint sensor once</font> to display the battery.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string batteryCheckTutorial_page2_1: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("When the device <font color=\"%1\">pulses green once</font>, the charge is <font color=\"%1\">high.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string batteryCheckTutorial_page2_2: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("When the device <font color=\"%1\">pulses yellow once</font>, the charge is <font color=\"%1\">medium.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string batteryCheckTutorial_page2_3: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("When the device <font color=\"%1\">pulses red once</font>, the charge is <font color=\"%1\">low.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string batteryCheckTutorial_page2_4: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("When the charge is <font color=\"%1\">low, begin charging the device.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string batteryCheckTutorial_page3_1: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("The device displays <font color=\"%1\">solid green</font> when charge is <font color=\"%1\">full.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string batteryCheckTutorial_page3_2: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("The device displays <font color=\"%1\">pulses green</font> when charge is <font color=\"%1\">high.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string batteryCheckTutorial_page3_3: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("The device displays <font color=\"%1\">pulses yellow</font> when charge is <font color=\"%1\">medium.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string batteryCheckTutorial_page3_4: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("The device displays <font color=\"%1\">pulses red</font> when charge is <font color=\"%1\">low.</font>").arg(TS.VaxonStyleDefs.neutralWhite))

    // ChargeTutorial
    readonly property string chargeTutorial_pageTitle: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("How to charge my device?"))
    readonly property string chargeTutorial_field1: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("Place the device on its charger. Make sure the device LED is pointing upwards."))
    readonly property string chargeTutorial_field2: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("It will display a rainbow pattern for 3 seconds."))
    readonly property string chargeTutorial_field3: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("After that, depending on the current battery level, the device may display a different color pattern:"))
    readonly property string chargeTutorial_field4: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("<font color=\"%1\">solid green</font> - battery is fully charged").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string chargeTutorial_field5: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("<font color=\"%1\">pulsing green</font> - battery level is high").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string chargeTutorial_field6: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("<font color=\"%1\">pulsing yellow</font> - battery level is medium").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string chargeTutorial_field7: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("<font color=\"%1\">pulsing red</font> - battery level is low").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string chargeTutorial_pane: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("It may take up to 3h to fully charge the device."))
    readonly property string chargeTutorial_header2: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("If the ring’s LED:"))
    readonly property string chargeTutorial_pane_field1: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("displays repeatedly <font color=\"%1\">solid yellow and red blink</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string chargeTutorial_pane_field2: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("The battery level is very low, close to shutdown, but it is already charging."))
    readonly property string chargeTutorial_pane_field3: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("displays repeatedly <font color=\"%1\">solid yellow and red blink</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string chargeTutorial_pane_field4: Brain.TutorialIndex.str("HOW_TO_CHARGE", qsTr("The ring is in the wrong position on the charger. Try repositioning it so the LED is pointing upwards."))
    readonly property string chargeTutorial_helpTitle: qsTr("If you can't authenticate:")
    readonly property string chargeTutorial_helpText: TS.HtmlWrapper.wrapText(qsTr("Make sure:<ul><li>You used the correct finger (the one that you previously scanned during the device set-up).</li>"
            + "<li>Your finger is not too cold, dirty, or greasy</li>"
            + "<li>Your device is charged.</li>"
            + "<li>Your device is already set-up (it has your fingerprint saved).</li></ul>"
            + "If the problem persists, go to Support."))

    // CheckBatteryLevel
    readonly property string checkBatteryLevel_pageTitle: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("Check device battery level"))
    readonly property string checkBatteryLevel_field1: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("<font color=\"%1\">Wear</font> your device (on any finger)").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string checkBatteryLevel_field2: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("<font color=\"%1\">Knock once</font> against the hard surface").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string checkBatteryLevel_field3: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("When your device LED lights up:"))
    readonly property string checkBatteryLevel_model1: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("<font color=\"%1\">solid green</font> - battery is charged").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string checkBatteryLevel_model2: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("<font color=\"%1\">solid yellow</font> - battery is medium").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string checkBatteryLevel_model3: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("<font color=\"%1\">solid red</font> - battery is low").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string checkBatteryLevel_pane: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("In case the ring’s LED:"))
    readonly property string checkBatteryLevel_pane_field: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("blinks red twice"))
    readonly property string checkBatteryLevel_pane2: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("Something went wrong. Make sure your device is charged and try again knocking harder."))
    readonly property string checkBatteryLevel_pane_field2: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("is pulsing blue"))
    readonly property string checkBatteryLevel_footer: Brain.TutorialIndex.str("BAT_LEVEL", qsTr("Wait until it stops pulsing and then try to knock again."))

    // CheckServicePage
    readonly property string checkServicePage_button1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("See full list of FIDO supported services"))
    readonly property string checkServicePage_pageTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("%1. Check supported services"))
    readonly property string checkServicePage_field1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Make sure the service/website</font> where you want to enable Vaxon device MFA (Multi-Factor Authentication) supports <font color=\"%1\">FIDO Authentication.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string checkServicePage_field2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("FIDO is a global authentication standard based on public key cryptography."))

    // ConfirmAuthMethodDesktop
    readonly property string confirmAuthMethodDesktop_pageTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("%1. Confirm a new authentication method"))
    readonly property string confirmAuthMethodDesktop_field1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Hover the device over NFC reader</font> connected to your computer.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string confirmAuthMethodDesktop_field2: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_START", qsTr("<font color=\"%1\">Once the authentication is successful:</font><ul>"
            + "<li>The NFC reader will make a <font color=\"%1\">“pip” sound,</font></li>"
            + "<li>The device's LED will blink <font color=\"%1\">yellow</font> and then <font color=\"%1\">red.</font></li></ul>").arg(TS.VaxonStyleDefs.neutralWhite)))
    readonly property string confirmAuthMethodDesktop_field3: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_START", qsTr("<ul><li>You will see a <font color=\"%1\">success message</font> on your desktop screen.</li></ul>").arg(TS.VaxonStyleDefs.neutralWhite)))
    readonly property string confirmAuthMethodDesktop_helpTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("If confirmation fails:"))
    readonly property string confirmAuthMethodDesktop_help1: qsTr("Make sure:")
    readonly property string confirmAuthMethodDesktop_help2: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_START", qsTr("<ol><li>The NFC reader is plugged in correctly</li>"
            + "<li>The Vaxon Desktop app is turned on</li>"
            + "<li>Not to place more than one device, such as another smart device or watch, over the NFC reader at the same time.</li>")))
    readonly property string confirmAuthMethodDesktop_help3: qsTr("If problem persists, go to Support.")

    // ConfirmAuthPage
    readonly property string confirmAuthPage_pageTitle: qsTr("%1. Confirm new authentication method")
    readonly property string confirmAuthPage_field1: qsTr("Position device: <font color=\"%1\">Hover the device over the NFC reader, located near the top (or back) of your phone.</font>").arg(TS.VaxonStyleDefs.neutralWhiteT85)
    readonly property string confirmAuthPage_field2: qsTr("Success confirmation: <font color=\"%1\">A message will appear on your phone's screen once the process is successful.</font>").arg(TS.VaxonStyleDefs.neutralWhiteT85)
    readonly property string confirmAuthPage_helpTitle: qsTr("If confirmation fails:")
    readonly property string confirmAuthPage_help1: TS.HtmlWrapper.wrapText(qsTr("Make sure:<ul><li>The NFC on your mobile is enabled.</li>"
            + "<li>Flight mode is not currently activated.</li>"
            + "</ul>If problem persists, go to Support."))

    // ConfirmIdentityPage
    readonly property string confirmIdentityPage_pageTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("%1. Confirm your identity"))
    readonly property string confirmIdentityPage_field1: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("
                                                                      To complete log in, you need to confirm your identity.
                                                                      <ul>
                                                                      <li><font color=\"%1\">Mobile:</font> hover the device over the top (or back) of your phone.</li>
                                                                      <li><font color=\"%1\">Desktop:</font> hower the device over the external NFC reader.</li>
                                                                      </ul>
                                                                      ").arg(TS.VaxonStyleDefs.neutralWhite)))
    readonly property string confirmIdentityPage_field2: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Once the confirmation is successful, you should be logged into your account."))
    readonly property string confirmIdentityPage_helpTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("If the app cannot confirm your identity:"))
    readonly property string confirmIdentityPage_help1: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Mobile, make sure:<br/><ol><li>The NFC on your mobile is enabled.</li><li>Plane mode is turned off.</li></ol>")))
    readonly property string confirmIdentityPage_help2: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Desktop, make sure:<br/><ol><li>The NFC reader is plugged in correctly (and the LED is solid red),</li><li>The Vaxon Desktop app is turned on</li><li>Not to place more than one device, such as another smart device or watch, over the NFC reader at the same time.</li></ol>")))
    readonly property string confirmIdentityPage_help3: qsTr("If problem persists, go to Support.")

    // DownloadDesktopApp
    readonly property string downloadDesktopApp_pageTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("%1. Download desktop app"))
    readonly property string downloadDesktopApp_field1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("To communicate with your Vaxon device via the NFC reader, you need to download a Vaxon desktop app."))
    readonly property string downloadDesktopApp_field2: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_START", qsTr("To download the app, go to<ul><li>MacOS: AppStore / Vaxon Desktop</li><li>Windows: Windows Store</li><li>Linux: Flatpak / Software Center / etc.</li></ul>")))
    readonly property string downloadDesktopApp_field3: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Install the app and open it."))
    readonly property string downloadDesktopApp_field4: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Follow the instructions on the next screens."))

    // EnableNfcPage
    readonly property string enableNfcPage_pageTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("%1. Enable NFC on your device"))
    readonly property string enableNfcPage_field1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Activate NFC: <font color=\"%1\">Knock your fist twice with your device on when prompted to activate your security key.</font>").arg(TS.VaxonStyleDefs.neutralWhiteT85))
    readonly property string enableNfcPage_field2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Confirmation: <font color=\"%1\">The device's LED turning solid purple indicates NFC is active.</font>").arg(TS.VaxonStyleDefs.neutralWhiteT85))
    readonly property string enableNfcPage_field3: Brain.TutorialIndex.str("HOW_TO_START", qsTr("NFC is active for 15 seconds."))
    readonly property string enableNfcPage_helpTitle: qsTr("If the device doesn’t respond:")
    readonly property string enableNfcPage_help1: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_START", qsTr("Make sure:<ul><li>You put the device on your finger immediately after the successful device authentication.</li>"
            + "<li>Your device is charged.</li>"
            + "<li>Your knocks were regular, not too fast/slow.</li>"
            + "<li>You knocked against a hard surface.</li>"
            + "<li>Device is after a set up process (has your fignerprints saved)</li></ul>If problem persists, go to Support.")))

    // FidoAuthenticatorTutorial
    readonly property string fidoAuthenticatorTutoria_pageTitle1: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("%1. Using the device via NFC"))
    readonly property string fidoAuthenticatorTutoria_pageTitle2: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("%1. Using the device via Bluetooth"))
    readonly property string fidoAuthenticatorTutoria_pageTitle3: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("%1. Add the device as an authenticator for MFA"))
    readonly property string fidoAuthenticatorTutoria_page1_line1: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("<font color=\"%1\">Perform fingerprint verification</font> to put the device into the authenticated state.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fidoAuthenticatorTutoria_page1_line2: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("If the device is in BLE mode, touch the fingerprint sensor to <font color=\"%1\" syle=\"font-weight: 700\">toggle into NFC mode.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fidoAuthenticatorTutoria_page1_line3: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("<font color=\"%1\" syle=\"font-weight: 700\">Touch the underside of the device to the NFC antenna on your phone or an NFC reader</font> when prompted by the phone or PC.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fidoAuthenticatorTutoria_page2_line1: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("<font color=\"%1\">Pair your device</font> with a Windows PC or Mac.<br/> <i>MacOS requires the Vaxon Desktop Utility.</i>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fidoAuthenticatorTutoria_page2_line2: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("Perform <font color=\"%1\" syle=\"font-weight: 700\">fingerprint verification</font> and <font color=\"%1\" syle=\"font-weight: 700\">put the device into BLE mode.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fidoAuthenticatorTutoria_page2_line3: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("<font color=\"%1\" syle=\"font-weight: 700\">Follow the prompts on your computer.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fidoAuthenticatorTutoria_page3_line1: Brain.TutorialIndex.str("HOW_TO_FIDO", qsTr("<b><font color=\"%1\">Visit the Vaxon website</font> to <font color=\"%1\">find instructions</font><b> for using the device as a FIDO authenticator with specific sites and services.").arg(TS.VaxonStyleDefs.neutralWhite))

    // FingerprintVerificationTutorial
    readonly property string fingerprintVerificationTutorial_pageTitle1: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("%1. Authenticate to your device"))
    readonly property string fingerprintVerificationTutorial_pageTitle2: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("%1. Fingerprint match"))
    readonly property string fingerprintVerificationTutorial_pageTitle3: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("%1. Connection Modes"))
    readonly property string fingerprintVerificationTutorial_pageTitle4: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("%1. Authenticated State"))
    readonly property string fingerprintVerificationTutorial_page1_line1: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("<font color=\"%1\">Tap the fingerprint sensor twice</font> to wake the device for authentication.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page1_line2: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("When you see the solid white light, <font color=\"%1\">scan your fingerprint.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page2_line1: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("When the device <font color=\"%1\">blinks green twice,</font> the fingerprint is a <font color=\"%1\">match</font>, and you can use your device for Fido Authentication.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page2_line2: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("If the device <font color=\"%1\">blinks red twice</font>, the fingerprint doesn’t match. Tap the sensor twice and try again. Clean it if needed.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page3_line1: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("<font color=\"%1\">Tap the fingerprint sensor once</font> to switch between NFC and BLE modes.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page3_line2: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("When the LEDs are <font color=\"%1\">pulsing Purple</font>, the device is in <font color=\"%1\">NFC mode.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page3_line3: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("When the LEDs are <font color=\"%1\">pulsing Blue</font>, the device is in <font color=\"%1\">Bluetooth Mode.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page4_line1: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("<font color=\"%1\">Timeout:</font> The device will stay authenticated for up to 30 seconds and for the duration of any FIDO authentication that begins within that time.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page4_line2: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("<font color=\"%1\">Cancel:</font> You can <font color=\"%1\">cancel</font> the authenticated state by <font color=\"%1\">pressing and holding</font> on the fingerprint sensor until the LEDs turn off.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page4_line3: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("<font color=\"%1\">Toggle back and forth:</font> You can switch between Bluetooth and NFC modes <font color=\"%1\">within those 30 seconds.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string fingerprintVerificationTutorial_page4_line4: Brain.TutorialIndex.str("HOW_TO_FP", qsTr("<font color=\"%1\">Default mode:</font> The <font color=\"%1\">device will remember your last chosen mode</font> and default to that choice when you next authenticate.").arg(TS.VaxonStyleDefs.neutralWhite))

    // LedQuizIntro
    readonly property string ledQuizIntro_button1: Brain.TutorialIndex.str("LED_QUIZ", qsTr("See device patterns legend"))
    readonly property string ledQuizIntro_pageTitle: Brain.TutorialIndex.str("LED_QUIZ", qsTr("Device patterns guide"))
    readonly property string ledQuizIntro_field1: Brain.TutorialIndex.str("LED_QUIZ", qsTr("Answer a few questions to understand your device's behavior and what it indicates."))
    readonly property string ledQuizIntro_field2: Brain.TutorialIndex.str("LED_QUIZ", qsTr("For an immediate overview of the device's patterns and their meanings, click \"See device patterns legend\" below."))

    // LedQuizResultPage
    readonly property string ledQuizResultPage_pageTitle: Brain.TutorialIndex.str("LED_QUIZ", qsTr("If your device displays:"))
    readonly property string ledQuizResultPage_learnMore: Brain.TutorialIndex.str("LED_QUIZ", qsTr("Learn more about:"))

    // LoginGoodJob
    readonly property string loginGoodJob_field1: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("You’ve just learnt how to:<ol><li>Add your device as a new authentication method</li><li>Use your device to log in</li></ol>")))
    readonly property string loginGoodJob_field2: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("<b>You can always find these tutorials in the Support section.</b>"))

    // LoginIntroTutorial
    readonly property string loginIntroTutorial_pageTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("How to log in using my device?"))
    readonly property string loginIntroTutorial_field1: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("After adding your Vaxon device as a <font color=\"%1\">new authentication method</font> for a <font color=\"%1\">specific service</font>, you can use it to verify your identity and log in.").arg(TS.VaxonStyleDefs.neutralWhite))

    // LoginTutorial
    readonly property string loginTutorial_gotoLoginPage_title: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("%1. Go to login page"))
    readonly property string loginTutorial_gotoLoginPage_field1: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Open your web browser and <font color=\"%1\">navigate to the login page</font> of the desired service or website.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string loginTutorial_enterUserNamePage_title: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("%1. Enter your username/email"))
    readonly property string loginTutorial_enterUserNamePage_field1: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Enter your user name or email associated with your account."))
    readonly property string loginTutorial_enterUserNamePage_field2: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Enter password (if required)."))
    readonly property string loginTutorial_helpPopupNotSureWhereToFindIt_help_title: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Adding a new authentication method"))
    readonly property string loginTutorial_helpPopupNotSureWhereToFindIt_help_field1: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("The specific steps may vary slightly depending on the service or platform you are using."))
    readonly property string loginTutorial_helpPopupNotSureWhereToFindIt_help_field2: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Always consult the instructions provided by the service for the most accurate and current guidance on configuring your Vaxon device as a security key."))
    readonly property string loginTutorial_logInPage_pageTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("%1. Log in"))
    readonly property string loginTutorial_logInPage_helpText: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Not sure where to find it"))
    readonly property string loginTutorial_logInPage_field1: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("When you <font color=\"%1\">click “Log in”</font>, you will be prompted to verify your identity.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string loginTutorial_logInPage_field2: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Select <font color=\"%1\">“An external security key”</font> (if needed).").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string loginTutorial_logInPage_field3: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Follow instructions provided by:
                                                                          <ul>
                                                                          <li>the service/website (they can vary depending on the browser and service)</li>
                                                                          <li>the next step of Vaxon tutorial</li>
                                                                          </ul>
                                                                          ")))
    readonly property string loginTutorial_enableNfc_pageTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("%1. Enable NFC on your device"))

    // NfcTutorial
    readonly property string nfcTutorial_helpTitle: Brain.TutorialIndex.str("TURN_ON_NFC", qsTr("If the device doesn’t respond:"))
    readonly property string nfcTutorial_help1: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("TURN_ON_NFC", qsTr("Make sure:<ul><li>You put the device on your finger immediately after the successful device authentication.</li>"
            + "<li>Your device is charged.</li>"
            + "<li>Your knocks were regular, not too fast/slow.</li>"
            + "<li>You knocked against a hard surface.</li>"
            + "<li>Device is after a set up process (has your fignerprints saved)</li></ul>If problem persists, go to Support.")))
    readonly property string nfcTutorial_pageTitle: Brain.TutorialIndex.str("TURN_ON_NFC", qsTr("How to enable NFC on your device?"))
    readonly property string nfcTutorial_field1: Brain.TutorialIndex.str("TURN_ON_NFC", qsTr("To add your device as an authentication method or to log in to a specific service, you need to enable NFC on the device."))
    readonly property string nfcTutorial_field2: qsTr("To do so:")
    readonly property string nfcTutorial_field3: Brain.TutorialIndex.str("TURN_ON_NFC", qsTr("<font color=\"%1\">Authenticate</font> to your device and wear it. <a href=\"tutorial\">Learn how</a>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string nfcTutorial_field4: Brain.TutorialIndex.str("TURN_ON_NFC", qsTr("Activate your authentication method/security key when requested. Knock the device twice on a hard surface."))
    readonly property string nfcTutorial_field5: Brain.TutorialIndex.str("TURN_ON_NFC", qsTr("The device LED will be purple when NFC is turned on."))
    readonly property string nfcTutorial_field6: Brain.TutorialIndex.str("TURN_ON_NFC", qsTr("NFC is active for 15 seconds."))
    readonly property string nfcTutorial_field7: Brain.TutorialIndex.str("TURN_ON_NFC", qsTr("The device can now communicate via NFC. It can be added as an authentication method or used to log in."))

    // PluginNfcReader
    readonly property string pluginNfcReader_pageTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("%1. Plug in NFC reader"))
    readonly property string pluginNfcReader_field1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("If your computer does not support NFC, <font color=\"%1\">plug in the NFC reader</font> included in the Vaxon device kit.").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string pluginNfcReader_field2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("When plugged in correctly, the NFC reader's LED lights up <font color=\"%1\">solid red.</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string pluginNfcReader_field3: Brain.TutorialIndex.str("HOW_TO_START", qsTr("NFC reader behavior may vary slightly depending on the device model."))
    readonly property string pluginNfcReader_helpTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Making sure your computer has NFC built-in"))
    readonly property string pluginNfcReader_help1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Very few computers have NFC built-in."))
    readonly property string pluginNfcReader_help2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("To check if your computer has it, go to System Settings or system provider’s website."))
    readonly property string pluginNfcReader_help3: Brain.TutorialIndex.str("HOW_TO_START", qsTr("A place where you can find this information may vary depending on the system (Windows / MacOS / Linux)."))

    // PrepareForLogin
    readonly property string prepareForLogin_pageTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("%1. Prepare for login"))
    readonly property string prepareForLogin_field1: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("<font color=\"%1\">Mobile</font>, make sure:<ul><li>NFC is turned on</li></ul>").arg(TS.VaxonStyleDefs.neutralWhite)))
    readonly property string prepareForLogin_field2: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("<font color=\"%1\">Desktop</font>, make sure:<ul>
                                                                  <li>Vaxon Desktop app is on and running in the background</li>
                                                                  <li>FC reader is plugged in</li>
                                                                  </ul>").arg(TS.VaxonStyleDefs.neutralWhite)))

    // RingAuthTutorialPage
    readonly property string ringAuthTutorialPage_pageTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("%1. Authenticate to your device"))
    readonly property string ringAuthTutorialPage_field1: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("<font color=\"%1\">Touch the fingerprint sensor twice</font> to begin authentication").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string ringAuthTutorialPage_field2: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("When you see the <font color=\"%1\">white light, touch the fingeprint sensor</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string ringAuthTutorialPage_field3: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Wait for the device to <font color=\"%1\">blink green twice</font> before hitting <font color=\"%1\">Next</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string ringAuthTutorialPage_helpTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("If you can't authenticate:"))
    readonly property string ringAuthTutorialPage_help1: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Make sure:<ul><li>You used the correct finger (the one that you previously scanned during the device set-up).</li>"
            + "<li>Your finger is not too cold, dirty, or greasy</li>"
            + "<li>Your device is charged.</li>"
            + "<li>Your device is already set-up (it has your fingerprint saved).</li></ul>"
            + "If the problem persists, go to Support.")))

    // RingConnectTutorialPage
    readonly property string ringConnectTutorialPage_pageTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("%1. Connect to your device"))
    readonly property string ringConnectTutorialPage_field1: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("If the LEDs begin showing <font color=\"%1\">purple</font>, toggle the device into BLE mode <font color=\"%1\">by tapping the fingerprint sensor once</font>").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string ringConnectTutorialPage_field2: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("When the LEDs are <font color=\"%1\">pulsing Blue</font>, select the <font color=\"%1\">Next</font> button below").arg(TS.VaxonStyleDefs.neutralWhite))
    readonly property string ringConnectTutorialPage_helpTitle: Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("If you can't authenticate:"))
    readonly property string ringConnectTutorialPage_help1: TS.HtmlWrapper.wrapText(Brain.TutorialIndex.str("HOW_TO_LOGIN", qsTr("Make sure:<ul>"
            + "<li>The device battery is not too low</li>"
            + "<li>Power saving mode is not enabled on your mobile</li></ul>")))

    // SelectDevicePage
    readonly property string selectDevicePage_button1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Not sure what to choose?"))
    readonly property string selectDevicePage_pageTitle: qsTr("%1. Select a device")
    readonly property string selectDevicePage_header: qsTr("Select an option below.")
    readonly property string selectDevicePage_subHeader: Brain.TutorialIndex.str("HOW_TO_START", qsTr("You can switch devices anytime later, regardless of your initial choice."))
    readonly property string selectDevicePage_selectWarn: qsTr("Select an option to continue")
    readonly property string selectDevicePage_mobile: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Mobile"))
    readonly property string selectDevicePage_mobileDesc: Brain.TutorialIndex.str("HOW_TO_START", qsTr("with the NFC enabled"))
    readonly property string selectDevicePage_desktop: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Desktop"))
    readonly property string selectDevicePage_desktopDesc: Brain.TutorialIndex.str("HOW_TO_START", qsTr("with the NFC reader enabled"))
    readonly property string selectDevicePage_helpTitle: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Guidelines for different devices"))
    readonly property string selectDevicePage_help1: Brain.TutorialIndex.str("HOW_TO_START", qsTr("Follow the Vaxon app's instructions to set up your device as a new authentication method on either desktop or mobile."))
    readonly property string selectDevicePage_help2: Brain.TutorialIndex.str("HOW_TO_START", qsTr("No matter on which device you add your device, you can later use it on any other device (but remember to pair it first with the mobile/desktop Vaxon app)."))
}
