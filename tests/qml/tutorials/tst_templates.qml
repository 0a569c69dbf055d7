import QtQuick
import QtQuick.Layouts
import QtTest
import VaxonStyle as TS
import VaxonTutorials
import "../shared/picturecheck.js" as Picture

// The three step-page templates: the help button follows helpText, the step
// bar fills currentStep of divisionSteps segments, the swipe pictures follow
// imageUrls with one dot each, and every button emits its own signal only.
TestCase {
    id: testCase
    name: "TutorialTemplates"
    when: windowShown
    visible: true
    width: 393
    height: 800

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    readonly property var picture: "qrc:/qt/qml/VaxonTutorials/resources/how_to_auth.png"

    Rectangle { anchors.fill: parent; color: TS.VaxonStyleDefs.appBgColor }

    Component {
        id: subPage
        TutorialSubPage {
            width: testCase.width
            height: testCase.height
            pageTitle: qsTr("%1. Authenticate to your device").arg(currentStep)
            TS.SBodyMed { objectName: "body"; text: "Body of the step"; anchors.centerIn: parent }
        }
    }
    Component {
        id: subPage1
        TutorialSubPage1 {
            width: testCase.width
            height: testCase.height
            pageTitle: "%1. One picture".arg(currentStep)
            imageUrl: testCase.picture
        }
    }
    Component {
        id: subPage2
        TutorialSubPage2 {
            width: testCase.width
            height: testCase.height
            pageTitle: "%1. Pictures".arg(currentStep)
        }
    }
    Component {
        id: subPage2Declared
        TutorialSubPage2 {
            width: testCase.width
            height: testCase.height
            pageTitle: "%1. Pictures".arg(currentStep)
            currentStep: 7
            imageUrls: [testCase.picture, MiscIcons.twiceIcon, testCase.picture]
            bottomContent: textBelow
        }
    }
    Component {
        id: textBelow
        TS.SBodyMed { objectName: "bottomText"; text: "Text under the picture"; wrapMode: Text.WordWrap }
    }
    Component {
        id: tallText
        Column {
            Repeater {
                model: 30
                TS.SBodyMed { text: "Line " + index }
            }
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    function save(item, name) {
        const image = grabImage(item)
        const wrong = Picture.pageProblem(image, item, { ink: pictureInk })
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir)
            image.save(screenshotDir + "/" + name + ".png")
    }

    function filledSegments(page) {
        const bar = findChild(page, "stepProgress")
        verify(bar)
        let filled = 0
        for (let i = 0; i < bar.divisionSteps; ++i) {
            const segment = findChild(bar, "segment" + i)
            const fill = findChild(segment, "fill")
            if (fill.visible && fill.width >= segment.width - 0.5)
                ++filled
        }
        return { segments: bar.divisionSteps, filled: filled }
    }

    function test_helpButtonFollowsHelpText() {
        const page = createTemporaryObject(subPage, testCase)
        const help = findChild(page, "helpButton")
        const next = findChild(page, "nextButton")
        compare(next.text, "Next")
        verify(!help.visible)
        page.helpText = "Not working?"
        verify(help.visible)
        compare(help.text, "Not working?")
        waitForItemPolished(help.parent)
        verify(help.y > next.y)
        page.helpText = ""
        verify(!help.visible)
    }

    function test_stepBar_data() {
        return [
            { tag: "defaults", step: undefined, steps: undefined, segments: 7, filled: 1 },
            { tag: "1 of 7", step: 1, steps: 7, segments: 7, filled: 1 },
            { tag: "7 of 7", step: 7, steps: 7, segments: 7, filled: 7 },
            { tag: "2 of 4", step: 2, steps: 4, segments: 4, filled: 2 },
        ]
    }

    function test_stepBar(data) {
        const properties = {}
        if (data.step !== undefined) properties.currentStep = data.step
        if (data.steps !== undefined) properties.divisionSteps = data.steps
        const page = createTemporaryObject(subPage, testCase, properties)
        waitForRendering(page)
        compare(filledSegments(page), { segments: data.segments, filled: data.filled })
        compare(page.pageTitle, (data.step || 1) + ". Authenticate to your device")
    }

    function test_swipePictures_data() {
        return [
            { tag: "none", urls: [], dots: 0 },
            { tag: "one", urls: [picture], dots: 1 },
            { tag: "three", urls: [picture, MiscIcons.twiceIcon, picture], dots: 3 },
        ]
    }

    function test_swipePictures(data) {
        // (Initial properties of the creation call do not reach a list<url> in Qt 6.4.)
        const page = createTemporaryObject(subPage2, testCase)
        page.imageUrls = data.urls
        const swipe = findChild(page, "pictureSwipe")
        const indicator = findChild(page, "pictureIndicator")
        compare(swipe.count, data.dots)
        compare(indicator.count, data.dots)
        compare(indicator.currentIndex, data.dots ? 0 : -1)
        if (data.dots === 3) {
            swipe.currentIndex = 2
            compare(indicator.currentIndex, 2)
            // Changing the list rebuilds the pictures.
            page.imageUrls = [picture]
            compare(swipe.count, 1)
            compare(indicator.count, 1)
        }
    }

    function test_signals_data() {
        return [
            { tag: "back", signal: "back" },
            { tag: "close", signal: "close" },
            { tag: "next", signal: "next" },
            { tag: "openHelp", signal: "openHelp" },
        ]
    }

    function test_signals(data) {
        const page = createTemporaryObject(subPage, testCase, { helpText: "Not working?" })
        waitForRendering(page)
        const spies = {}
        for (const name of ["back", "close", "next", "goToSupport", "openHelp"])
            spies[name] = createTemporaryObject(spyComponent, testCase, { target: page, signalName: name })
        const toolbar = findChild(page, "stepToolbar")
        const buttons = {
            back: findChild(toolbar, "leftButtonLoader").item,
            close: findChild(toolbar, "rightButtonLoader").item,
            next: findChild(page, "nextButton"),
            openHelp: findChild(page, "helpButton")
        }
        mouseClick(buttons[data.signal])
        for (const name in spies)
            compare(spies[name].count, name === data.signal ? 1 : 0, name)
        // The page stays where it is: it never leaves by itself.
        verify(page.visible)
        compare(page.parent, testCase)
    }

    function test_subPage1Content() {
        const page = createTemporaryObject(subPage1, testCase)
        const image = findChild(page, "stepImage")
        tryCompare(image, "status", Image.Ready)
        const loader = findChild(page, "bottomContentLoader")
        compare(loader.item, null)
        page.bottomContent = textBelow
        verify(loader.item)
        waitForItemPolished(loader.parent)
        verify(loader.y > image.y + image.height)
        waitForRendering(page)
        save(page, "tutorials-subpage1")
        page.destroy()
        wait(0)
    }

    function test_tallBodyScrolls() {
        for (const component of [subPage1, subPage2]) {
            const page = createTemporaryObject(component, testCase, { bottomContent: tallText })
            if (component === subPage2)
                page.imageUrls = [picture]
            waitForRendering(page)
            const flickable = findChild(page, "stepFlickable")
            verify(flickable.contentHeight > flickable.height)
            const headerY = page.header.y, footerY = page.footer.y
            flickable.contentY = flickable.contentHeight - flickable.height
            compare(page.header.y, headerY)
            compare(page.footer.y, footerY)
            verify(flickable.mapToItem(page, 0, 0).y >= page.header.height - 0.5)
        }
    }

    function test_pictures() {
        const plain = createTemporaryObject(subPage, testCase, { helpText: "Not working?", currentStep: 3 })
        waitForRendering(plain)
        save(plain, "tutorials-subpage")
        plain.destroy()
        wait(0)
        const swipe = createTemporaryObject(subPage2Declared, testCase)
        compare(findChild(swipe, "pictureSwipe").count, 3)
        waitForRendering(swipe)
        save(swipe, "tutorials-subpage2")
    }
}
