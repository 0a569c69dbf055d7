import QtQuick
import QtTest
import VaxonApp

// The authentication page of a set-up device: its two steps, the step bar,
// the pictures per device type and the help sheet of each step.
TestCase {
    id: testCase
    name: "RingAuthPage"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Component { id: pageComponent; RingAuthPage { width: 393; height: 852 } }
    Component { id: spyComponent; SignalSpy {} }

    function make(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {})
        waitForRendering(page)
        return page
    }

    function spy(page, name) { return createTemporaryObject(spyComponent, testCase, { target: page, signalName: name }) }
    function picture(page, name) { return String(findChild(page, name).source).replace(/^.*VaxonApp\//, "") }

    // Each action from each step: the step after it and the signals sent.
    function test_steps_data() {
        return [
            { tag: "next on step 1", from: 1, act: "next", to: 2, next: 0, back: 0 },
            { tag: "next on step 2", from: 2, act: "next", to: 2, next: 1, back: 0 },
            { tag: "next twice on step 2", from: 2, act: "next", times: 2, to: 2, next: 2, back: 0 },
            { tag: "back button on step 2", from: 2, act: "backButton", to: 1, next: 0, back: 0 },
            { tag: "back on step 1", from: 1, act: "back", to: 1, next: 0, back: 1 },
            { tag: "back button on step 1", from: 1, act: "backButton", to: 1, next: 0, back: 1 },
        ]
    }

    function test_steps(data) {
        const page = make()
        compare(page.currentProgress, 1)
        if (data.from === 2)
            mouseClick(findChild(page, "nextButton"))
        compare(page.currentProgress, data.from)
        const next = spy(page, "nextClicked"), back = spy(page, "backClicked")
        for (let i = 0; i < (data.times || 1); ++i) {
            if (data.act === "next")
                mouseClick(findChild(page, "nextButton"))
            else if (data.act === "back")
                page.goBack()
            else
                mouseClick(findChild(page, "leftButtonLoader").item)
        }
        compare([page.currentProgress, next.count, back.count], [data.to, data.next, data.back])
        compare(findChild(page, "steps").currentIndex, data.to)
        compare(findChild(page, "step1").visible, data.to === 1)
        compare(findChild(page, "step2").visible, data.to === 2)
    }

    function test_titlesAndBar() {
        const page = make()
        compare(page.progressLimit, 2)
        compare([page.indexToTitle(1), page.indexToTitle(2), page.indexToTitle(0), page.indexToTitle(3)],
                ["Authenticate to your device", "Put your device into Bluetooth mode", "", ""])
        const bar = findChild(page, "toolBarProgressBar")
        compare([bar.from, bar.to, bar.divisionSteps], [0, 2, 2])
        tryCompare(bar, "position", 0.5)
        page.goNext()
        tryCompare(bar, "position", 1)
        page.goBack()
        tryCompare(bar, "position", 0.5)
    }

    function test_pictures_data() {
        return [
            { tag: "ring", type: 3, first: "resources/app/XJ3_Interactions.png",
              second: "resources/app/XJ3_Interactions_on_hand.png" },
            { tag: "stick", type: 4, first: "resources/app/QLN_Interactions.png",
              second: "resources/app/QLN_Interactions.png" },
        ]
    }

    function test_pictures(data) {
        const page = make({ deviceType: data.type })
        compare(picture(page, "step1Picture"), data.first)
        compare(picture(page, "step2Picture"), data.second)
        for (const name of ["step1Picture", "step2Picture"]) {
            const image = findChild(page, name)
            verify(image.width <= 180 && image.height <= 180, name + " " + image.width + "x" + image.height)
        }
        // The third row of step 1 reads: green light, times, two.
        const row = findChild(page, "greenTimesTwo")
        verify(String(findChild(row, "timesSign").source).endsWith("resources/app/x-frame.png"))
        verify(String(findChild(row, "countTwo").source).endsWith("resources/app/Action-times-2.png"))
        verify(String(findChild(page, "tapOnce").source).endsWith("resources/app/TapOnceIcon.png"))
        verify(String(findChild(page, "tapTwice").source).endsWith("resources/app/TapTwiceIcon.png"))
    }

    function test_rowTextsMarkTheirWords() {
        const page = make()
        const white = String(page.highlight)
        compare(findChild(findChild(page, "step1Row1"), "stepText").text,
                "<font color=\"" + white + "\">Tap the fingerprint sensor twice</font> to wake the device for authentication.")
        compare(findChild(findChild(page, "step2Row2"), "stepText").text,
                "When the LEDs are <font color=\"" + white + "\">pulsing Blue,</font> select the <font color=\"" + white + "\">Next</font> button.")
        compare(findChild(findChild(page, "step1Row3"), "stepText").textFormat, Text.RichText)
    }

    function test_helpSheets_data() {
        return [
            { tag: "step 1", step: 1, sheet: "authHelpSheet1", title: "If you experience difficulty:",
              body: "<li>Vary the speed of your double tap<li>",
              footer: "If your fingerprint scan is not a match, meaning that you see two red blinks, tap the fingerprint sensor twice and attempt again." },
            { tag: "step 2", step: 2, sheet: "authHelpSheet2", title: "Put your device into BLE mode to continue setup.",
              body: "<p>After successfully authenticating, your device will enter NFC or BLE mode, depending on what was used last.</p>",
              footer: "Ensure you are in BLE mode before hitting continue." },
        ]
    }

    function test_helpSheets(data) {
        dialogManager.dialogOwner = testCase
        const page = make({ currentProgress: data.step })
        mouseClick(findChild(page, "troubleButton"))
        let sheet = null
        tryVerify(() => (sheet = findChild(testCase, data.sheet)) && sheet.opened, 3000, "help sheet opens")
        compare(findChild(testCase, data.step === 1 ? "authHelpSheet2" : "authHelpSheet1"), null)
        verify(sheet.modal)
        compare(sheet.titleText, data.title)
        verify(sheet.bodyText.indexOf(data.body) >= 0, sheet.bodyText)
        compare(sheet.footerText, data.footer)
        mouseClick(findChild(sheet, "firstButton"))
        tryVerify(() => !findChild(testCase, data.sheet), 3000, "sheet closed and gone")
        compare(page.currentProgress, data.step)
        dialogManager.dialogOwner = null
    }

    function test_helpSheetClosesWithThePage() {
        dialogManager.dialogOwner = testCase
        const page = createTemporaryObject(pageComponent, testCase)
        page.openHelp()
        let sheet = null
        tryVerify(() => (sheet = findChild(testCase, "authHelpSheet1")) && sheet.opened, 3000, "help sheet opens")
        page.destroy()
        tryVerify(() => !findChild(testCase, "authHelpSheet1"), 3000, "sheet closed with the page")
        dialogManager.dialogOwner = null
    }

    function test_helpOutsideTheStepsOpensNothing() {
        dialogManager.dialogOwner = testCase
        const page = make({ currentProgress: 0 })
        page.openHelp()
        wait(50)
        compare(findChild(testCase, "authHelpSheet1"), null)
        compare(findChild(testCase, "authHelpSheet2"), null)
        dialogManager.dialogOwner = null
    }
}
