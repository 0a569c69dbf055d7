import QtQuick
import QtTest
import VaxonTutorials

// The frame shared by the ten numbered steps of the security-key tutorial:
// the number in the title and the filled segments follow currentStep and
// divisionSteps; the second footer button and the help sheet are the ones
// of each step; "Got it" closes the sheet and nothing else happens.
ServiceTestCase {
    id: testCase
    name: "ServiceTutorialFrame"

    Component { id: selectDevicePage; SelectDevicePage {} }
    Component { id: checkServicePage; CheckServicePage {} }
    Component { id: addYourDireZodi; AddYourDireZodi {} }
    Component { id: addAuthMobilePage; AddAuthMobilePage {} }
    Component { id: confirmAuthPage; ConfirmAuthPage {} }
    Component { id: pluginNfcReader; PluginNfcReader {} }
    Component { id: downloadDesktopApp; DownloadDesktopApp {} }
    Component { id: addNewAuthMethod; AddNewAuthMethod {} }
    Component { id: addRingDesktop; AddRingDesktop {} }
    Component { id: confirmAuthMethodDesktop; ConfirmAuthMethodDesktop {} }

    // Each step: its title with "%1", its second button, and its help sheet
    // (title, number of paragraphs, the paragraphs drawn as full rich text).
    readonly property var steps: [
        { name: "SelectDevicePage", component: selectDevicePage, title: "%1. Select a device",
          second: "Not sure what to choose?", help: "Guidelines for different devices", paragraphs: 2, rich: [] },
        { name: "CheckServicePage", component: checkServicePage, title: "%1. Check supported services",
          second: "See full list of FIDO supported services", help: "", paragraphs: 0, rich: [] },
        { name: "AddYourDireZodi", component: addYourDireZodi, title: "%1. Add your device",
          second: "", help: "", paragraphs: 0, rich: [] },
        { name: "AddAuthMobilePage", component: addAuthMobilePage, title: "%1. Add new authentication method",
          second: "Not sure where to find it", help: "Adding a new authentication method", paragraphs: 2, rich: [] },
        { name: "ConfirmAuthPage", component: confirmAuthPage, title: "%1. Confirm new authentication method",
          second: "Not working?", help: "If confirmation fails:", paragraphs: 1, rich: [0] },
        { name: "PluginNfcReader", component: pluginNfcReader, title: "%1. Plug in NFC reader",
          second: "Learn more", help: "Making sure your computer has NFC built-in", paragraphs: 3, rich: [] },
        { name: "DownloadDesktopApp", component: downloadDesktopApp, title: "%1. Download desktop app",
          second: "", help: "", paragraphs: 0, rich: [] },
        { name: "AddNewAuthMethod", component: addNewAuthMethod, title: "%1. Add new authentication method",
          second: "Not sure where to find it", help: "Adding a new authentication method", paragraphs: 2, rich: [] },
        { name: "AddRingDesktop", component: addRingDesktop, title: "%1. Add your device",
          second: "", help: "", paragraphs: 0, rich: [] },
        { name: "ConfirmAuthMethodDesktop", component: confirmAuthMethodDesktop,
          title: "%1. Confirm a new authentication method",
          second: "Not working?", help: "If confirmation fails:", paragraphs: 3, rich: [1] },
    ]

    function cleanupTestCase() { releasePictures() }

    function makePage(step, properties) {
        const page = createTemporaryObject(step.component, testCase,
                                           Object.assign({ width: testCase.width, height: testCase.height },
                                                         properties || {}))
        verify(page, step.name)
        waitForRendering(page)
        return page
    }

    // (currentStep, divisionSteps) → number in the title, segments, filled.
    function test_stepNumbers_data() {
        const cases = [
            { step: undefined, steps: undefined, number: "1", segments: 7, filled: 1 },
            { step: 0, steps: 7, number: "0", segments: 7, filled: 0 },
            { step: 7, steps: 7, number: "7", segments: 7, filled: 7 },
            { step: 9, steps: 7, number: "9", segments: 7, filled: 7 },
        ]
        const rows = []
        for (const step of testCase.steps) {
            for (const c of cases) {
                rows.push(Object.assign({ tag: step.name + " " + (c.step === undefined ? "defaults" : c.step + "/" + c.steps),
                                          page: step }, c))
            }
        }
        return rows
    }

    function test_stepNumbers(data) {
        const properties = {}
        if (data.step !== undefined) {
            properties.currentStep = data.step
            properties.divisionSteps = data.steps
        }
        const page = makePage(data.page, properties)
        const expected = data.page.title.replace("%1", data.number)
        compare(titleOf(page), expected)
        compare(shownTitle(page), expected)
        compare(filledSegments(page), { segments: data.segments, filled: data.filled })
    }

    function test_changesWhileShown_data() {
        return testCase.steps.map(step => ({ tag: step.name, page: step }))
    }

    function test_changesWhileShown(data) {
        const page = makePage(data.page)
        page.currentStep = 3
        compare(shownTitle(page), data.page.title.replace("%1", "3"))
        compare(filledSegments(page), { segments: 7, filled: 3 })
        page.divisionSteps = 4
        compare(filledSegments(page), { segments: 4, filled: 3 })
        page.currentStep = 5
        compare(shownTitle(page), data.page.title.replace("%1", "5"))
        compare(filledSegments(page), { segments: 4, filled: 4 })
    }

    // Back, close and "Next" each raise their own signal only; the page
    // stays where it is.
    function test_headerAndNext_data() {
        const rows = []
        for (const step of testCase.steps) {
            if (step.name === "SelectDevicePage")
                continue // "Next" waits for a choice there (its own test)
            for (const signal of ["back", "close", "next"])
                rows.push({ tag: step.name + " " + signal, page: step, signal: signal })
        }
        return rows
    }

    function test_headerAndNext(data) {
        const page = makePage(data.page)
        const spies = spyOn(page, ["back", "close", "next"])
        const buttons = { back: backButton(page), close: closeButton(page), next: findChild(page, "nextButton") }
        compare(buttons.next.text, "Next")
        mouseClick(buttons[data.signal])
        mouseClick(buttons[data.signal])
        const expected = {}
        expected[data.signal] = 2
        compareCounts(spies, expected)
        compare(page.parent, testCase)
    }

    function test_secondButtonAndHelp_data() {
        return testCase.steps.map(step => ({ tag: step.name, page: step }))
    }

    function test_secondButtonAndHelp(data) {
        const page = makePage(data.page)
        const second = findChild(page, "secondButton")
        const sheet = findChild(page, "helpPopup")
        compare(second.visible, data.page.second !== "")
        if (data.page.second !== "")
            compare(second.text, data.page.second)
        // goToSupport exists exactly on the steps with a help sheet.
        compare(typeof page.goToSupport === "function", data.page.help !== "")
        if (data.page.help === "") {
            compare(sheet, null)
            return
        }

        const signals = ["back", "close", "next", "goToSupport"]
        const spies = spyOn(page, signals)
        compare(sheet.visible, false)
        mouseClick(second)
        tryCompare(sheet, "opened", true, 1000)
        compare(sheet.width, testCase.width)
        compare(sheetPart(sheet, "helpTitle").text, data.page.help)
        const paragraphs = sheetPart(sheet, "helpParagraphs")
        let shown = 0
        for (let i = 0; i < paragraphs.children.length; ++i)
            shown += paragraphs.children[i].objectName.startsWith("helpParagraph") ? 1 : 0
        compare(shown, data.page.paragraphs)
        for (let i = 0; i < data.page.paragraphs; ++i) {
            const paragraph = sheetPart(sheet, "helpParagraph" + i)
            verify(paragraph.text.length > 0)
            // A wrapped text (its HTML head and list) needs the rich-text engine.
            compare(paragraph.textFormat, data.page.rich.indexOf(i) >= 0 ? Text.RichText : Text.PlainText,
                    "paragraph " + i)
            if (paragraph.textFormat === Text.RichText)
                verify(paragraph.text.startsWith("<html>"))
        }
        compare(sheetPart(sheet, "firstButton").text, "Got it")
        compare(sheetPart(sheet, "secondButton").visible, false)

        // The sheet is modal: the page's buttons under it do not react.
        mouseClick(findChild(page, "nextButton"))
        mouseClick(backButton(page))
        compareCounts(spies, {}, "while the sheet is open")

        mouseClick(sheetPart(sheet, "firstButton"))
        tryCompare(sheet, "visible", false, 1000)
        wait(50)
        compareCounts(spies, {}, "after Got it")

        // The page works again.
        mouseClick(closeButton(page))
        compareCounts(spies, { close: 1 })
    }

    // The body column starts with an empty item, so the first element
    // stands 48 below the top of the body; a tall body scrolls between
    // the fixed header and footer.
    function test_bodyScrolls_data() {
        return testCase.steps.map(step => ({ tag: step.name, page: step }))
    }

    function test_bodyScrolls(data) {
        const page = makePage(data.page, { height: 420 })
        const flickable = findChild(page, "flickable")
        const column = findChild(page, "mainColumnWrap")
        compare(column.children[1].y, 48)
        compare(flickable.x, 20)
        compare(flickable.width, testCase.width - 40)
        verify(flickable.contentHeight > flickable.height,
               "content " + flickable.contentHeight + " in " + flickable.height)
        const headerY = page.header.y, footerY = page.footer.y
        flickable.contentY = flickable.contentHeight - flickable.height
        waitForItemPolished(page)
        compare(page.header.y, headerY)
        compare(page.footer.y, footerY)
    }

    // Pictures of every step and of every help sheet.
    function test_pictures_data() {
        return testCase.steps.map(step => ({ tag: step.name, page: step }))
    }

    function test_pictures(data) {
        const page = makePage(data.page, { currentStep: 2 })
        // Pictures of the step load before the shot.
        const images = []
        const collect = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.status !== undefined && child.source !== undefined && String(child.source) !== "")
                    images.push(child)
                collect(child)
            }
        }
        collect(page)
        for (const image of images)
            tryCompare(image, "status", Image.Ready, 2000, String(image.source))
        // (The grab draws the window as it is: no waiting for a frame.)
        savePicture("servicetutorial-" + data.page.name)
        const sheet = findChild(page, "helpPopup")
        if (sheet) {
            mouseClick(findChild(page, "secondButton"))
            tryCompare(sheet, "opened", true, 1000)
            savePicture("servicetutorial-" + data.page.name + "-help")
            mouseClick(sheetPart(sheet, "firstButton"))
            tryCompare(sheet, "visible", false, 1000)
        }
        page.destroy()
        releasePictures()
    }
}
