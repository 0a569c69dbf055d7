import QtQuick
import QtTest
import VaxonStyle as Style
import VaxonApp

// The two pages that close the set-up: each button acts once, back requests,
// and the spacing of the "all set" page in a tall and a short window.
TestCase {
    id: testCase
    name: "CompletionPages"
    when: windowShown
    visible: true
    width: 393
    height: 852

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Component { id: doneComponent; AllDonePage { width: 393; height: 852 } }
    Component { id: setComponent; AllSetPage { width: 393; height: 852 } }
    Component { id: spyComponent; SignalSpy {} }

    function spy(page, name) { return createTemporaryObject(spyComponent, testCase, { target: page, signalName: name }) }

    function test_allDoneButtonsActOnce_data() {
        return [
            { tag: "start using", first: "mainButton", other: "secondaryButton", signal: "finished" },
            { tag: "learn how", first: "secondaryButton", other: "mainButton", signal: "openTutorial" },
        ]
    }

    function test_allDoneButtonsActOnce(data) {
        const page = createTemporaryObject(doneComponent, testCase)
        waitForRendering(page)
        const finished = spy(page, "finished"), tutorial = spy(page, "openTutorial")
        const first = findChild(page, data.first), other = findChild(page, data.other)
        mouseClick(first)
        mouseClick(first)
        compare([finished.count, tutorial.count], data.signal === "finished" ? [1, 0] : [0, 1])
        verify(!first.enabled)
        verify(other.enabled)
        mouseClick(other)
        compare([finished.count, tutorial.count], [1, 1])
        page.goBack()
        compare([finished.count, tutorial.count], [1, 1])
    }

    function test_allDoneTexts() {
        const page = createTemporaryObject(doneComponent, testCase)
        compare(page.mainTitle, "All Done!")
        compare(page.mainTitleAlignment, Text.AlignHCenter)
        compare(page.topReason, "")
        compare(page.bottomReason, "<font color=\"" + Style.VaxonStyleDefs.neutralWhiteT85
                + "\">Your device is now paired with the app!</font><br/><br/>Learn how to use your Vaxon device.")
        compare(page.bottomAlignment, Text.AlignHCenter)
        compare(findChild(page, "mainButton").text, "Start using device")
        compare(findChild(page, "secondaryButton").text, "Learn how to use your device")
        verify(String(page.middleIcon).endsWith("resources/app/AllDoneIcon-Device.png"))
        tryCompare(findChild(page, "middleIcon"), "status", Image.Ready)
        compare([findChild(page, "middleIcon").sourceSize.width, findChild(page, "middleIcon").sourceSize.height], [180, 180])
        compare(findChild(page, "leftButtonLoader").item, null)
    }

    function test_allSetBack_data() {
        return [ { tag: "with back", visible: true }, { tag: "without back", visible: false } ]
    }

    function test_allSetBack(data) {
        const page = createTemporaryObject(setComponent, testCase, { backButtonVisible: data.visible })
        waitForRendering(page)
        const back = spy(page, "wentBack"), finished = spy(page, "finished")
        const button = findChild(page, "leftButtonLoader").item
        compare(button !== null, data.visible)
        if (data.visible)
            mouseClick(button)
        page.goBack()
        compare(back.count, data.visible ? 2 : 0)
        mouseClick(findChild(page, "closeButton"))
        compare(findChild(page, "closeButton").text, "Close")
        compare(finished.count, 1)
        compare(back.count, data.visible ? 2 : 0)
    }

    function test_allSetLayout_data() {
        return [ { tag: "tall", height: 1400 }, { tag: "short", height: 500 } ]
    }

    function test_allSetLayout(data) {
        const page = createTemporaryObject(setComponent, testCase, { height: data.height })
        waitForRendering(page)
        compare(findChild(page, "congratulations").text, "Congratulations on completing the setup of your new Vaxon device!")
        compare(findChild(page, "findTutorials").text.split("\n"),
                ["You can always find", "these tutorials again in", "the Support section."])
        compare(findChild(page, "findTutorials").lineCount, 3)
        const top = findChild(page, "topSpacer").height, middle = findChild(page, "middleSpacer").height
        const text = findChild(page, "textSpacer").height, filler = findChild(page, "filler").height
        if (data.height > 1000) {
            compare([top, middle, text], [78, 40, 34])
            verify(filler > 78, "filler " + filler)
        } else {
            verify(text >= 24 && text <= 34, "text spacer " + text)
            verify(top <= 78 && middle <= 40)
        }
        const picture = findChild(page, "successPicture")
        verify(picture.width <= picture.sourceSize.width)
    }
}
