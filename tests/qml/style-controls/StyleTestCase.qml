import QtQuick
import QtQuick.Controls
import QtTest
import "colorcheck.js" as Check
import "../shared/picturecheck.js" as Picture

// A test case on a black stage, so a translucent colour c at opacity a reads
// back as c × a, with helpers to sample pixels.
TestCase {
    id: testCase

    property alias stage: stageItem
    width: 480
    height: 640
    when: windowShown
    // A test case is hidden by default; its stage must be drawn to be sampled.
    visible: true

    Rectangle {
        id: stageItem
        anchors.fill: parent
        color: "black"
    }

    // A test that holds the animation clock still (animationClock.freeze())
    // gets it running again after it, even when it fails.
    function cleanup() { animationClock.thaw() }

    function black() { return Qt.rgba(0, 0, 0, 1) }

    // Checks the pixel at (x, y) of `item` against `expected`. The whole stage
    // is grabbed, as the grab of a nested item does not follow its parents.
    function comparePixel(item, x, y, expected, what, tolerance) {
        const p = item.mapToItem(stageItem, x, y)
        const actual = grabImage(stageItem).pixel(Math.floor(p.x), Math.floor(p.y))
        verify(Check.near(actual, expected, tolerance),
               (what || "pixel") + " at " + x + "," + y + ": " + Check.describe(actual)
               + ", expected " + Check.describe(expected))
    }

    function over(colour, alpha, under) {
        return Check.blend(colour, under || black(), alpha)
    }

    function near(actual, expected, tolerance) { return Check.near(actual, expected, tolerance) }

    // Checks the picture of `item` (its size, and that it is not one colour)
    // and its layout (see layoutcheck.js; `options` adds to the popups of the
    // overlay and the pictures' ink), and saves it when the run asks for
    // pictures.
    function savePicture(item, name, options) {
        const image = grabImage(item)
        const wrong = Picture.pageProblem(image, item,
                                          Object.assign({ overlay: Overlay.overlay, ink: pictureInk }, options || {}))
        verify(wrong === "", name + ": " + wrong)
        if (typeof screenshotDir !== "undefined" && screenshotDir)
            image.save(screenshotDir + "/" + name + ".png")
    }
}
