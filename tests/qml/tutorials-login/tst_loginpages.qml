import QtQuick
import QtTest
import VaxonTutorials
import "../tutorials-service"

// The login tutorial's step pages on their own: the number in the title and
// the step bar follow currentStep together; the help sheets show their title
// and texts (lists as lists) with "Got it" alone, which emits nothing; the
// two picture rows shrink in a narrow window and keep their natural size in
// a wide one. Pictures of every page and sheet.
ServiceTestCase {
    id: testCase
    name: "LoginTutorialPages"

    Component { id: ringAuthPage; RingAuthTutorialPage {} }
    Component { id: ringConnectPage; RingConnectTutorialPage {} }
    Component { id: prepareForLoginPage; PrepareForLogin {} }
    Component { id: enableNfcPage; EnableNfcPage {} }
    Component { id: confirmIdentityPage; ConfirmIdentityPage {} }
    Component { id: goodJobPage; LoginGoodJob {} }
    Component { id: flowComponent; LoginTutorial {} }

    readonly property var stepPages: [
        { name: "RingAuthTutorialPage", component: ringAuthPage, title: "%1. Authenticate to your device" },
        { name: "RingConnectTutorialPage", component: ringConnectPage, title: "%1. Connect to your device" },
        { name: "PrepareForLogin", component: prepareForLoginPage, title: "%1. Prepare for login" },
        { name: "EnableNfcPage", component: enableNfcPage, title: "%1. Enable NFC on your device" },
        { name: "ConfirmIdentityPage", component: confirmIdentityPage, title: "%1. Confirm your identity" },
    ]

    function cleanupTestCase() { releasePictures() }

    function makePage(component, properties) {
        const page = createTemporaryObject(component, testCase,
                                           Object.assign({ width: testCase.width, height: testCase.height },
                                                         properties || {}))
        verify(page)
        waitForItemPolished(page)
        return page
    }

    function test_stepNumberAndBar_data() {
        return testCase.stepPages.map(step => ({ tag: step.name, step: step }))
    }

    function test_stepNumberAndBar(data) {
        const page = makePage(data.step.component)
        compare(shownTitle(page), data.step.title.replace("%1", "1"))
        compare(filledSegments(page), { segments: 7, filled: 1 })
        page.currentStep = 4
        compare(shownTitle(page), data.step.title.replace("%1", "4"))
        compare(filledSegments(page), { segments: 7, filled: 4 })
        page.divisionSteps = 5
        compare(filledSegments(page), { segments: 5, filled: 4 })
    }

    // In a window too low for the body, the body scrolls between the fixed
    // header and footer.
    function test_shortWindowScrolls_data() {
        return testCase.stepPages.map(step => ({ tag: step.name, component: step.component }))
                   .concat([{ tag: "LoginGoodJob", component: goodJobPage }])
    }

    function test_shortWindowScrolls(data) {
        const page = makePage(data.component, { height: 420 })
        const flickable = findChild(page, "flickable")
        tryVerify(() => flickable.contentHeight > flickable.height, 2000,
                  "content " + flickable.contentHeight + " in " + flickable.height)
        compare(flickable.x, 20)
        compare(flickable.width, testCase.width - 40)
        const headerY = page.header.y, footerY = page.footer.y
        flickable.contentY = flickable.contentHeight - flickable.height
        waitForItemPolished(page)
        compare(page.header.y, headerY)
        compare(page.footer.y, footerY)
        verify(flickable.atYEnd)
    }

    // The NFC page takes a title of its own from its creator.
    function test_nfcPageTakesItsCreatorsTitle() {
        const page = makePage(enableNfcPage, { currentStep: 6, pageTitle: "Own title" })
        compare(shownTitle(page), "Own title")
        compare(filledSegments(page), { segments: 7, filled: 6 })
    }

    // The page's only state is the picture shown: the swipe goes to the
    // second picture and stops there, and the dots follow.
    function test_nfcPictures() {
        const page = makePage(enableNfcPage)
        const swipe = findChild(page, "pictureSwipe")
        const dots = findChild(page, "pictureIndicator")
        compare(swipe.count, 2)
        compare(swipe.currentIndex, 0)
        compare(dots.count, 2)
        for (const expected of [1, 1]) {
            swipe.incrementCurrentIndex()
            tryCompare(swipe, "currentIndex", expected)
            compare(dots.currentIndex, expected)
        }
        swipe.decrementCurrentIndex()
        tryCompare(swipe, "currentIndex", 0)
        compare(dots.currentIndex, 0)
        compare(dots.interactive, false)
        compare(findChild(page, "number1").width, 29)
    }

    // The third number stands on the fourth grid row but reads 3; the white
    // light stands under the second instruction, the green light and the
    // twice icon side by side under the third.
    function test_authCounters() {
        const page = makePage(ringAuthPage)
        const counters = [1, 2, 3].map(i => findChild(page, "counter" + i))
        compare(counters.map(c => c.text), ["1", "2", "3"])
        const white = findChild(page, "whiteLight")
        verify(white.y > findChild(page, "step2").y)
        verify(counters[2].y > white.y)
        compare(counters[2].y, findChild(page, "step3").y)
        const green = findChild(page, "greenLight"), twice = findChild(page, "twiceIcon")
        verify(findChild(page, "greenTwiceRow").y > counters[2].y)
        compare(twice.x, green.x + green.width + 8)
    }

    // Each help sheet: its title, its texts (wrapped lists drawn as lists by
    // the rich-text engine, one line at least per list item), "Got it" alone,
    // and "Got it" closes it without a signal of the page.
    readonly property var sheets: [
        { tag: "log-in", page: "flow", title: "Adding a new authentication method",
          texts: [{ key: "loginTutorial_helpPopupNotSureWhereToFindIt_help_field1", lines: 1 },
                  { key: "loginTutorial_helpPopupNotSureWhereToFindIt_help_field2", lines: 1 }] },
        { tag: "authenticate", page: "RingAuthTutorialPage", title: "If you can't authenticate:",
          texts: [{ key: "ringAuthTutorialPage_help1", lines: 6, rich: true }] },
        { tag: "connect", page: "RingConnectTutorialPage", title: "If you can't authenticate:",
          texts: [{ key: "ringConnectTutorialPage_help1", lines: 3, rich: true }] },
        { tag: "NFC", page: "EnableNfcPage", title: "If the device doesn’t respond:",
          texts: [{ key: "enableNfcPage_help1", lines: 7, rich: true }] },
        { tag: "confirm identity", page: "ConfirmIdentityPage", title: "If the app cannot confirm your identity:",
          texts: [{ key: "confirmIdentityPage_help1", lines: 3, rich: true },
                  { key: "confirmIdentityPage_help2", lines: 4, rich: true },
                  { key: "confirmIdentityPage_help3", lines: 1 }] },
    ]

    function test_helpSheets_data() {
        return testCase.sheets.map(sheet => Object.assign({}, sheet))
    }

    // Opens the sheet of a page (the log-in page's through the flow) and
    // returns the page, the sheet and the objects whose signals must stay
    // silent.
    function openSheet(data) {
        if (data.page === "flow") {
            const flow = makePage(flowComponent)
            for (let i = 0; i < 6; ++i) {
                tryCompare(flow.stackView, "busy", false, 5000)
                mouseClick(findChild(flow.stackView.currentItem, "nextButton"))
            }
            tryCompare(flow.stackView, "busy", false, 5000)
            const page = flow.stackView.currentItem
            compare(page.objectName, "logInPage")
            return { page: page, sheet: findChild(flow, "helpPopupNotSureWhereToFindIt"),
                     spies: Object.assign(spyOn(flow, ["finished", "goToSupport"]),
                                          prefixed(spyOn(page, ["back", "close", "next", "goToSupport"]))) }
        }
        const step = testCase.stepPages.find(s => s.name === data.page)
        const page = makePage(step.component)
        return { page: page, sheet: findChild(page, "helpPopup"),
                 spies: spyOn(page, ["back", "close", "next", "goToSupport"]) }
    }

    function prefixed(spies) {
        const renamed = {}
        for (const name in spies)
            renamed["page " + name] = spies[name]
        return renamed
    }

    function test_helpSheets(data) {
        const shown = openSheet(data)
        const sheet = shown.sheet
        compare(sheet.opened, false)
        mouseClick(findChild(shown.page, "helpButton"))
        tryCompare(sheet, "opened", true, 1000)
        compare(sheetPart(sheet, "helpTitle").text, data.title)
        compare(sheetPart(sheet, "helpTitle").textFormat, Text.PlainText)
        for (let i = 0; i < data.texts.length; ++i) {
            const paragraph = sheetPart(sheet, "helpParagraph" + i)
            const expected = data.texts[i]
            compare(paragraph.text, TutorialStrings[expected.key], expected.key)
            compare(paragraph.textFormat, expected.rich ? Text.RichText : Text.PlainText, expected.key)
            // Rich text reports one line: count lines by height instead.
            const lines = Math.floor(paragraph.contentHeight / paragraph.font.pixelSize)
            verify(lines >= expected.lines,
                   expected.key + ": " + paragraph.contentHeight + " px high, " + expected.lines + " lines expected")
        }
        compare(sheetPart(sheet, "helpParagraph" + data.texts.length), null)
        compare(sheetPart(sheet, "firstButton").text, "Got it")
        compare(sheetPart(sheet, "secondButton").visible, false)
        savePicture("logintutorial-help-" + data.tag.replace(/ /g, "-"))
        mouseClick(sheetPart(sheet, "firstButton"))
        tryCompare(sheet, "visible", false, 1000)
        wait(50)
        compareCounts(shown.spies, {})
        // The page works again: its Next still goes on.
        mouseClick(findChild(shown.page, "nextButton"))
        compare(shown.spies.next ? shown.spies.next.count : shown.spies["page next"].count, 1)
    }

    // A back press pops the log-in page under its open sheet: the sheet goes
    // with the page.
    function test_helpSheetClosesWithItsPage() {
        const shown = openSheet({ page: "flow" })
        mouseClick(findChild(shown.page, "helpButton"))
        tryCompare(shown.sheet, "opened", true, 1000)
        const flow = findChild(testCase, "loginTutorial")
        flow.goBack()
        tryCompare(flow.stackView, "busy", false, 5000)
        compare(flow.stackView.currentItem.objectName, "enterUserNamePage")
        tryCompare(shown.sheet, "visible", false, 1000)
    }

    // The picture rows in a window narrower and wider than their natural
    // width (two pictures, "or" and the two gaps).
    function test_pictureRows_data() {
        return [
            { tag: "confirm identity, narrow", component: confirmIdentityPage, width: 280, narrow: true,
              gap: { min: 8, max: 8 }, centred: false },
            { tag: "confirm identity, wide", component: confirmIdentityPage, width: 700, narrow: false,
              gap: { min: 8, max: 8 }, centred: false },
            { tag: "prepare for login, narrow", component: prepareForLoginPage, width: 280, narrow: true,
              gap: { min: 8, max: 23 }, centred: true },
            { tag: "prepare for login, wide", component: prepareForLoginPage, width: 700, narrow: false,
              gap: { min: 23, max: 23 }, centred: true },
        ]
    }

    function test_pictureRows(data) {
        // A page wider than the phone-sized window gets a window as wide, so
        // that its picture shows it whole.
        const windowWidth = testCase.width
        testCase.width = Math.max(windowWidth, data.width)
        try {
            checkPictureRow(data)
        } finally {
            testCase.width = windowWidth
        }
    }

    function checkPictureRow(data) {
        const page = makePage(data.component, { width: data.width })
        const row = findChild(page, "pictureRow")
        const pictures = [findChild(row, "leftPicture"), findChild(row, "rightPicture")]
        for (const picture of pictures)
            tryCompare(picture, "status", Image.Ready, 2000)
        // The body's layout gives the row its room on the next polish.
        tryVerify(() => row.availableWidth > 0, 2000)
        waitForItemPolished(findChild(page, "mainColumnWrap"))
        const word = findChild(row, "word")
        const gaps = [findChild(row, "leftGap"), findChild(row, "rightGap")]
        const natural = pictures.reduce((sum, p) => sum + p.sourceSize.width, 0) + word.implicitWidth
                        + 2 * data.gap.max + 4 * row.spacing
        fuzzyCompare(row.implicitWidth, natural, 1)
        const room = row.availableWidth
        compare(data.narrow, room < natural, "window " + data.width + ": room " + room + ", natural " + natural)

        fuzzyCompare(word.width, word.implicitWidth, 1)
        for (const gap of gaps)
            verify(gap.width >= data.gap.min - 0.5 && gap.width <= data.gap.max + 0.5, "gap " + gap.width)
        for (const picture of pictures) {
            // The picture's own aspect ratio, whatever its size.
            fuzzyCompare(picture.width * picture.sourceSize.height / picture.sourceSize.width, picture.height, 0.5)
            if (data.narrow)
                verify(picture.width < picture.sourceSize.width - 1, "shrunk: " + picture.width)
            else
                compare(picture.width, picture.sourceSize.width)
        }
        if (data.narrow) {
            fuzzyCompare(row.width, room, 0.5)
            if (!data.centred)
                compare(gaps.map(g => g.width), [8, 8])
        } else {
            fuzzyCompare(row.width, natural, 1)
            // Centred in its frame, or at the left of the body.
            const expectedX = data.centred ? (row.parent.width - row.width) / 2 : 0
            fuzzyCompare(row.x, expectedX, 0.5)
        }
        savePicture("logintutorial-row-" + data.tag.replace(/[ ,]+/g, "-"))
    }

    // The pages' own words in French, each in its page's context.
    function test_frenchWords() {
        verify(tutorialsProbe.setLanguage("fr_CA"))
        try {
            const flow = makePage(flowComponent)
            const texts = []
            for (let i = 0; i < 10; ++i) {
                tryCompare(flow.stackView, "busy", false, 5000)
                const page = flow.stackView.currentItem
                const help = findChild(page, "helpButton")
                const word = findChild(page, "word")
                texts.push([page.objectName, (findChild(page, "nextButton") || findChild(page, "closeButton")).text,
                            help && help.visible ? help.text : "", word ? word.text : ""])
                if (i < 9)
                    mouseClick(findChild(page, "nextButton"))
            }
            compare(shownTitle(flow.stackView.currentItem), "Bravo!")
            const help = "Ça ne fonctionne pas?"
            compare(texts, [
                ["loginIntro", "Suivant", "", ""], ["authTutorial", "Suivant", help, ""],
                ["connectDireZodi", "Suivant", help, ""], ["prepareForLogin", "Suivant", "", "ou"],
                ["gotoLoginPage", "Suivant", "", ""], ["enterUserNamePage", "Suivant", "", ""],
                ["logInPage", "Suivant", TutorialStrings.loginTutorial_logInPage_helpText, ""],
                ["enableNfc", "Suivant", help, ""], ["confirmIdentity", "Suivant", help, "ou"],
                ["goodJob", "Fermer", "", ""],
            ])
        } finally {
            tutorialsProbe.setLanguage("")
        }
    }

    // A picture of every page of the flow, walked with Next.
    function test_pagePictures() {
        const flow = makePage(flowComponent)
        for (let i = 0; i < 10; ++i) {
            tryCompare(flow.stackView, "busy", false, 5000)
            const page = flow.stackView.currentItem
            waitForItemPolished(page)
            savePicture("logintutorial-" + (i + 1) + "-" + page.objectName)
            if (i < 9)
                mouseClick(findChild(page, "nextButton"))
        }
        compare(flow.stackView.currentItem.objectName, "goodJob")
    }
}
