import QtQuick
import QtQuick.Controls
import QtTest
import brain
import "../mainwindow"

// The home page and its About tab on the real window: home-screen reports to
// the core, tabs, Back per tab, the pages it pushes and the links it opens.
MainWindowCase {
    id: homeCase
    name: "HomePage"

    function homeWindow(properties) {
        createWindow({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true })
        fireSplashTimer()
        expectStack(["homePage"])
        if (properties)
            window.stackView.replace(window.stackView.get(0),
                                     window.demoViews.find(v => v[0] === "homePage")[1], properties,
                                     StackView.Immediate)
        settle()
        // A click on a list still settling into place would only stop it.
        const flick = findChild(topPage(), "ringTabFlickable")
        waitForRendering(window.contentItem)
        tryVerify(() => !flick.moving, 5000, "device tab at rest")
        return topPage()
    }

    function counts() {
        return [fakes.app.homeScreenEnteredCalls, fakes.app.homeScreenExitedCalls]
    }

    function resetCounts() {
        fakes.app.homeScreenEnteredCalls = 0
        fakes.app.homeScreenExitedCalls = 0
    }

    function selectTab(home, index) {
        mouseClick(findChild(home, ["deviceTabButton", "supportTabButton", "aboutTabButton"][index]))
        compare(home.selectedTab, index)
    }

    function test_homeScreenReports() {
        resetCounts()
        const home = homeWindow()
        // Completed, then activated by the stack view.
        compare(counts(), [2, 0], "entry")

        mouseClick(findChild(home, "learnMore"))
        expectStack(["homePage", "batteryCheckTutorial"])
        compare(counts(), [2, 1], "a pushed tutorial deactivates it")
        topPage().closed()
        expectStack(["homePage"])
        compare(counts(), [3, 1], "the pop back activates it")

        resetCounts()
        home.notificationSettingsClicked()
        expectStack(["notificationPrefs"])
        tryVerify(() => counts()[1] === 2, 5000, "deactivated and destroyed: " + counts())
        compare(counts(), [0, 2], "replaced")
        fakes.vaxonAppImpl.navigateBackTriggered()
        expectStack(["homePage"])
        compare(counts(), [2, 2], "a fresh home page reports its entry twice")
    }

    function test_entryTab_data() {
        return [
            { tag: "device", entry: 0, visible: "ringTab" },
            { tag: "support", entry: 1, visible: "supportTab" },
        ]
    }

    function test_entryTab(data) {
        const home = homeWindow({ "entryTabIndex": data.entry })
        compare(home.selectedTab, data.entry)
        verify(home[data.visible].visible)
        compare(findChild(home, data.entry === 1 ? "supportTabButton" : "deviceTabButton").checked, true)
    }

    function test_backPerTab() {
        const home = homeWindow()
        selectTab(home, 2)
        fakes.vaxonAppImpl.navigateBackTriggered()
        compare(home.selectedTab, 0, "back on About selects the Device tab")
        verify(!window.quitTimer.running)

        selectTab(home, 1)
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"closeSupportTab\" }", homeCase)
        spy.target = home.supportTab
        fakes.vaxonAppImpl.navigateBackTriggered()
        compare(spy.count, 1, "the support tab's own back")
        compare(home.selectedTab, 1)
        verify(!window.quitTimer.running)

        selectTab(home, 0)
        fakes.vaxonAppImpl.navigateBackTriggered()
        verify(window.quitTimer.running, "back on the Device tab shows the quit toast")
        compare(quits, 0)
        expectStack(["homePage"])
    }

    function test_tabBarHiding() {
        const home = homeWindow()
        const bar = home.tabBar
        selectTab(home, 1)
        home.supportTab.needHideBottomToolbar = true
        verify(!bar.visible)
        // The bar is hidden: the switch comes from elsewhere (Back on About).
        home.tabBar.currentIndex = 2
        verify(bar.visible, "switching tabs brings the bar back")
        verify(home.tabBarVisible)
    }

    function test_batteryTutorialEnds_data() {
        return [
            { tag: "close button", step: "closed" },
            { tag: "back on its first step", step: "wentBack" },
            { tag: "final next", step: "wentNext" },
        ]
    }

    function test_batteryTutorialEnds(data) {
        const home = homeWindow()
        mouseClick(findChild(home, "learnMore"))
        expectStack(["homePage", "batteryCheckTutorial"])
        topPage()[data.step]()
        expectStack(["homePage"])
        verify(topPage() === home, "the same home page")
    }

    function test_quickTips_data() {
        return [
            { tag: "how to start", tile: 0, pushed: "registrationTutorial" },
            { tag: "LED quiz", tile: 1, pushed: "ledQuiz" },
        ]
    }

    function test_quickTips(data) {
        const home = homeWindow()
        const tile = findChild(home, "quickTip" + data.tile)
        verify(tile)
        home.ringTab.openQuickTip(data.tile)
        expectStack(["homePage", data.pushed])
        topPage().finished()
        expectStack(["homePage"])
    }

    function test_howToStartLeadsToTheLoginTutorial() {
        const home = homeWindow()
        home.ringTab.openQuickTip(0)
        expectStack(["homePage", "registrationTutorial"])
        topPage().loginTutorial()
        expectStack(["homePage", "loginTutorial"])
        topPage().goToSupport()
        expectStack(["homePage"])
    }

    // "Check if the device is set up" in the Bluetooth how-to leads to the
    // device tab, which shows the paired device's state.
    function test_bluetoothHowToShowsTheDevice() {
        const home = homeWindow()
        selectTab(home, 1)
        window.stackView.push(window.demoViews.find(v => v[0] === "turnOnBluetoothTutorial")[1])
        expectStack(["homePage", "turnOnBluetoothTutorial"])
        const check = findChild(topPage().stackView.currentItem, "secondButton")
        verify(check.visible)
        compare(check.text, "Check if the device is set up")
        mouseClick(check)
        expectStack(["homePage"])
        compare(topPage().selectedTab, 0)
    }

    function test_tabSignalsReachTheRouter_data() {
        return [
            { tag: "update", row: "detailsUpdateButton", expected: ["otaFlow"] },
            { tag: "factory reset", row: "factoryResetRow", expected: ["factoryResetFlow"] },
            { tag: "language", row: "languageRow", expected: ["languageSettings"] },
        ]
    }

    function test_tabSignalsReachTheRouter(data) {
        const home = homeWindow()
        const flick = findChild(home, "ringTabFlickable")
        const row = findChild(home, data.row)
        flick.contentY = Math.min(row.mapToItem(flick.contentItem, 0, 0).y - 100, flick.contentHeight - flick.height)
        waitForRendering(home)
        mouseClick(row)
        expectStack(data.expected)
    }

    // ---- About tab ----

    function test_aboutLinks_data() {
        return [
            { tag: "fr_CA", language: "fr_CA", privacy: "/fr-ca/politique-de-confidentialite" },
            { tag: "en", language: "en", privacy: "/privacy-policy/app" },
            { tag: "empty", language: "", privacy: "/privacy-policy/app" },
            { tag: "fr", language: "fr", privacy: "/privacy-policy/app" },
        ]
    }

    function test_aboutLinks(data) {
        const home = homeWindow()
        selectTab(home, 2)
        settings.currentLanguage = data.language
        openedLinks.clear()
        for (const entry of ["websiteEntry", "termsEntry", "privacyEntry", "contactEntry"])
            mouseClick(findChild(home.aboutTab, entry))
        compare(openedLinks.urls, [
            WebSite.baseUrl + "/",
            WebSite.baseUrl + "/terms-conditions",
            WebSite.baseUrl + data.privacy,
            "mailto:" + WebSite.supportMailbox + "?subject=Vaxon In-App Support&body=Add your message here...",
        ])
        settings.currentLanguage = "en"
    }

    function test_aboutReportBugReturnsToAbout() {
        const home = homeWindow()
        selectTab(home, 2)
        mouseClick(findChild(home.aboutTab, "reportBugEntry"))
        expectStack(["homePage", "reportIssueFlow"])
        topPage().pageClosed()
        expectStack(["homePage"])
        verify(topPage() === home)
        compare(home.selectedTab, 2, "About still selected")
    }

    function test_aboutTexts_data() {
        return [
            { tag: "en", language: "en", title: "About", website: "Go to Vaxon website", bug: "Report a bug",
              signIn: "Sign in to your organization", tabs: ["Device", "Support", "About"] },
            { tag: "fr_CA", language: "fr_CA", title: "À propos de", website: "Accéder au site Web de Vaxon",
              bug: "Rapporter un bogue", signIn: "Se connecter à votre organisation",
              tabs: ["Appareil", "Assistance", "À propos"] },
        ]
    }

    function test_aboutTexts(data) {
        verify(pageTranslations.setLanguage(data.language))
        const home = homeWindow()
        selectTab(home, 2)
        const about = home.aboutTab
        compare(findChild(about, "aboutTitle").text, data.title)
        compare(findChild(findChild(about, "websiteEntry"), "settingsLabel").text, data.website)
        compare(findChild(findChild(about, "reportBugEntry"), "settingsLabel").text, data.bug)
        compare(findChild(findChild(about, "signInEntry"), "settingsLabel").text, data.signIn)
        compare(findChild(about, "versionLine").text, "Version " + settings.version)
        // The tab bar follows the language with the tabs.
        const tabNames = ["deviceTabButton", "supportTabButton", "aboutTabButton"]
        for (let i = 0; i < tabNames.length; ++i)
            compare(findChild(home, tabNames[i]).text, data.tabs[i])
        for (const entry of ["websiteEntry", "contactEntry", "reportBugEntry", "signInEntry", "termsEntry",
                             "privacyEntry"]) {
            const icon = findChild(findChild(about, entry), "settingsIcon")
            compare(icon.status, Image.Ready, entry)
            compare(icon.sourceSize, Qt.size(24, 24))
        }
        pageTranslations.setLanguage("en")
    }

    function test_aboutBodyScrollsUnderAFixedHeader() {
        const home = homeWindow()
        selectTab(home, 2)
        window.height = 420
        const body = findChild(home.aboutTab, "aboutBody")
        tryVerify(() => body.contentHeight > body.height, 3000, "the body is taller than its area")
        const titleY = findChild(home.aboutTab, "aboutTitle").mapToItem(null, 0, 0).y
        body.contentY = body.contentHeight - body.height
        compare(findChild(home.aboutTab, "aboutTitle").mapToItem(null, 0, 0).y, titleY)
        const version = findChild(home.aboutTab, "versionLine")
        verify(version.mapToItem(body, 0, 0).y + version.height <= body.height + 1, "version line reachable")
        // The window keeps its size for the next start: give it back the usual one.
        window.height = 852
        const stored = Qt.createQmlObject('import brain; VaxonSettings { prefix: "desktopWindow" }', homeCase)
        tryVerify(() => stored.value("height") == 852, 5000, "height stored")
        stored.destroy()
    }
}
