import QtQuick
import QtTest
import VaxonStyle as TS
import VaxonTutorials

// The getting-started tutorial through its real pages: the overview, the
// battery (3 steps), fingerprint (4) and FIDO (3) tutorials, "All set!".
// A back request of the window removes a whole step tutorial; close ends the
// whole tutorial; goToSupport and loginTutorial never come from it.
TestCase {
    id: testCase
    name: "GettingStartedWalk"
    when: windowShown
    visible: true
    width: 393
    height: 800

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Rectangle { anchors.fill: parent; color: TS.VaxonStyleDefs.appBgColor }

    Component { id: tutorialComponent; RegistrationTutorial { width: testCase.width; height: testCase.height } }

    property var tutorial: null
    property var emitted: []

    function init() {
        tutorial = createTemporaryObject(tutorialComponent, testCase)
        emitted = []
        for (const name of ["finished", "goToSupport", "loginTutorial"])
            tutorial[name].connect(() => emitted.push(name))
        settle()
    }

    function stack() { return findChild(tutorial, "registrationStack") }
    function topPage() { return stack().currentItem }
    function settle() { tryVerify(() => !stack().busy, 5000, "inner stack settles") }
    function pages() {
        const names = []
        for (let i = 0; i < stack().depth; ++i)
            names.push(stack().get(i).objectName)
        return names
    }

    // The step tutorial's own buttons: Next in the footer, back and close in the header.
    function press(button) {
        const page = topPage()
        let target
        if (button === "next")
            target = findChild(page, "nextButton")
        else
            target = findChild(findChild(page, page.objectName === "tutorialRegistrationPage" ? "overviewToolbar" : "stepToolbar"),
                               button === "back" ? "leftButtonLoader" : "rightButtonLoader").item
        verify(target, button + " on " + page.objectName)
        mouseClick(target)
        settle()
    }

    // The "All set!" page's buttons: "Close" in its footer, back in its header.
    function pressAllSet(kind) {
        const page = topPage()
        compare(page.objectName, "allSetPage")
        const button = kind === "close" ? findChild(page, "closeButton")
                                        : findChild(page.header, "leftButtonLoader").item
        verify(button, kind + " button of the All set page")
        compare(kind === "close" ? button.text : "", kind === "close" ? "Close" : "")
        mouseClick(button)
        settle()
    }

    function walkToAllSet() {
        press("next")
        compare(pages(), ["tutorialRegistrationPage", "batteryCheckTutorial"])
        compare(topPage().stepIndex, 1)
        for (let i = 0; i < 3; ++i) press("next")
        compare(pages(), ["tutorialRegistrationPage", "batteryCheckTutorial", "fingerprintVerificationTutorial"])
        compare(topPage().stepIndex, 1)
        for (let i = 0; i < 4; ++i) press("next")
        compare(topPage().objectName, "fidoAuthenticatorTutorial")
        compare(topPage().stepIndex, 1)
        for (let i = 0; i < 3; ++i) press("next")
        compare(pages(), ["tutorialRegistrationPage", "batteryCheckTutorial", "fingerprintVerificationTutorial",
                          "fidoAuthenticatorTutorial", "allSetPage"])
        compare(topPage().backButtonVisible, true)
    }

    function test_overviewPage() {
        compare(pages(), ["tutorialRegistrationPage"])
        const toolbar = findChild(topPage(), "overviewToolbar")
        compare(toolbar.pageTitle, "How to start using your Vaxon device")
        verify(!findChild(toolbar, "leftButtonLoader").item, "no back button")
        verify(findChild(toolbar, "rightButtonLoader").item, "close button")
    }

    function test_walkToTheEnd() {
        walkToAllSet()
        compare(emitted, [])
        pressAllSet("close")
        compare(emitted, ["finished"])
    }

    function test_backFromAllSetShowsTheLastFidoStep() {
        walkToAllSet()
        pressAllSet("back")
        compare(topPage().objectName, "fidoAuthenticatorTutorial")
        compare(topPage().stepIndex, 3)
        compare(emitted, [])
    }

    function test_windowBackRemovesAWholeStepTutorial() {
        press("next")
        press("next")
        press("next")
        compare(topPage().stepIndex, 3)
        tutorial.goBack()
        settle()
        compare(pages(), ["tutorialRegistrationPage"])
        compare(emitted, [])
        tutorial.goBack()
        compare(emitted, ["finished"])
    }

    function test_headerBackStepsBackThenPops() {
        press("next")
        press("next")
        press("back")
        compare(topPage().stepIndex, 1)
        compare(pages().length, 2)
        press("back")
        compare(pages(), ["tutorialRegistrationPage"])
        // Opened again, the battery tutorial starts over.
        press("next")
        compare(topPage().stepIndex, 1)
    }

    function test_closeEndsTheWholeTutorial_data() {
        return [
            { tag: "overview", nexts: 0 },
            { tag: "battery step 2", nexts: 2 },
            { tag: "fingerprint step 4", nexts: 1 + 3 + 3 },
            { tag: "fido step 3", nexts: 1 + 3 + 4 + 2 },
        ]
    }

    function test_closeEndsTheWholeTutorial(data) {
        for (let i = 0; i < data.nexts; ++i)
            press("next")
        const depth = stack().depth
        press("close")
        compare(emitted, ["finished"])
        // The owner removes the tutorial; it does not take itself apart.
        compare(stack().depth, depth)
    }
}
