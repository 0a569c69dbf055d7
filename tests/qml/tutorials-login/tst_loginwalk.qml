import QtQuick
import QtTest
import VaxonTutorials
import "../tutorials-service"

// The login tutorial walked through its real pages: the intro, Next nine
// times to "Good job!", each page's number, step bar and help button; every
// back pops exactly one page and the page below keeps its state; close and
// the intro's back end the tutorial.
ServiceTestCase {
    id: testCase
    name: "LoginTutorialWalk"

    Component { id: flowComponent; LoginTutorial {} }

    // In the order Next reaches them: the page, its title, the filled
    // segments of 7 (-1: no step bar) and its help button's text ("": none).
    readonly property var walk: [
        { page: "loginIntro", title: "How to log in using my device?", filled: -1, help: "" },
        { page: "authTutorial", title: "1. Authenticate to your device", filled: 1, help: "Not working?" },
        { page: "connectDireZodi", title: "2. Connect to your device", filled: 2, help: "Not working?" },
        { page: "prepareForLogin", title: "3. Prepare for login", filled: 3, help: "" },
        { page: "gotoLoginPage", title: "4. Go to login page", filled: 4, help: "" },
        { page: "enterUserNamePage", title: "5. Enter your username/email", filled: 5, help: "" },
        { page: "logInPage", title: "5. Log in", filled: 5, help: "Not sure where to find it" },
        { page: "enableNfc", title: "6. Enable NFC on your device", filled: 6, help: "Not working?" },
        { page: "confirmIdentity", title: "7. Confirm your identity", filled: 7, help: "Not working?" },
        { page: "goodJob", title: "Good job!", filled: -1, help: "" },
    ]

    function makeFlow() {
        const flow = createTemporaryObject(flowComponent, testCase, { width: testCase.width, height: testCase.height })
        verify(flow)
        return flow
    }

    function settled(flow) {
        tryCompare(flow.stackView, "busy", false, 5000)
        waitForItemPolished(flow.stackView.currentItem)
        return flow.stackView.currentItem
    }

    function next(flow) {
        mouseClick(findChild(settled(flow), "nextButton"))
        return settled(flow)
    }

    // Walks from the intro to the page at `index` of the walk table.
    function walkTo(flow, index) {
        let page = settled(flow)
        for (let i = 0; i < index; ++i)
            page = next(flow)
        compare(page.objectName, testCase.walk[index].page)
        return page
    }

    function helpButtonText(page) {
        const help = findChild(page, "helpButton")
        return help && help.visible ? help.text : ""
    }

    function test_nextWalksEveryPage() {
        const flow = makeFlow()
        const spies = spyOn(flow, ["finished", "goToSupport"])
        let page = settled(flow)
        for (let i = 0; i < testCase.walk.length; ++i) {
            const step = testCase.walk[i]
            if (i > 0)
                page = next(flow)
            compare(page.objectName, step.page)
            compare(flow.stackView.depth, i + 1, step.page)
            compare(shownTitle(page), step.title, step.page)
            const bar = findChild(page, "stepProgress")
            if (step.filled < 0) {
                compare(bar, null, step.page + " has no step bar")
            } else {
                compare(filledSegments(page), { segments: 7, filled: step.filled }, step.page)
                compare(page.divisionSteps, flow.tutorialSteps)
            }
            compare(helpButtonText(page), step.help, step.page)
        }
        // "Good job!" has no close button; its title stands in the middle.
        compare(closeButton(page), null)
        compare(findChild(page.header, "titleAreaLoader").item.horizontalAlignment, Text.AlignHCenter)
        compareCounts(spies, {})
        mouseClick(findChild(page, "closeButton"))
        compareCounts(spies, { finished: 1 })
    }

    // From "Good job!" back to the intro, one page at a time, alternating the
    // header's back button and the window's back request; the log-in page
    // and the NFC page come back on the picture the user left them at.
    function test_backPopsOnePageAndKeepsThePageBelow() {
        const flow = makeFlow()
        const spies = spyOn(flow, ["finished", "goToSupport"])
        let page = walkTo(flow, 6)
        const logInSwipe = findChild(page, "pictureSwipe")
        logInSwipe.incrementCurrentIndex()
        tryCompare(logInSwipe, "currentIndex", 1)
        page = next(flow)
        const nfcSwipe = findChild(page, "pictureSwipe")
        nfcSwipe.incrementCurrentIndex()
        tryCompare(nfcSwipe, "currentIndex", 1)
        page = next(flow)
        page = next(flow)
        compare(page.objectName, "goodJob")

        for (let index = testCase.walk.length - 1; index > 0; --index) {
            if (index % 2)
                mouseClick(backButton(page))
            else
                flow.goBack()
            page = settled(flow)
            compare(flow.stackView.depth, index, "back from " + testCase.walk[index].page)
            compare(page.objectName, testCase.walk[index - 1].page)
            compare(shownTitle(page), testCase.walk[index - 1].title)
            if (page.objectName === "enableNfc")
                compare(findChild(page, "pictureSwipe").currentIndex, 1, "NFC page's picture")
            if (page.objectName === "logInPage")
                compare(findChild(page, "pictureSwipe").currentIndex, 1, "log-in page's picture")
        }
        compareCounts(spies, {})
        flow.goBack()
        compareCounts(spies, { finished: 1 })
    }

    // The close button of any page after the intro ends the tutorial at once.
    function test_closeOnAnyStep_data() {
        const rows = []
        for (let i = 1; i < testCase.walk.length - 1; ++i)
            rows.push({ tag: testCase.walk[i].page, index: i })
        return rows
    }

    function test_closeOnAnyStep(data) {
        const flow = makeFlow()
        const page = walkTo(flow, data.index)
        const spies = spyOn(flow, ["finished", "goToSupport"])
        mouseClick(closeButton(page))
        compareCounts(spies, { finished: 1 })
        compare(flow.stackView.depth, data.index + 1)
    }

    function test_introLeaves_data() {
        return [
            { tag: "back button", how: "back" },
            { tag: "close button", how: "close" },
            { tag: "back request", how: "request" },
        ]
    }

    function test_introLeaves(data) {
        const flow = makeFlow()
        const page = settled(flow)
        const spies = spyOn(flow, ["finished", "goToSupport"])
        if (data.how === "back")
            mouseClick(backButton(page))
        else if (data.how === "close")
            mouseClick(closeButton(page))
        else
            flow.goBack()
        compareCounts(spies, { finished: 1 })
        compare(flow.stackView.depth, 1)
    }

    function test_goodJobBackReturnsToStepSeven_data() {
        return [{ tag: "back button", request: false }, { tag: "back request", request: true }]
    }

    function test_goodJobBackReturnsToStepSeven(data) {
        const flow = makeFlow()
        const page = walkTo(flow, 9)
        const spies = spyOn(flow, ["finished", "goToSupport"])
        if (data.request)
            flow.goBack()
        else
            mouseClick(backButton(page))
        const shown = settled(flow)
        compare(shown.objectName, "confirmIdentity")
        compare(filledSegments(shown), { segments: 7, filled: 7 })
        compareCounts(spies, {})
    }
}
