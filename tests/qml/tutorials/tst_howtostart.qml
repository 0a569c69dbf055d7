import QtQuick
import QtTest
import VaxonStyle as TS
import VaxonTutorials
import "../shared/picturecheck.js" as Picture

// The how-to-start overview: back leaves it showing, Next reports wentNext
// each time, and the text block sits 24 to 84 below the header with the free
// height below it, or scrolls in a window too short for it.
TestCase {
    id: testCase
    name: "HowToStartUsingYourRing"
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
        id: pageComponent
        HowToStartUsingYourRing { width: testCase.width }
    }
    Component { id: spyComponent; SignalSpy {} }

    function makePage(height) {
        const page = createTemporaryObject(pageComponent, testCase, { height: height })
        verify(page)
        waitForRendering(page)
        return page
    }

    function test_backAndNext() {
        const page = makePage(800)
        const next = createTemporaryObject(spyComponent, testCase, { target: page, signalName: "wentNext" })
        page.goBack()
        compare(next.count, 0)
        verify(page.visible)
        const button = findChild(page, "nextButton")
        compare(button.text, "Next")
        mouseClick(button)
        mouseClick(button)
        compare(next.count, 2)
        verify(page.visible)
    }

    function test_blockPosition_data() {
        return [
            { tag: "tall window", height: 1400, minGap: 84, maxGap: 84, scrolls: false },
            { tag: "medium window", height: 800, minGap: 24, maxGap: 84, scrolls: false },
            { tag: "short window", height: 400, minGap: 24, maxGap: 24, scrolls: true },
        ]
    }

    function test_blockPosition(data) {
        const page = makePage(data.height)
        const flickable = findChild(page, "flickable")
        const block = findChild(page, "textBlock")
        const gap = block.mapToItem(flickable, 0, 0).y
        verify(gap >= data.minGap - 0.5 && gap <= data.maxGap + 0.5, "gap " + gap)
        compare(flickable.contentHeight > flickable.height, data.scrolls)
        if (!data.scrolls) {
            // The free height the upper spacer does not take lies below the block.
            const below = flickable.height - gap - block.height
            verify(below >= 0)
            if (data.maxGap === 84)
                verify(below >= gap - 0.5)
        } else {
            const headerY = page.header.y, footerY = page.footer.y
            flickable.contentY = flickable.contentHeight - flickable.height
            compare(page.header.y, headerY)
            compare(page.footer.y, footerY)
        }
    }

    function test_texts() {
        const page = makePage(800)
        compare(page.header.pageTitle, "How to start using your Vaxon device ")
        const block = findChild(page, "textBlock")
        const texts = []
        for (let i = 0; i < block.children.length; ++i)
            texts.push(block.children[i].text)
        compare(texts, ["<b>1. Check the battery</b>", "Learn how to check the device's battery.",
                        "<b>2. Fingerprint verification</b>",
                        "Learn how to perform fingerprint authentication and select the connection mode of the device.",
                        "<b>3. Use your device as a FIDO authenticator</b>",
                        "Use the Vaxon device to log in by selecting NFC or BLE mode and using it for MFA or passwordless login."])
        const image = grabImage(page)
        const wrong = Picture.pageProblem(image, page, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir)
            image.save(screenshotDir + "/tutorials-howtostart.png")
    }
}
