import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtTest
import VaxonStyle as TS
import "../shared/picturecheck.js" as Picture

// A phone-sized visible test case on the app's background, with what the
// security-key tutorial tests share: finding the frame's parts, counting the
// filled step segments, spies and saving pictures of the window.
TestCase {
    id: testCase

    width: 393
    height: 800
    when: windowShown
    visible: true

    Rectangle { anchors.fill: parent; color: TS.VaxonStyleDefs.appBgColor }

    Component { id: spyComponent; SignalSpy {} }

    function spyOn(target, names) {
        const spies = {}
        for (const name of names)
            spies[name] = createTemporaryObject(spyComponent, testCase, { target: target, signalName: name })
        return spies
    }

    function compareCounts(spies, expected, what) {
        for (const name in spies)
            compare(spies[name].count, expected[name] || 0, (what ? what + ": " : "") + name)
    }

    function titleOf(page) { return findChild(page, "stepToolbar").pageTitle }
    function shownTitle(page) { return findChild(page.header, "titleAreaLoader").item.text }

    function backButton(page) { return findChild(page.header, "leftButtonLoader").item }
    function closeButton(page) { return findChild(page.header, "rightButtonLoader").item }

    function filledSegments(page) {
        const bar = findChild(page, "stepProgress")
        verify(bar)
        // By width alone: the steps a host keeps under the one on show are
        // hidden, and so is everything in them.
        let filled = 0
        for (let i = 0; i < bar.divisionSteps; ++i) {
            const segment = findChild(bar, "segment" + i)
            if (segment.width > 0 && findChild(segment, "fill").width >= segment.width - 0.5)
                ++filled
        }
        return { segments: bar.divisionSteps, filled: filled }
    }

    function sheetPart(sheet, name) { return findChild(sheet.contentItem, name) }

    // Checks the picture of the whole window (help sheets live in its
    // overlay) and saves it when the run names a screenshot folder.
    function savePicture(name) {
        const window = Window.window.contentItem
        const image = grabImage(window)
        const wrong = Picture.pageProblem(image, window, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", name + ": " + wrong)
        if (typeof screenshotDir !== "undefined" && screenshotDir)
            image.save(screenshotDir + "/" + name + ".png")
    }

    function releasePictures() {
        Window.window.releaseResources()
        wait(20)
    }
}
