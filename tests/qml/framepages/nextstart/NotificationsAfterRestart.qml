import QtQuick
import QtTest
import "../../mainwindow"

// Run by tst_notificationprefs as the program's next start over the store
// the first run left: the switch shows the stored "off".
MainWindowCase {
    name: "NotificationsAfterRestart"

    function test_switchIsOffAfterRestart() {
        compare(storeShell.storedValue("prefs.marketingCommunication"), "false")
        compare(settings.marketingCommunicationAllowed, false, "read from the store")
        createWindow({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true })
        fireSplashTimer()
        expectStack(["homePage"])
        topPage().notificationSettingsClicked()
        expectStack(["notificationPrefs"])
        const control = findChild(topPage(), "marketingSwitch")
        verify(control)
        verify(!control.checked)
    }
}
