import QtQuick
import QtQuick.Controls
import QtTest
import brain
import "../mainwindow"
import "../shared/picturecheck.js" as Picture

// The support tab on the real window (home page's second tab, or the support
// page of the unpaired state) with the tutorial index as first seeded: its
// entries, the search, the recent searches in the state database, the links,
// the factory-reset choice and the ways back from the tutorials it opens.
MainWindowCase {
    id: tabCase
    name: "SupportTab"

    Component {
        id: twoDevices
        ListModel {
            ListElement { xjVersion: 3; serialNumber: "R1230001"; batteryLevel: 64; batteryState: "CONNECTED"; isActive: false }
            ListElement { xjVersion: 4; serialNumber: "K4560002"; batteryLevel: 20; batteryState: "DISCONNECTED"; isActive: true }
        }
    }

    SignalSpy { id: resetSpy; signalName: "factoryResetClicked" }
    SignalSpy { id: deviceResetSpy; signalName: "factoryResetDeviceClicked" }

    function pairedTab(world) {
        rootContext.set("EXTERNAL_RELEASE", !!(world && world.external))
        createWindow({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true })
        if (world && world.devices)
            fakes.app.pairedDevicesModel = createTemporaryObject(twoDevices, tabCase)
        fireSplashTimer()
        expectStack(["homePage"])
        const home = topPage()
        mouseClick(findChild(home, "supportTabButton"))
        compare(home.selectedTab, 1)
        const tab = findChild(home, "supportTab")
        verify(tab)
        tryVerify(() => tab.visible)
        return tab
    }

    function unpairedTab(world) {
        rootContext.set("EXTERNAL_RELEASE", !!(world && world.external))
        createWindow({ paired: false, onboarded: true, eulaAccepted: true, tosAccepted: true })
        fireSplashTimer()
        window.launchUnpairedSupportPage()
        expectStack(["supportTab"])
        return topPage()
    }

    function cleanup() {
        rootContext.set("EXTERNAL_RELEASE", false)
        openedLinks.clear()
        resetSpy.clear()
        deviceResetSpy.clear()
    }

    function titlesOf(model, category) {
        const titles = []
        for (let row = 0; row < model.rowCount(); ++row) {
            const element = model.data(model.index(row, 0), 258)
            if (category === undefined || element.category === category)
                titles.push(element.title)
        }
        return titles
    }

    function openSearch(tab) {
        const main = tab.stackView.currentItem
        compare(main.objectName, "supportMainPage")
        tab.stackView.currentItem.header.searchButtonClicked()
        tryVerify(() => tab.stackView.currentItem.objectName === "supportSearchPage" && !tab.stackView.busy, 5000)
        return tab.stackView.currentItem
    }

    function submit(page, text) {
        const field = findChild(page, "searchField")
        field.forceActiveFocus()
        field.text = text
        keyClick(Qt.Key_Return)
    }

    function search(tab, text) {
        submit(openSearch(tab), text)
        tryVerify(() => tab.stackView.currentItem.objectName === "supportSearchResultsPage", 5000)
        return tab.stackView.currentItem
    }

    // The drawn entry of that name, scrolled into view (rows are made only there).
    function entryItem(tab, name) {
        const list = findChild(tab.stackView.currentItem, "supportList")
        for (let row = 0; row < list.count; ++row) {
            list.positionViewAtIndex(row, ListView.Beginning)
            const item = findChild(list, name)
            if (item && item.visible) {
                // Clear of the chat button that lies over the list's corner.
                const y = item.mapToItem(list.contentItem, 0, 0).y
                list.contentY = Math.min(Math.max(y - 60, list.originY), list.originY + list.contentHeight - list.height)
                waitForRendering(tab)
                return item
            }
        }
        return null
    }

    // Checks the window's picture and layout, and saves the picture when the
    // run names a screenshot folder.
    function snap(item, name) {
        waitForRendering(item)
        const image = grabImage(window.contentItem)
        // The chat button lies over the list's bottom-right corner, over
        // whichever entry scrolls under it.
        const wrong = Picture.pageProblem(image, window.contentItem, { overlay: Picture.overlayOf(window), ink: pictureInk,
            known: [{ match: /^tileTitle ".*" (overlaps label "Hey! Need help\?"|runs into the picture image head_chat_bot.png)/,
                      why: "the chat button floats over the list" }] })
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/supporttab-" + name + ".png")
    }

    function test_entriesByRelease_data() {
        const always = ["Contact us", "Report a bug", "Go to Vaxon website"]
        const rest = ["Vaxon Recovery", "Enter Shipping Mode"]
        return [
            { tag: "internal, paired", external: false, paired: true,
              trouble: always.concat(["Factory reset"], rest, ["Upload device logs"]) },
            { tag: "internal, unpaired", external: false, paired: false,
              trouble: always.concat(["Factory reset"], rest, ["Upload device logs"]) },
            { tag: "external, paired", external: true, paired: true,
              trouble: always.concat(["Factory reset"], rest) },
            { tag: "external, unpaired", external: true, paired: false, trouble: always.concat(rest) },
        ]
    }

    function test_entriesByRelease(data) {
        const tab = data.paired ? pairedTab({ external: data.external }) : unpairedTab({ external: data.external })
        compare(titlesOf(tab.mainSupportModel, "Still in trouble?"), data.trouble)
        compare(titlesOf(tab.mainSupportModel).slice(0, 2), ["What is my device doing?", "Device light legend"])
        compare(titlesOf(tab.mainSupportModel, "Find out more"),
                ["How to check my device's battery level?", "How to authenticate to my device?",
                 "How to turn on NFC on my device?", "How to charge my device?",
                 "How to enable Bluetooth on my device?", "Symbols legend"])
        // The back button only where the tab is a page of its own.
        const main = tab.stackView.currentItem
        compare(findChild(main.header, "leftButtonLoader").item !== null, !data.paired)
        // A search for "factory" finds the entry only where it is listed.
        search(tab, "factory")
        compare(titlesOf(tab.supportSearchModel).indexOf("Factory reset") >= 0, data.trouble.indexOf("Factory reset") >= 0)
    }

    function test_search_data() {
        return [
            { tag: "one word", text: "shipping", titles: ["Enter Shipping Mode"] },
            { tag: "blanks and capitals", text: "  enter   SHIPPING ", titles: ["Enter Shipping Mode"] },
            { tag: "index text only", text: "rainbow",
              titles: ["What is my device doing?", "Device light legend", "Symbols legend"] },
            { tag: "question mark taken literally", text: "?",
              titles: ["What is my device doing?", "How to start using my device?", "How to log in with my device?",
                       "How to check my device's battery level?", "How to authenticate to my device?",
                       "How to turn on NFC on my device?", "How to charge my device?",
                       "How to enable Bluetooth on my device?"] },
            { tag: "no match", text: "zebra crossing", titles: [] },
        ]
    }

    function test_search(data) {
        const tab = unpairedTab()
        const results = search(tab, data.text)
        compare(titlesOf(tab.supportSearchModel), data.titles)
        const none = findChild(results, "noResultsView")
        compare(none.visible, data.titles.length === 0)
        compare(findChild(results, "searchResultsList").visible, data.titles.length > 0)
        if (data.titles.length === 0)
            compare(findChild(results, "noResultsTitle").text, "Couldn't find “zebra crossing“")
    }

    function test_searchPagesAndBack() {
        const tab = pairedTab()
        verify(!tab.needHideBottomToolbar)
        const list = findChild(tab.stackView.currentItem, "supportList")
        compare(list.contentY, list.originY, "starts at its header")
        verify(list.headerItem.visible)
        compare(list.headerItem.text, "How can we help you?")
        snap(tab, "main")
        const searchPage = openSearch(tab)
        verify(tab.needHideBottomToolbar)
        verify(!topPage().footer.visible, "tab bar hidden")
        compare(tab.lastSearchText, "")
        snap(tab, "search")

        // A blank text cannot be submitted.
        submit(searchPage, "   ")
        compare(tab.stackView.currentItem, searchPage)

        submit(searchPage, "legend")
        tryVerify(() => tab.stackView.currentItem.objectName === "supportSearchResultsPage")
        // The LED quiz's tutorial text speaks of the legend too.
        compare(titlesOf(tab.supportSearchModel), ["What is my device doing?", "Device light legend", "Symbols legend"])
        snap(tab, "results")

        // A new text on the results page changes the results in place.
        const results = tab.stackView.currentItem
        submit(results, "no such words")
        compare(tab.stackView.currentItem, results)
        compare(tab.lastSearchText, "no such words")
        snap(tab, "none")

        // Back returns to the main page, not to the search page.
        tab.goBack()
        tryVerify(() => tab.stackView.currentItem.objectName === "supportMainPage" && !tab.stackView.busy, 5000)
        verify(!tab.needHideBottomToolbar)
        tryVerify(() => topPage().footer.visible, 5000, "tab bar back")
        compare(tab.stackView.depth, 1)
        // The main page's back action in the home page does nothing visible.
        window.stackView.currentItem.goBack()
        compare(tab.stackView.currentItem.objectName, "supportMainPage")
    }

    // Searches are plain text wherever they are shown.
    function test_searchTextIsPlain() {
        const tab = unpairedTab()
        const typed = "<img src=file:///etc/hostname><b>x</b>"
        const results = search(tab, typed)
        const title = findChild(results, "noResultsTitle")
        compare(title.textFormat, Text.PlainText)
        compare(title.text, "Couldn't find “" + typed + "“")
        tab.goBack()
        tryVerify(() => tab.stackView.currentItem.objectName === "supportMainPage" && !tab.stackView.busy, 5000)
        const searchPage = openSearch(tab)
        const list = findChild(searchPage, "recentSearchesList")
        tryVerify(() => list.count > 0)
        const label = findChild(list.itemAtIndex(0), "elementLabel")
        compare(label.text, typed)
        compare(label.textFormat, Text.PlainText)
    }

    // The search's log line gives the length of what the user typed, never the text.
    function test_searchTextStaysOutOfTheLog() {
        const tab = unpairedTab()
        const typed = "dana.moreau@example.com stuck"
        supportProbe.startMessageCapture()
        search(tab, typed)
        const messages = supportProbe.stopMessageCapture()
        verify(messages.indexOf("Invoke search (" + typed.length + " chars)") >= 0, JSON.stringify(messages))
        for (const message of messages)
            verify(message.indexOf("example.com") < 0 && message.indexOf("@") < 0, message)
    }

    function test_recentSearches() {
        const tab = unpairedTab()
        const db = supportProbe.stateDatabasePath()
        supportProbe.sqlite3(db, "DELETE FROM recent_searches;")
        tab.recentSearchesModel.select()
        let page = openSearch(tab)
        for (let i = 1; i <= 20; ++i) {
            submit(page, "  search " + i + " ")
            tryVerify(() => tab.stackView.currentItem.objectName === "supportSearchResultsPage")
            page = tab.stackView.currentItem
        }
        const stored = supportProbe.sqlite3(db, "SELECT search_text FROM recent_searches ORDER BY search_id DESC;")
        const expected = []
        for (let i = 20; i >= 4; --i)
            expected.push("search " + i)
        compare(stored.split("\n"), expected)

        // The same text again is stored again; a chosen recent search is not.
        submit(page, "search 20")
        tab.goBack()
        tryVerify(() => tab.stackView.currentItem.objectName === "supportMainPage" && !tab.stackView.busy, 5000)
        page = openSearch(tab)
        const list = findChild(page, "recentSearchesList")
        tryVerify(() => list.count === 17)
        compare(findChild(list.itemAtIndex(0), "elementLabel").text, "search 20")
        compare(findChild(list.itemAtIndex(1), "elementLabel").text, "search 20")
        mouseClick(list.itemAtIndex(2))
        tryVerify(() => tab.stackView.currentItem.objectName === "supportSearchResultsPage")
        compare(tab.lastSearchText, "search 19")
        compare(supportProbe.sqlite3(db, "SELECT count(*) FROM recent_searches WHERE search_text='search 19';"), "1")
    }

    function test_links() {
        const tab = unpairedTab()
        const site = settings.makerWebSite
        const element = title => {
            for (let row = 0; row < tab.mainSupportModel.rowCount(); ++row) {
                const e = tab.mainSupportModel.data(tab.mainSupportModel.index(row, 0), 258)
                if (e.title === title)
                    return e
            }
            return null
        }
        mouseClick(entryItem(tab, "entry:HOW_TO_LOGIN"))
        mouseClick(entryItem(tab, "entry:Go to Vaxon website"))
        mouseClick(entryItem(tab, "entry:Contact us"))
        // The handler is given the address decoded.
        compare(openedLinks.urls, [site + "/integrations", site + "/",
                                   "mailto:support@vaxonring.com?subject=Vaxon In-App Support&body=Add your message here..."])
        expectStack(["supportTab"])
        verify(element("Go to Vaxon website"))
    }

    function test_mailLinkEncoding_data() {
        return [
            { tag: "the tab's texts", subject: "Vaxon In-App Support", body: "Add your message here...",
              url: "mailto:support@vaxonring.com?subject=Vaxon%20In-App%20Support&body=Add%20your%20message%20here..." },
            { tag: "marks of the query", subject: "a&b=c", body: "x y?#%+",
              url: "mailto:support@vaxonring.com?subject=a%26b%3Dc&body=x%20y%3F%23%25%2B" },
            { tag: "letters beyond ASCII", subject: "Réinitialisation", body: "ça",
              url: "mailto:support@vaxonring.com?subject=R%C3%A9initialisation&body=%C3%A7a" },
        ]
    }

    function test_mailLinkEncoding(data) {
        compare(WebSite.supportMailUrl(data.subject, data.body), data.url)
    }

    function test_factoryReset() {
        // Unpaired, internal build: the entry starts the factory-reset flow.
        let tab = unpairedTab()
        resetSpy.target = tab
        mouseClick(entryItem(tab, "entry:Factory reset"))
        compare(resetSpy.count, 1)
        tryVerify(() => stackNames()[0] !== "supportTab", 5000, "flow started: " + stackNames())
        cleanup()
        window.destroy()
        window = null

        // Paired with two devices: the chooser, the active one chosen.
        tab = pairedTab({ devices: true })
        resetSpy.target = tab
        deviceResetSpy.target = tab
        mouseClick(entryItem(tab, "entry:Factory reset"))
        const chooser = tab.factoryResetDeviceSelector
        tryVerify(() => chooser.opened, 5000)
        compare(chooser.title, "Select device to factory reset")
        compare(chooser.actionButtonText, "Continue")
        compare(chooser.selectedIndex, 1)
        snap(window.contentItem, "chooser")
        chooser.act()
        compare(resetSpy.count, 0)
        compare(deviceResetSpy.count, 1)
        compare(deviceResetSpy.signalArguments[0][0], 1)
        compare(deviceResetSpy.signalArguments[0][1], "K4560002")
    }

    function test_tutorialsReturnToTheTab_data() {
        return [
            { tag: "battery, closed", entry: "entry:BAT_LEVEL", page: "batteryCheckTutorial", signal: "closed" },
            { tag: "battery, back", entry: "entry:BAT_LEVEL", page: "batteryCheckTutorial", signal: "wentBack" },
            { tag: "fingerprint, closed", entry: "entry:HOW_TO_FP", signal: "closed" },
            { tag: "fingerprint, back", entry: "entry:HOW_TO_FP", signal: "wentBack" },
            { tag: "fingerprint, last step", entry: "entry:HOW_TO_FP", signal: "wentNext" },
            { tag: "FIDO, closed", entry: "entry:HOW_TO_FIDO", signal: "closed" },
            { tag: "FIDO, back", entry: "entry:HOW_TO_FIDO", signal: "wentBack" },
            { tag: "FIDO, last step", entry: "entry:HOW_TO_FIDO", signal: "wentNext" },
        ]
    }

    function test_tutorialsReturnToTheTab(data) {
        const tab = unpairedTab()
        mouseClick(entryItem(tab, data.entry))
        tryVerify(() => window.stackView.depth === 2 && !window.stackView.busy, 5000, "tutorial pushed")
        const tutorial = topPage()
        if (data.page)
            compare(tutorial.objectName, data.page)
        tutorial[data.signal]()
        expectStack(["supportTab"])
    }

    function test_pagesOpenedByEntries_data() {
        return [
            { tag: "LED quiz", entry: "entry:LED_QUIZ", page: "ledQuiz" },
            { tag: "light legend", entry: "entry:PAT_LEGEND", page: "ziveZarududEdidezIziv" },
            { tag: "getting started", entry: "entry:HOW_TO_START", page: "registrationTutorial" },
            { tag: "report a bug", entry: "entry:Report a bug", page: "reportIssueFlow" },
            { tag: "chat button", button: "supportChatButton", page: "jiraWidget" },
        ]
    }

    function test_pagesOpenedByEntries(data) {
        const tab = unpairedTab()
        const target = data.entry ? entryItem(tab, data.entry) : findChild(tab, data.button)
        verify(target, data.entry || data.button)
        mouseClick(target)
        tryVerify(() => window.stackView.depth === 2, 5000, "pushed: " + stackNames())
        compare(topPage().objectName, data.page)
        topPage().goBack ? topPage().goBack() : window.stackView.pop()
    }

    // Developer entry: replaces the page that holds the tab.
    function test_deviceLogsEntry() {
        const tab = unpairedTab()
        mouseClick(entryItem(tab, "entry:Upload device logs"))
        expectStack(["zoraRiraru"])
    }
}
