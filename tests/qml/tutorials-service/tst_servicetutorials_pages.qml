import QtQuick
import QtTest
import VaxonTutorials

// What single steps of the security-key tutorial add to the frame: the
// device choice with its warning, the picture carousels, the link to the
// list of supported services, and the success page.
ServiceTestCase {
    id: testCase
    name: "ServiceTutorialPages"

    Component { id: selectDevicePage; SelectDevicePage { width: testCase.width; height: testCase.height } }
    Component { id: checkServicePage; CheckServicePage { width: testCase.width; height: testCase.height } }
    Component { id: addYourDireZodi; AddYourDireZodi { width: testCase.width; height: testCase.height } }
    Component { id: addRingDesktop; AddRingDesktop { width: testCase.width; height: testCase.height } }
    Component { id: confirmAuthMethodDesktop; ConfirmAuthMethodDesktop { width: testCase.width; height: testCase.height } }
    Component { id: pluginNfcReader; PluginNfcReader { width: testCase.width; height: testCase.height } }
    Component { id: confirmAuthPage; ConfirmAuthPage { width: testCase.width; height: testCase.height } }
    Component { id: successPage; SuccessPage { width: testCase.width; height: testCase.height } }

    function cleanup() { openedAddresses.clear() }

    function cleanupTestCase() { releasePictures() }

    function warningOf(page) { return findChild(page, "selectWarningFrame") }
    function choice(page, path) { return findChild(page, path + "Choice") }

    // "Next" with nothing chosen shows the warning and goes nowhere; three
    // presses within a second still hide it 3 s after the first: its timer
    // starts with the first press and the later ones leave it running.
    function test_nextWithoutChoiceWarns() {
        const page = createTemporaryObject(selectDevicePage, testCase)
        waitForRendering(page)
        const spies = spyOn(page, ["next"])
        const warning = warningOf(page), next = findChild(page, "nextButton")
        const timer = findChild(warning, "hideTimer")
        compare(warning.visible, false)
        const mobileY = choice(page, "mobile").mapToItem(page, 0, 0).y

        mouseClick(next)
        compare(warning.visible, true)
        compare(warning.text, "Select an option to continue")
        compare([timer.running, timer.interval, timer.repeat], [true, 3000, false])
        let restarts = 0
        timer.runningChanged.connect(() => ++restarts)
        mouseClick(next)
        mouseClick(next)
        compare(restarts, 0, "the later presses leave the first press's timer running")
        compare(spies.next.count, 0)
        // It stands above the choices and pushes them down.
        tryVerify(() => choice(page, "mobile").mapToItem(page, 0, 0).y >= mobileY + 56, 1000,
                  "choices pushed down below the warning")
        verify(warning.mapToItem(page, 0, 0).y < choice(page, "mobile").mapToItem(page, 0, 0).y)

        // Let the timer expire rather than wait out the three seconds.
        timer.interval = 50
        timer.restart()
        tryCompare(warning, "visible", false, 1000)
        tryVerify(() => Math.abs(choice(page, "mobile").mapToItem(page, 0, 0).y - mobileY) < 0.5, 1000,
                  "choices back in place")

        // The next press shows it again.
        timer.interval = 3000
        mouseClick(next)
        compare(warning.visible, true)
        compare(timer.running, true)
        compare(spies.next.count, 0)
    }

    // A choice hides the warning at once, marks its frame and lets "Next" go
    // on; the other frame moves the mark; the chosen one keeps it.
    function test_choiceMovesTheMark() {
        const page = createTemporaryObject(selectDevicePage, testCase)
        waitForRendering(page)
        const spies = spyOn(page, ["next"])
        const mobile = choice(page, "mobile"), desktop = choice(page, "desktop")
        compare([mobile.firstText, mobile.secondText], ["Mobile", "with the NFC enabled"])
        compare([desktop.firstText, desktop.secondText], ["Desktop", "with the NFC reader enabled"])
        compare([mobile.checked, desktop.checked], [false, false])

        mouseClick(findChild(page, "nextButton"))
        compare(warningOf(page).visible, true)
        mouseClick(mobile)
        compare(warningOf(page).visible, false, "hidden at once")
        compare(page.selectedPath, "mobile")
        compare([mobile.checked, desktop.checked], [true, false])
        mouseClick(mobile)
        compare(page.selectedPath, "mobile")
        compare([mobile.checked, desktop.checked], [true, false])
        mouseClick(desktop)
        compare(page.selectedPath, "desktop")
        compare([mobile.checked, desktop.checked], [false, true])

        mouseClick(findChild(page, "nextButton"))
        mouseClick(findChild(page, "nextButton"))
        compare(spies.next.count, 2)
        compare(page.selectedPath, "desktop")
    }

    // selectedPath written from outside: "desktop" marks its frame, another
    // value marks neither, and both let "Next" go on at once; back to ""
    // after a warning that a choice hid shows the warning again, for 3 s.
    function test_selectedPathFromOutside_data() {
        return [
            { tag: "desktop", path: "desktop", mobile: false, desktop: true },
            { tag: "other value", path: "tablet", mobile: false, desktop: false },
        ]
    }

    function test_selectedPathFromOutside(data) {
        const page = createTemporaryObject(selectDevicePage, testCase, { selectedPath: data.path })
        waitForRendering(page)
        const spies = spyOn(page, ["next"])
        compare(choice(page, "mobile").checked, data.mobile)
        compare(choice(page, "desktop").checked, data.desktop)
        mouseClick(findChild(page, "nextButton"))
        compare(spies.next.count, 1)
        compare(warningOf(page).visible, false)
    }

    function test_selectedPathClearedFromOutside() {
        const page = createTemporaryObject(selectDevicePage, testCase)
        waitForRendering(page)
        const warning = warningOf(page), timer = findChild(warning, "hideTimer")
        mouseClick(findChild(page, "nextButton"))
        mouseClick(choice(page, "mobile"))
        compare(warning.visible, false)
        compare(timer.running, false)
        page.selectedPath = ""
        compare(warning.visible, true, "shown again at once")
        compare(timer.running, true, "for a fresh 3 s")
        compare([choice(page, "mobile").checked, choice(page, "desktop").checked], [false, false])
    }

    // Swipe views: 3 and 2 pictures, starting at the first, stopping at both
    // ends; the dots follow and a tap on a dot changes nothing.
    function test_swipeViews_data() {
        return [
            { tag: "phone", component: addYourDireZodi, count: 3 },
            { tag: "desktop", component: addRingDesktop, count: 2 },
        ]
    }

    function test_swipeViews(data) {
        const page = createTemporaryObject(data.component, testCase)
        waitForRendering(page)
        const swipe = findChild(page, "pictureSwipe")
        const dots = findChild(page, "pictureIndicator")
        compare(swipe.count, data.count)
        compare(dots.count, data.count)
        compare(swipe.currentIndex, 0)
        compare(dots.currentIndex, 0)

        const swipeLeft = () => {
            mouseDrag(swipe, swipe.width * 0.8, swipe.height / 2, -swipe.width * 0.6, 0)
            tryVerify(() => !swipe.contentItem.moving, 2000)
        }
        const swipeRight = () => {
            mouseDrag(swipe, swipe.width * 0.2, swipe.height / 2, swipe.width * 0.6, 0)
            tryVerify(() => !swipe.contentItem.moving, 2000)
        }
        for (let i = 1; i < data.count; ++i) {
            swipeLeft()
            tryCompare(swipe, "currentIndex", i)
            compare(dots.currentIndex, i)
        }
        swipeLeft()
        compare(swipe.currentIndex, data.count - 1, "no wrap past the last picture")
        compare(dots.currentIndex, data.count - 1)
        for (let i = data.count - 2; i >= 0; --i) {
            swipeRight()
            tryCompare(swipe, "currentIndex", i)
        }
        swipeRight()
        compare(swipe.currentIndex, 0, "no wrap before the first picture")

        // The dots only show the position.
        const lastDot = dots.contentItem.children[dots.contentItem.children.length - 1]
        mouseClick(lastDot)
        wait(50)
        compare(swipe.currentIndex, 0)
        compare(dots.currentIndex, 0)
    }

    // The carousels' pictures at their sizes; the phone's view is as tall as
    // the picture on show. The two pictures of `images` load but appear
    // nowhere on the page.
    function test_carouselPictures() {
        const phone = createTemporaryObject(addYourDireZodi, testCase)
        waitForRendering(phone)
        const swipe = findChild(phone, "pictureSwipe")
        const shown = [[210, 272], [230, 276], [213, 273]]
        for (let i = 0; i < shown.length; ++i) {
            const picture = swipe.itemAt(i)
            tryCompare(picture, "status", Image.Ready)
            verify(Math.abs(picture.implicitWidth - shown[i][0]) <= 1 && Math.abs(picture.implicitHeight - shown[i][1]) <= 1,
                   "picture " + i + " decoded at " + picture.implicitWidth + " x " + picture.implicitHeight)
        }
        swipe.currentIndex = 1
        tryCompare(swipe, "height", swipe.itemAt(1).implicitHeight)

        compare(phone.images.length, 2)
        const imageSources = [String(phone.images[0].source), String(phone.images[1].source)]
        verify(imageSources[0].endsWith("/resources/auth_method_mobile.png"))
        verify(imageSources[1].endsWith("/resources/desktop.png"))
        for (let i = 0; i < phone.images.length; ++i) {
            const image = phone.images[i]
            tryCompare(image, "status", Image.Ready)
            compare(image.parent, null, "placed nowhere")
            compare(image.fillMode, Image.Stretch)
        }

        const desktop = createTemporaryObject(addRingDesktop, testCase)
        waitForRendering(desktop)
        const desktopSwipe = findChild(desktop, "pictureSwipe")
        tryCompare(desktopSwipe.itemAt(0), "status", Image.Ready)
        compare([desktopSwipe.itemAt(0).sourceSize.width, desktopSwipe.itemAt(0).sourceSize.height], [314, 205])
        compare([desktopSwipe.itemAt(1).sourceSize.width, desktopSwipe.itemAt(1).sourceSize.height], [317, 205])
        compare(desktopSwipe.height, 205)
    }

    // The link hands the maker's integrations page to the desktop (recorded
    // here, never opened) on every click; the page stays and raises nothing.
    function test_supportedServicesLink() {
        const page = createTemporaryObject(checkServicePage, testCase)
        waitForRendering(page)
        const spies = spyOn(page, ["back", "close", "next"])
        verify(openedAddresses.webSite.startsWith("http://127.0.0.1:"), openedAddresses.webSite)
        const link = findChild(page, "secondButton")
        mouseClick(link)
        mouseClick(link)
        const expected = openedAddresses.webSite + "/integrations"
        compare(openedAddresses.urls, [expected, expected])
        compareCounts(spies, {})
        compare(page.parent, testCase)

        // The info frame takes no clicks.
        const info = findChild(page, "fidoInfo")
        compare(info.enabled, false)
        compare(info.hoverEnabled, false)
    }

    // The success page: back arrow and centred title only; each footer
    // button raises its own signal.
    function test_successPage_data() {
        return [
            { tag: "back", button: "back", signal: "back" },
            { tag: "Close", button: "closeButton", signal: "close" },
            { tag: "Show me how to log in", button: "loginTutorialButton", signal: "loginTutorial" },
        ]
    }

    function test_successPage(data) {
        const page = createTemporaryObject(successPage, testCase)
        waitForRendering(page)
        const toolbar = findChild(page, "successToolbar")
        compare(toolbar.pageTitle, "The ring added!")
        compare(toolbar.pageTitleAlignment, Text.AlignHCenter)
        compare(findChild(toolbar, "rightButtonLoader").item, null)
        compare(findChild(page, "stepProgress"), null)
        compare(page.currentStep, undefined)
        compare(page.divisionSteps, undefined)
        compare([findChild(page, "successText0").text, findChild(page, "successText1").text,
                 findChild(page, "successText2").text],
                ["Success!", "Your ring is now set up as a new security key for the selected service.",
                 "You can now log in using your Vaxon ring."])
        compare(findChild(page, "closeButton").text, "Close")
        compare(findChild(page, "loginTutorialButton").text, "Show me how to log in")

        const picture = findChild(page, "checkPicture")
        tryCompare(picture, "status", Image.Ready)
        compare([picture.width, picture.height], [180, 180])
        compare(picture.mapToItem(findChild(page, "flickable"), 0, 0).y, 84)
        // The texts follow 48 below the picture, 16 apart, the long one on
        // two lines in a phone-wide window.
        const texts = [0, 1, 2].map(i => findChild(page, "successText" + i))
        tryVerify(() => texts[1].lineCount === 2 && texts[1].height >= texts[1].contentHeight, 1000,
                  "second text " + texts[1].lineCount + " lines, " + texts[1].height + " high for "
                  + texts[1].contentHeight)
        compare(texts[0].mapToItem(picture, 0, 0).y, 180 + 48)
        for (let i = 1; i < 3; ++i)
            compare(texts[i].y - (texts[i - 1].y + texts[i - 1].height), 16, "gap above text " + i)

        const spies = spyOn(page, ["back", "close", "loginTutorial"])
        const button = data.button === "back" ? findChild(toolbar, "leftButtonLoader").item
                                              : findChild(page, data.button)
        mouseClick(button)
        const expected = {}
        expected[data.signal] = 1
        compareCounts(spies, expected)
    }

    function test_successPageScrollsOnShortWindow() {
        const page = createTemporaryObject(successPage, testCase)
        page.height = 360
        waitForRendering(page)
        const flickable = findChild(page, "flickable")
        verify(flickable.contentHeight > flickable.height,
               "content " + flickable.contentHeight + " in " + flickable.height + " (page " + page.height + ")")
        const footerY = page.footer.y
        flickable.contentY = flickable.contentHeight - flickable.height
        compare(page.footer.y, footerY)
        savePicture("servicetutorial-SuccessPage-short")
    }

    function test_successPicture() {
        const page = createTemporaryObject(successPage, testCase)
        tryCompare(findChild(page, "checkPicture"), "status", Image.Ready)
        waitForItemPolished(findChild(page, "mainColumnWrap"))
        savePicture("servicetutorial-SuccessPage")
    }

    // The pages' own texts follow the language, in each page's own context.
    function test_french() {
        const success = createTemporaryObject(successPage, testCase)
        const confirm = createTemporaryObject(confirmAuthPage, testCase)
        verify(tutorialsProbe.setLanguage("fr_CA"))
        try {
            compare(findChild(success, "successToolbar").pageTitle, "La bague est ajoutée!")
            compare(findChild(success, "loginTutorialButton").text, "Montrez-moi comment me connecter")
            compare(findChild(confirm, "nextButton").text, "Suivant")
            compare(findChild(confirm, "secondButton").text, "Ça ne fonctionne pas?")
        } finally {
            tutorialsProbe.setLanguage("en")
        }
        compare(findChild(confirm, "secondButton").text, "Not working?")
    }

    // Scrolled to its end, the body leaves its empty space below the last
    // element.
    function test_spaceAtTheEnd_data() {
        return [
            { tag: "CheckServicePage", component: checkServicePage, last: "fidoInfo", space: 48 },
            { tag: "PluginNfcReader", component: pluginNfcReader, last: "readerInfo", space: 100 },
            { tag: "ConfirmAuthMethodDesktop", component: confirmAuthMethodDesktop, last: "steps", space: 48 },
        ]
    }

    function test_spaceAtTheEnd(data) {
        const page = createTemporaryObject(data.component, testCase)
        waitForRendering(page)
        const flickable = findChild(page, "flickable")
        const last = findChild(page, data.last)
        const bottom = last.mapToItem(flickable.contentItem, 0, last.height).y
        compare(Math.round(flickable.contentHeight - bottom), data.space)
    }

    // The yellow then the red blink stand side by side, 8 apart, under the
    // second step's text and in line with it, not with the numbers; only
    // the first two rows are numbered.
    function test_desktopConfirmationLights() {
        const page = createTemporaryObject(confirmAuthMethodDesktop, testCase)
        waitForRendering(page)
        const grid = findChild(page, "steps")
        const yellow = findChild(page, "yellowLight").item, red = findChild(page, "redLight").item
        tryCompare(yellow, "status", Image.Ready)
        verify(String(yellow.source).endsWith("Color=Yellow.png"))
        verify(String(red.source).endsWith("Color=Red.png"))
        compare([yellow.width, yellow.height], [41, 40])
        const yellowX = yellow.mapToItem(grid, 0, 0).x, redX = red.mapToItem(grid, 0, 0).x
        compare(redX - (yellowX + yellow.width), 8)
        const successText = findChild(page, "successMessage")
        compare(yellowX, successText.mapToItem(grid, 0, 0).x)
        verify(yellowX > 0)
        let numbers = []
        for (let i = 0; i < grid.children.length; ++i) {
            if (grid.children[i].index !== undefined && grid.children[i].text !== undefined)
                numbers.push(grid.children[i].text)
        }
        compare(numbers, ["1", "2"])
    }
}
