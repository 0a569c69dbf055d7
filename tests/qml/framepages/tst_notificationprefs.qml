import QtQuick
import QtQuick.Controls
import QtTest
import "../mainwindow"

// The marketing consent page on the real window and the real settings: the
// switch against the store (read with sqlite3), the next start of the
// program, a label too long for its row, and every way back to the home page.
MainWindowCase {
    id: prefsCase
    name: "NotificationPrefs"

    function homeWindow() {
        createWindow({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true })
        fireSplashTimer()
        expectStack(["homePage"])
        return topPage()
    }

    // Through the device tab's settings row, as a user gets there.
    function openPrefs() {
        const home = topPage()
        const row = findChild(home, "notificationsRow")
        verify(row)
        // Scrolled into view first: the settings rows are below the fold.
        const flick = findChild(home, "ringTabFlickable")
        verify(flick)
        tryVerify(() => !flick.moving, 5000, "device tab at rest")
        const rowTop = row.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(rowTop - 100, flick.contentHeight - flick.height))
        waitForRendering(window.contentItem)
        mouseClick(row)
        expectStack(["notificationPrefs"])
        return topPage()
    }

    function marketingSwitch(page) {
        const control = findChild(page, "marketingSwitch")
        verify(control)
        return control
    }

    function cleanup() {
        settings.marketingCommunicationAllowed = true
        if (window) {
            window.close()
            window.destroy()
            window = null
        }
    }

    function test_switchIsStoredAndKeptForTheNextStart() {
        compare(storeShell.storedValue("prefs.marketingCommunication"), "", "nothing stored yet")
        homeWindow()
        let page = openPrefs()
        verify(marketingSwitch(page).checked, "on with nothing stored")

        mouseClick(marketingSwitch(page))
        compare(settings.marketingCommunicationAllowed, false)
        verify(!marketingSwitch(page).checked)
        compare(storeShell.storedValue("prefs.marketingCommunication"), "false")

        // Leaving and coming back shows the stored choice.
        page.goBack()
        expectStack(["homePage"])
        page = openPrefs()
        verify(!marketingSwitch(page).checked)

        // The switch follows the setting again after a toggle.
        settings.marketingCommunicationAllowed = true
        verify(marketingSwitch(page).checked)
        settings.marketingCommunicationAllowed = false
        verify(!marketingSwitch(page).checked)

        // A new process over the same store shows the switch off.
        compare(storeShell.storedValue("prefs.marketingCommunication"), "false", "before")
        const output = storeShell.runNextStart(Qt.resolvedUrl("nextstart/NotificationsAfterRestart.qml"))
        compare(output, "", "next start")
    }

    function test_longLabelIsElidedBesideTheSwitch() {
        homeWindow()
        const page = openPrefs()
        window.width = 220
        const label = findChild(page, "marketingLabel")
        const control = marketingSwitch(page)
        const row = findChild(page, "marketingRow")
        tryVerify(() => label.truncated, 5000, "label elided")
        verify(control.visible)
        const right = control.mapToItem(row, control.width, 0).x
        verify(right <= row.width + 0.5, "switch inside the row: " + right + " of " + row.width)
        verify(label.x + label.width <= control.mapToItem(row, 0, 0).x + 0.5, "label left of the switch")
        compare(label.lineCount, 1)
    }

    function test_everyWayBackGivesAFreshHomePage_data() {
        return [
            { tag: "back button", way: "leftButtonLoader" },
            { tag: "close button", way: "rightButtonLoader" },
            { tag: "back key", way: "key" },
            { tag: "mouse back button", way: "mouse" },
        ]
    }

    function test_everyWayBackGivesAFreshHomePage(data) {
        // The old home page shows another tab; the new one starts on Device.
        const oldHome = homeWindow()
        oldHome.tabBar.currentIndex = 2
        oldHome.notificationSettingsClicked()
        expectStack(["notificationPrefs"])
        const page = topPage()
        if (data.way === "key") {
            window.stackView.forceActiveFocus()
            keyClick(Qt.Key_Back)
        } else if (data.way === "mouse") {
            fakes.vaxonAppImpl.navigateBackTriggered()
        } else {
            const loader = findChild(findChild(page, "notificationPrefsToolbar"), data.way)
            verify(loader && loader.item, data.way)
            mouseClick(loader.item)
        }
        expectStack(["homePage"])
        verify(topPage() !== oldHome)
        compare(topPage().selectedTab, 0, "Device tab")
        compare(window.stackView.depth, 1)
    }
}
