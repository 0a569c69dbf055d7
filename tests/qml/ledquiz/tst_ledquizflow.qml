import QtQuick
import QtTest
import QtQuick.Templates as T
import VaxonStyle as TS
import VaxonTutorials
import "../shared/picturecheck.js" as Picture

// The LED quiz walked through its real pages: every answer path of the
// decision tree to its result, and the navigation around it (the warning on
// Next without a choice, back, start again, close, the legends inside the quiz).
TestCase {
    id: testCase
    name: "LedQuizFlow"
    when: windowShown
    visible: true
    width: 393
    height: 800

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Rectangle { anchors.fill: parent; color: TS.VaxonStyleDefs.appBgColor }

    Component {
        id: quizComponent
        LedQuiz { width: testCase.width; height: testCase.height }
    }
    Component { id: spyComponent; SignalSpy {} }

    // A result that offers two tutorials, which no result of the quiz does.
    LedQuizResultElement {
        id: resultWithTutorials
        name: "Green light, pulsed once"
        context: "on finger, after a knock"
        attachedTutorials: [
            Component { Rectangle { objectName: "firstTutorial"; implicitWidth: 60; implicitHeight: 30; color: "green" } },
            Component { Rectangle { objectName: "secondTutorial"; implicitWidth: 80; implicitHeight: 20; color: "blue" } }
        ]
    }
    Component {
        id: resultPageComponent
        LedQuizResultPage { width: testCase.width; height: testCase.height }
    }

    function makeQuiz() {
        const quiz = createTemporaryObject(quizComponent, testCase)
        verify(quiz)
        const finished = createTemporaryObject(spyComponent, testCase, { target: quiz, signalName: "finished" })
        const stack = findChild(quiz, "quizStackView")
        settle(stack)
        return { quiz: quiz, stack: stack, finished: finished }
    }

    // Waits for the stack's slide to end; the pages' state is then final.
    function settle(stack) {
        tryVerify(() => !stack.busy)
    }

    function clickIn(item, name) {
        const target = findChild(item, name)
        verify(target, "no " + name + " in " + item.objectName)
        mouseClick(target)
    }

    function optionTexts(question) {
        const texts = []
        for (let i = 0; i < question.answers.length; ++i)
            texts.push(question.answers[i].itemName)
        return texts
    }

    function rowOf(question, index) {
        const list = findChild(question, "answerList")
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        const row = list.itemAtIndex(index)
        verify(row, "no row " + index)
        return row
    }

    // Selects the option with this text on the current question page and presses Next.
    function choose(q, text) {
        const question = q.stack.currentItem
        const index = optionTexts(question).indexOf(text)
        verify(index >= 0, "\"" + text + "\" is not among " + JSON.stringify(optionTexts(question)))
        mouseClick(rowOf(question, index))
        compare(question.selectedIndex, index)
        clickIn(question, "nextButton")
        settle(q.stack)
    }

    function savePicture(item, name) {
        const image = grabImage(item)
        const wrong = Picture.pageProblem(image, item, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir)
            image.save(screenshotDir + "/ledquiz-" + name + ".png")
    }

    readonly property var q1Options: ["One color", "Rainbow pattern", "Nothing; It’s off"]
    readonly property var q2Options: ["White", "Blue", "Purple", "Red", "Orange", "Yellow", "Green"]
    readonly property var q3Options: ["On the charger", "On my finger"]
    readonly property var q4Options: ["No", "I authenticated it and knocked 4 times"]
    readonly property var q5Options: ["Pulsing", "Pulsed once", "Blinked two times"]
    readonly property var q6Options: ["Pulsing", "Pulsed once"]
    readonly property var q7Options: ["Displaying solid light", "Pulsing", "Pulsed once"]
    readonly property var q8Options: ["On the charger", "Other"]

    // Each question node as the walk meets it: its page's title, row height and options.
    function node(name) {
        const nodes = {
            Q1: { title: "What is the device showing?", height: 54, options: q1Options },
            Q2: { title: "What is the device showing?", height: 40, options: q2Options },
            Q3: { title: "Where is the device?", height: 128, options: q3Options },
            Q4: { title: "Have you recently interacted with your device?", height: 54, options: q4Options },
            Q5: { title: "How is the light behaving?", height: 88, options: q5Options },
            Q6: { title: "How is the light behaving?", height: 88, options: q6Options },
            Q7: { title: "How is the light behaving?", height: 88, options: q7Options },
            Q8: { title: "Where the device is situated?", height: 128, options: q8Options }
        }
        return nodes[name]
    }

    function test_decisionTree_data() {
        return [
            { tag: "R1", path: ["One color", "White"], nodes: ["Q1", "Q2"], name: "White, pulsing light",
              context: "during fingerprint authentication", sign: [41, 40], item: "it’s scanning your fingerprint" },
            { tag: "R2", path: ["One color", "Blue", "On the charger"], nodes: ["Q1", "Q2", "Q3"], name: "Blue, pulsing light",
              context: "on charger", sign: [41, 40], item: "your device is probably in progress of firmware update" },
            { tag: "R3", path: ["One color", "Blue", "On my finger", "No"], nodes: ["Q1", "Q2", "Q3", "Q4"], name: "Blue, pulsing light",
              context: "on finger or when taken off", sign: [41, 40], item: "it’s not set up yet" },
            { tag: "R4", path: ["One color", "Blue", "On my finger", "I authenticated it and knocked 4 times"], nodes: ["Q1", "Q2", "Q3", "Q4"],
              name: "Blue, pulsing light", context: "on finger, after fingerprint authentication and 4 knocks", sign: [41, 40],
              item: "your device is already set up" },
            { tag: "R5", path: ["One color", "Purple"], nodes: ["Q1", "Q2"], name: "Purple, solid light",
              context: "on finger, after authentication and 2 knocks", sign: [41, 40], item: "your ring’s NFC is turned on" },
            { tag: "R6", path: ["One color", "Red", "Pulsing"], nodes: ["Q1", "Q2", "Q5"], name: "Red, pulsing light",
              context: "on charger", sign: [41, 40], item: "device battery is low and charging" },
            { tag: "R7", path: ["One color", "Red", "Pulsed once"], nodes: ["Q1", "Q2", "Q5"], name: "Red light, pulsed once",
              context: "on finger, after a knock", sign: [110, 40], item: "device battery is low" },
            { tag: "R8", path: ["One color", "Red", "Blinked two times"], nodes: ["Q1", "Q2", "Q5"], name: "Red light, blinked twice",
              context: "during fingerprint authentication", sign: [110, 40], item: "try again" },
            { tag: "R9", path: ["One color", "Orange"], nodes: ["Q1", "Q2"], name: "Orange light, blinked three times",
              context: "after taking off the device", sign: [111, 40], item: "it’s no longer authenticated" },
            { tag: "R10", path: ["One color", "Yellow", "Pulsing"], nodes: ["Q1", "Q2", "Q6"], name: "Yellow, pulsing light",
              context: "on charger", sign: [41, 40], item: "device battery level is medium and it’s currently charging" },
            { tag: "R11", path: ["One color", "Yellow", "Pulsed once"], nodes: ["Q1", "Q2", "Q6"], name: "Yellow light, pulsed once",
              context: "on finger, after a knock", sign: [110, 40], item: "device battery level is medium" },
            { tag: "R12", path: ["One color", "Green", "Displaying solid light"], nodes: ["Q1", "Q2", "Q7"], name: "Green, solid light",
              context: "on charger", sign: [41, 40], item: "device battery is fully charged" },
            { tag: "R13", path: ["One color", "Green", "Pulsing"], nodes: ["Q1", "Q2", "Q7"], name: "Green, pulsing light",
              context: "on charger", sign: [41, 40], item: "device battery level is high, it’s still charging" },
            { tag: "R14", path: ["One color", "Green", "Pulsed once"], nodes: ["Q1", "Q2", "Q7"], name: "Green light, pulsed once",
              context: "on finger, after a knock", sign: [110, 40], item: "device battery level is high" },
            { tag: "R15", path: ["Rainbow pattern", "On the charger"], nodes: ["Q1", "Q8"], name: "Rainbow pattern, for 3 seconds",
              context: "on charger", sign: [84, 40], item: "the device is positioned on its charger correctly" },
            { tag: "R16", path: ["Rainbow pattern", "Other"], nodes: ["Q1", "Q8"], name: "Rainbow pattern, for 3 seconds",
              context: "after fingerprint authentication", sign: [84, 40], item: "the authentication was successful" },
            { tag: "R17", path: ["Nothing; It’s off"], nodes: ["Q1"], name: "No light",
              context: "", sign: [40, 40], item: "it may be in sleep mode" }
        ]
    }

    function test_decisionTree(data) {
        const q = makeQuiz()
        clickIn(q.stack.currentItem, "startButton")
        settle(q.stack)
        for (let step = 0; step < data.path.length; ++step) {
            const question = q.stack.currentItem
            const expected = node(data.nodes[step])
            compare(question.objectName, "ledQuizQuestionPage")
            compare(question.pageTitle, expected.title)
            compare(question.header.pageTitle, expected.title)
            compare(question.elementHeight, expected.height, data.nodes[step])
            compare(optionTexts(question), expected.options)
            // No row is lower than the node's row height, with or without an icon.
            for (let i = 0; i < expected.options.length; ++i) {
                const row = rowOf(question, i)
                verify(row.contentItem.height >= expected.height, data.nodes[step] + " row " + i + ": " + row.contentItem.height)
            }
            if (step === data.path.length - 1 || data.tag === "R4" || data.tag === "R14")
                savePicture(question, "question-" + data.nodes[step])
            choose(q, data.path[step])
            compare(q.stack.depth, step + 3)
        }

        const result = q.stack.currentItem
        compare(result.objectName, "ledQuizResultPage")
        compare(result.header.pageTitle, "If your device displays:")
        compare(findChild(result, "signName").text, data.name)
        compare(findChild(result, "signContext").text, data.context)
        const meaning = findChild(result, "signMeaning")
        verify(meaning.text.startsWith("<html><head><style>"), meaning.text)
        verify(meaning.text.indexOf("<li>" + data.item + "</li>") > 0, meaning.text)
        compare(meaning.textFormat, Text.RichText)
        const sign = findChild(result, "visualSign")
        verify(sign.item)
        tryCompare(sign, "width", data.sign[0])
        compare(sign.height, data.sign[1])
        // No result of the quiz offers further tutorials.
        compare(result.attachedTutorials.length, 0)
        verify(!findChild(result, "learnMore").visible)
        savePicture(result, "result-" + data.tag)
        compare(q.finished.count, 0)
    }

    function test_nextWithoutChoiceWarns() {
        const q = makeQuiz()
        clickIn(q.stack.currentItem, "startButton")
        settle(q.stack)
        const question = q.stack.currentItem
        const warning = findChild(question, "warningFrame")
        verify(!warning.visible)
        clickIn(question, "nextButton")
        settle(q.stack)
        compare(q.stack.depth, 2)
        compare(q.stack.currentItem, question)
        verify(warning.visible)
        compare(warning.text, "Select an option to continue")
        savePicture(question, "question-warning")
        // The warning's own timer hides it after three seconds.
        const timer = findChild(warning, "hideTimer")
        verify(timer.running)
        compare(timer.interval, 3000)
        // A choice hides it at once.
        mouseClick(rowOf(question, 0))
        verify(!warning.visible)
    }

    function test_backToAQuestionClearsItsChoice() {
        const q = makeQuiz()
        clickIn(q.stack.currentItem, "startButton")
        settle(q.stack)
        const first = q.stack.currentItem
        choose(q, "Rainbow pattern")
        compare(optionTexts(q.stack.currentItem), q8Options)
        clickIn(q.stack.currentItem.header, "leftButtonLoader")
        settle(q.stack)
        compare(q.stack.currentItem, first)
        compare(first.selectedIndex, -1)
        for (let i = 0; i < q1Options.length; ++i)
            verify(!rowOf(first, i).checked)
        clickIn(first, "nextButton")
        verify(findChild(first, "warningFrame").visible)
        compare(q.stack.depth, 2)

        // Back from the first question leads to the intro.
        clickIn(first.header, "leftButtonLoader")
        settle(q.stack)
        compare(q.stack.currentItem.objectName, "ledQuizIntro")
        compare(q.finished.count, 0)
    }

    function test_resultActions_data() {
        return [
            { tag: "back", button: "back", depth: 3, finished: 0 },
            { tag: "close", button: "close", depth: 4, finished: 1 },
            { tag: "got it", button: "gotItButton", depth: 4, finished: 1 },
            { tag: "start again", button: "startAgainButton", depth: 2, finished: 0 }
        ]
    }

    function test_resultActions(data) {
        const q = makeQuiz()
        clickIn(q.stack.currentItem, "startButton")
        settle(q.stack)
        choose(q, "Rainbow pattern")
        const offering = q.stack.currentItem
        choose(q, "Other")
        const result = q.stack.currentItem
        compare(q.stack.depth, 4)
        if (data.button === "back")
            clickIn(result.header, "leftButtonLoader")
        else if (data.button === "close")
            clickIn(result.header, "rightButtonLoader")
        else
            clickIn(result, data.button)
        settle(q.stack)
        compare(q.finished.count, data.finished)
        compare(q.stack.depth, data.depth)
        if (data.tag === "back")
            compare(q.stack.currentItem, offering)
        if (data.tag === "start again") {
            // The intro under the first question, which shows the root's answers.
            compare(q.stack.get(0, T.StackView.ForceLoad).objectName, "ledQuizIntro")
            const first = q.stack.currentItem
            compare(first.objectName, "ledQuizQuestionPage")
            compare(optionTexts(first), q1Options)
            compare(first.elementHeight, 54)
            compare(first.selectedIndex, -1)
            q.quiz.goBack()
            settle(q.stack)
            compare(q.stack.currentItem.objectName, "ledQuizIntro")
            compare(q.finished.count, 0)
        }
    }

    function test_introOnlyPageFinishesOnBack() {
        const q = makeQuiz()
        compare(q.stack.depth, 1)
        const intro = q.stack.currentItem
        compare(intro.objectName, "ledQuizIntro")
        // The intro shows only the close button.
        verify(!findChild(intro.header, "leftButtonLoader").item)
        verify(findChild(intro.header, "rightButtonLoader").item)
        q.quiz.goBack()
        compare(q.finished.count, 1)
        clickIn(intro.header, "rightButtonLoader")
        compare(q.finished.count, 2)
    }

    function test_questionCloseFinishes() {
        const q = makeQuiz()
        clickIn(q.stack.currentItem, "startButton")
        settle(q.stack)
        choose(q, "One color")
        clickIn(q.stack.currentItem.header, "rightButtonLoader")
        compare(q.finished.count, 1)
    }

    function test_legendsInsideTheQuiz() {
        const q = makeQuiz()
        const seeLegend = createTemporaryObject(spyComponent, testCase, { target: q.quiz, signalName: "seeRingPatternLegend" })
        const intro = q.stack.currentItem
        clickIn(intro, "legendButton")
        settle(q.stack)
        const legend = q.stack.currentItem
        compare(legend.objectName, "ziveZarududEdidezIziv")
        compare(q.stack.depth, 2)
        clickIn(legend.header, "rightButtonLoader")
        settle(q.stack)
        compare(q.stack.currentItem.objectName, "symbolsLegend")
        compare(q.stack.depth, 3)
        clickIn(q.stack.currentItem.header, "rightButtonLoader")
        settle(q.stack)
        compare(q.stack.currentItem, legend)
        const flickable = findChild(legend, "flickable")
        flickable.contentY = flickable.contentHeight - flickable.height
        clickIn(legend, "closeButton")
        settle(q.stack)
        compare(q.stack.currentItem, intro)
        compare(q.stack.depth, 1)
        compare(q.finished.count, 0)
        compare(seeLegend.count, 0)
    }

    function test_introLayout() {
        const q = makeQuiz()
        const intro = q.stack.currentItem
        compare(intro.header.pageTitle, "Device patterns guide")
        compare(intro.header.pageTitleAlignment, Text.AlignHCenter)
        compare(findChild(intro, "introText").text,
                "Answer a few questions to understand your device's behavior and what it indicates.")
        compare(findChild(intro, "legendHint").text,
                "For an immediate overview of the device's patterns and their meanings, click \"See device patterns legend\" below.")
        compare(findChild(intro, "startButton").text, "Let’s start!")
        compare(findChild(intro, "legendButton").text, "See device patterns legend")
        // At its natural height of 210 the picture sits on the 180 band: 33 above, 65 below.
        const picture = findChild(intro, "patternsPicture")
        tryCompare(picture, "status", Image.Ready)
        compare(picture.sourceSize.width, 211)
        compare(picture.height, 210)
        compare(picture.y, 33)
        compare(findChild(intro, "introText").parent.y - (picture.y + picture.height), 65)
        savePicture(intro, "intro")
    }

    function test_attachedTutorialsShowAsTiles() {
        const page = createTemporaryObject(resultPageComponent, testCase, { modelElement: resultWithTutorials })
        verify(page)
        const section = findChild(page, "learnMore")
        verify(section.visible)
        compare(findChild(section, "learnMoreCaption").text, "Learn more about:")
        const tiles = findChild(page, "tutorialTiles")
        compare(tiles.count, 2)
        tiles.forceLayout()
        const first = tiles.itemAtIndex(0), second = tiles.itemAtIndex(1)
        // Each tile is a framed pane holding an instance of its tutorial.
        compare(findChild(first, "firstTutorial").width, 60)
        compare(findChild(second, "secondTutorial").width, 80)
        compare(first.width, 60 + 48)
        compare(second.x, first.width + tiles.spacing)
        compare(second.y, first.y)
        compare(tiles.height, 30 + 48)
        savePicture(page, "result-with-tutorials")
    }
}
