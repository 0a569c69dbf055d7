import QtQuick
import QtTest
import VaxonStyle as TS
import VaxonTutorials

// The one-page how-tos: what each control emits, the Bluetooth how-to's two
// screens and its help sheet, the charging grids' column rule, the battery
// level's light list, and the links that lead to other how-tos.
TestCase {
    id: testCase
    name: "HowTos"
    when: windowShown
    visible: true
    width: 393
    height: 800

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Rectangle { anchors.fill: parent; color: TS.VaxonStyleDefs.appBgColor }

    Component { id: bluetoothPage; TurnOnBluetoothTutorial { width: testCase.width; height: testCase.height } }
    Component { id: authPage; AuthTutorial { width: testCase.width; height: testCase.height } }
    Component { id: chargePage; ChargeTutorial { width: testCase.width; height: testCase.height } }
    Component { id: nfcPage; NfcTutorial { width: testCase.width; height: testCase.height } }
    Component { id: batteryLevelPage; CheckBatteryLevel { width: testCase.width; height: testCase.height } }

    // Every signal the page declares, in the order emitted.
    function record(page, names) {
        const emitted = []
        for (const name of names)
            page[name].connect(() => emitted.push(name))
        return emitted
    }

    function settle(stack) { tryVerify(() => !stack.busy, 5000, "stack settles") }

    // Scrolls the page's body until the item stands wholly in view, once the
    // body's layout (wrapped texts) has settled.
    function reveal(page, item) {
        const flickable = findChild(page, "flickable")
        waitForRendering(page)
        waitForItemPolished(item.parent)
        const y = item.mapToItem(flickable.contentItem, 0, 0).y
        flickable.contentY = Math.max(0, y + item.height - flickable.height)
        waitForRendering(page)
        const inView = item.mapToItem(flickable, 0, 0).y
        verify(inView >= 0 && inView + item.height <= flickable.height + 0.5, item.objectName + " in view")
    }

    // --- Bluetooth how-to ---

    function test_bluetoothScreens() {
        const page = createTemporaryObject(bluetoothPage, testCase)
        const emitted = record(page, ["close", "ringSetupTutorial", "authTutorial", "ringChargeTutorial"])
        const stack = page.stackView
        compare(stack.currentItem.objectName, "introScreen")
        const introBar = findChild(stack.currentItem, "screenToolbar")
        compare(introBar.pageTitle, "How to enable Bluetooth on my device?")
        verify(!findChild(introBar, "leftButtonLoader").item, "no back button on the question")

        // "Check if the device is set up" only asks; the question stays.
        mouseClick(findChild(stack.currentItem, "secondButton"))
        compare(emitted, ["ringSetupTutorial"])
        compare(stack.depth, 1)
        emitted.length = 0

        for (const [choice, screen, title, second] of [
                 ["yesButton", "setUpScreen", "How to enable Bluetooth on my device?", "Not working?"],
                 ["noButton", "notSetUpScreen", "How to enable Bluetooth on my ring?", "How to charge my ring?"]]) {
            mouseClick(findChild(stack.currentItem, choice))
            settle(stack)
            compare(stack.currentItem.objectName, screen)
            const bar = findChild(stack.currentItem, "screenToolbar")
            compare(bar.pageTitle, title)
            compare(findChild(stack.currentItem, "secondButton").text, second)
            // The screen's own back button returns to the question.
            mouseClick(findChild(bar, "leftButtonLoader").item)
            settle(stack)
            compare(stack.currentItem.objectName, "introScreen")
        }
        compare(emitted, [])

        // The window's back: the step screen pops, the question closes.
        mouseClick(findChild(stack.currentItem, "noButton"))
        settle(stack)
        page.goBack()
        settle(stack)
        compare(stack.depth, 1)
        compare(emitted, [])
        page.goBack()
        compare(emitted, ["close"])
        compare(stack.depth, 1)

        // "How to charge my ring?" on the not-set-up screen.
        emitted.length = 0
        mouseClick(findChild(stack.currentItem, "noButton"))
        settle(stack)
        mouseClick(findChild(stack.currentItem, "secondButton"))
        compare(emitted, ["ringChargeTutorial"])
        // "Close" and the header's close on a step screen.
        mouseClick(findChild(stack.currentItem, "closeButton"))
        mouseClick(findChild(findChild(stack.currentItem, "screenToolbar"), "rightButtonLoader").item)
        compare(emitted, ["ringChargeTutorial", "close", "close"])
        compare(stack.depth, 2)
    }

    // An owner with no device state to show (no paired device) hides the
    // button: a button that does nothing would be a fault.
    function test_bluetoothWithoutDeviceCheck() {
        const page = createTemporaryObject(bluetoothPage, testCase, { deviceCheckAvailable: false })
        const intro = page.stackView.currentItem
        verify(!findChild(intro, "secondButton").visible)
        verify(findChild(intro, "closeButton").visible)
    }

    function test_bluetoothBackIgnoredWhileTheStackMoves() {
        const page = createTemporaryObject(bluetoothPage, testCase)
        const emitted = record(page, ["close"])
        const stack = page.stackView
        mouseClick(findChild(stack.currentItem, "yesButton"))
        verify(stack.busy, "the push is still running")
        page.goBack()
        settle(stack)
        compare(stack.depth, 2)
        compare(stack.currentItem.objectName, "setUpScreen")
        page.goBack()
        verify(stack.busy, "the pop is still running")
        page.goBack()
        settle(stack)
        compare(stack.depth, 1)
        compare(emitted, [])
    }

    // "Learn how" is the one link of the first step; the rest of the text
    // does not react.
    function test_bluetoothLearnHow() {
        const page = createTemporaryObject(bluetoothPage, testCase)
        const emitted = record(page, ["close", "ringSetupTutorial", "authTutorial", "ringChargeTutorial"])
        const stack = page.stackView
        mouseClick(findChild(stack.currentItem, "yesButton"))
        settle(stack)
        const text = findChild(stack.currentItem, "step1Text")
        waitForRendering(text)
        gettingStartedWorld.recordMessages()
        verify(text.text.indexOf("<a href=\"tutorial\">Learn how</a>") > 0)
        compare(text.linkAt(5, 5), "")
        mouseClick(text, 5, 5)
        compare(emitted, [])
        const linkY = text.height - 5
        compare(text.linkAt(10, linkY), "tutorial")
        mouseClick(text, 10, linkY)
        compare(emitted, ["authTutorial"])
        verify(gettingStartedWorld.takeMessages().indexOf("Auth tutorial") >= 0, "logged")
        compare(stack.depth, 2)
    }

    function test_bluetoothHelpSheet() {
        const page = createTemporaryObject(bluetoothPage, testCase)
        const popupStates = []
        page.ringChargeTutorial.connect(() => popupStates.push(sheet.visible))
        const stack = page.stackView
        const sheet = findChild(page, "ringAlreadySetUpHelp")
        compare(sheet.titleText, "If the device is not responding, make sure:")
        verify(sheet.bodyText.startsWith("<html><head><style>"))
        verify(sheet.bodyText.indexOf("<ul><li>The device battery is not too low.</li>\n"
                                      + " ".repeat(27) + "<li>You authenticated correctly.</li></ul>") > 0)
        mouseClick(findChild(stack.currentItem, "yesButton"))
        settle(stack)

        // "Got it" closes the sheet and asks for nothing.
        mouseClick(findChild(stack.currentItem, "secondButton"))
        tryCompare(sheet, "opened", true)
        mouseClick(findChild(sheet.contentItem, "firstButton"))
        tryCompare(sheet, "visible", false)
        compare(popupStates, [])

        // The second button asks for the charging how-to once the sheet is gone.
        mouseClick(findChild(stack.currentItem, "secondButton"))
        tryCompare(sheet, "opened", true)
        const second = findChild(sheet.contentItem, "secondButton")
        compare(second.text, "How to charge my device?")
        mouseClick(second)
        compare(popupStates, [], "nothing while the sheet closes")
        tryCompare(sheet, "visible", false)
        tryVerify(() => popupStates.length === 1)
        compare(popupStates, [false])
        wait(50)
        compare(popupStates.length, 1)
    }

    // A back press (the window's back, the mouse's back button) pops the
    // screen that opened the sheet: the sheet goes with it.
    function test_bluetoothHelpSheetClosesWithItsScreen() {
        const page = createTemporaryObject(bluetoothPage, testCase)
        const stack = page.stackView
        const sheet = findChild(page, "ringAlreadySetUpHelp")
        mouseClick(findChild(stack.currentItem, "yesButton"))
        settle(stack)
        mouseClick(findChild(stack.currentItem, "secondButton"))
        tryCompare(sheet, "opened", true)
        page.goBack()
        settle(stack)
        compare(stack.currentItem.objectName, "introScreen")
        tryCompare(sheet, "visible", false)
    }

    // --- Authentication, charging and NFC how-tos ---

    function test_howToButtons_data() {
        return [
            { tag: "authentication", component: authPage, signals: ["close", "goToSupport"],
              title: "How to authenticate to your device?" },
            { tag: "charging", component: chargePage, signals: ["close", "goToSupport"],
              title: "How to charge my device?" },
            { tag: "nfc", component: nfcPage, signals: ["close", "authTutorial", "goToSupport"],
              title: "How to enable NFC on your device?" },
        ]
    }

    // Close, the header's close and back each emit close once; the help
    // sheet offers "Got it" alone, which closes it and emits nothing.
    function test_howToButtons(data) {
        const page = createTemporaryObject(data.component, testCase)
        const emitted = record(page, data.signals)
        const toolbar = findChild(page, "howToToolbar")
        compare(toolbar.pageTitle, data.title)
        verify(!findChild(toolbar, "leftButtonLoader").item)
        mouseClick(findChild(toolbar, "rightButtonLoader").item)
        compare(emitted, ["close"])
        reveal(page, findChild(page, "notWorkingButton"))
        mouseClick(findChild(page, "closeButton"))
        page.goBack()
        compare(emitted, ["close", "close", "close"])

        const sheet = page.helpPopup
        mouseClick(findChild(page, "notWorkingButton"))
        tryCompare(sheet, "opened", true)
        verify(!findChild(sheet.contentItem, "secondButton").visible, "no support button")
        const help = findChild(sheet.contentItem, "helpText")
        compare(help.textFormat, Text.RichText)
        verify(help.text.startsWith("<html><head><style>"))
        // The sheet is modal: the page's buttons do not react under it.
        mouseClick(page, page.width / 2, 20)
        mouseClick(findChild(sheet.contentItem, "firstButton"))
        tryCompare(sheet, "visible", false)
        compare(emitted, ["close", "close", "close"])
    }

    // The charging help is the authentication help, as the catalogue has it.
    function test_chargingHelpIsTheAuthenticationHelp() {
        const page = createTemporaryObject(chargePage, testCase)
        compare(TutorialStrings.chargeTutorial_helpText, TutorialStrings.authTutorial_helpText)
        compare(TutorialStrings.chargeTutorial_helpTitle, "If you can't authenticate:")
        compare(TutorialStrings.chargeTutorial_pane_field3, TutorialStrings.chargeTutorial_pane_field1)
        compare(findChild(page, "secondPatternText").text, findChild(page, "firstPatternText").text)
    }

    function test_nfcLearnHow() {
        const page = createTemporaryObject(nfcPage, testCase)
        const emitted = record(page, ["close", "authTutorial", "goToSupport"])
        const text = findChild(page, "learnHowText")
        waitForRendering(text)
        let linkX = -1
        for (let x = text.width - 1; x > 0 && linkX < 0; x -= 4)
            if (text.linkAt(x, text.height - 5) === "tutorial")
                linkX = x
        verify(linkX > 0, "a link on the last line")
        mouseClick(text, linkX, text.height - 5)
        mouseClick(text, linkX, text.height - 5)
        compare(emitted, ["authTutorial", "authTutorial"])
    }

    // Each warning grid decides by its own width: stacked below 200 (first)
    // and 280 (second), in one row from there.
    function test_chargingGrids_data() {
        return [
            { tag: "first at 199", grid: "firstPattern", text: "firstPatternText", width: 199, columns: 1 },
            { tag: "first at 200", grid: "firstPattern", text: "firstPatternText", width: 200, columns: 3 },
            { tag: "second at 279", grid: "secondPattern", text: "secondPatternText", width: 279, columns: 1 },
            { tag: "second at 280", grid: "secondPattern", text: "secondPatternText", width: 280, columns: 5 },
        ]
    }

    function test_chargingGrids(data) {
        // The pane's inner width is the page's less 20 + 20 of margin and
        // 16 + 16 of padding.
        const page = createTemporaryObject(chargePage, testCase)
        page.width = data.width + 72
        const grid = findChild(page, data.grid)
        waitForRendering(page)
        tryCompare(grid, "width", data.width)
        compare(grid.columns, data.columns)
        const first = grid.children[0]
        const text = findChild(grid, data.text)
        waitForItemPolished(grid)
        if (data.columns === 1) {
            compare(text.x, 0)
            verify(text.y >= first.y + first.height, "text under the pictures")
        } else {
            verify(text.x > first.x + first.width, "text beside the pictures")
            verify(text.y < first.y + first.height, "in the pictures' row")
        }
    }

    // --- Battery-level how-to ---

    function test_batteryLevelLights() {
        const page = createTemporaryObject(batteryLevelPage, testCase)
        const emitted = record(page, ["close"])
        const rows = findChild(page, "lightRows")
        compare(rows.count, 3)
        const expected = [["Green", "solid green</font> - battery is charged"],
                          ["Yellow", "solid yellow</font> - battery is medium"],
                          ["Red", "solid red</font> - battery is low"]]
        for (let i = 0; i < 3; ++i) {
            const row = rows.itemAt(i)
            const picture = findChild(row, "lightPicture").item
            verify(String(picture.source).endsWith("/colors/Color=" + expected[i][0] + ".png"), picture.source)
            verify(findChild(row, "lightText").text.endsWith(expected[i][1]), findChild(row, "lightText").text)
        }
        mouseClick(findChild(findChild(page, "batteryLevelToolbar"), "rightButtonLoader").item)
        reveal(page, findChild(page, "gotItButton"))
        mouseClick(findChild(page, "gotItButton"))
        compare(emitted, ["close", "close"])
        compare(typeof page.goBack, "undefined")
    }

    // A narrow page shrinks the knock picture and keeps it square.
    function test_batteryLevelNarrow() {
        const page = createTemporaryObject(batteryLevelPage, testCase)
        page.width = 180
        const picture = findChild(page, "knockPicture")
        waitForRendering(page)
        compare(picture.width, 140)
        compare(picture.height, 140)
    }
}
