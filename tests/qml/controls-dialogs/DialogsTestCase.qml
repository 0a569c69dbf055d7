import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import "../shared/picturecheck.js" as Picture

// A visible test case on a black stage in a phone-sized window, with helpers
// to sample pixels and to save pictures when the run asks for them.
TestCase {
    id: testCase

    property alias stage: stageItem

    width: 393
    height: 852
    when: windowShown
    // A test case is hidden by default; mouse events and grabs need it shown.
    visible: true

    Rectangle {
        id: stageItem
        anchors.fill: parent
        color: "black"
    }

    function channels(c) {
        return [Math.round(c.r * 255), Math.round(c.g * 255), Math.round(c.b * 255)]
    }

    // The colour `over` at opacity `alpha` painted on `under` (black by default).
    function blend(over, alpha, under) {
        const u = under || Qt.rgba(0, 0, 0, 1)
        const a = alpha * over.a
        return Qt.rgba(over.r * a + u.r * (1 - a), over.g * a + u.g * (1 - a), over.b * a + u.b * (1 - a), 1)
    }

    function near(actual, expected, tolerance) {
        const a = channels(actual), e = channels(expected)
        for (let i = 0; i < 3; ++i) {
            if (Math.abs(a[i] - e[i]) > (tolerance === undefined ? 3 : tolerance))
                return false
        }
        return true
    }

    // The pixel at (x, y) of `item`, read from a grab of the whole window
    // (the grab of a nested item does not follow its parents).
    function pixelAt(item, x, y) {
        const p = item.mapToItem(null, x, y)
        return grabImage(Window.window.contentItem).pixel(Math.floor(p.x), Math.floor(p.y))
    }

    function comparePixel(item, x, y, expected, what, tolerance) {
        const actual = pixelAt(item, x, y)
        verify(near(actual, expected, tolerance),
               (what || "pixel") + " at " + x + "," + y + ": rgb(" + channels(actual)
               + "), expected rgb(" + channels(expected) + ")")
    }

    // Checks the picture of the whole window (its size, and that it is not
    // one colour) and its layout (see layoutcheck.js; `options` adds to the
    // popups of the overlay and the pictures' ink), and saves it when a
    // screenshot folder is given.
    function savePicture(name, options) {
        const window = Window.window.contentItem
        const image = grabImage(window)
        const wrong = Picture.pageProblem(image, window,
                                          Object.assign({ overlay: Overlay.overlay, ink: pictureInk }, options || {}))
        verify(wrong === "", name + ": " + wrong)
        if (typeof screenshotDir !== "undefined" && screenshotDir)
            image.save(screenshotDir + "/" + name + ".png")
    }

    // Drawn pictures keep scene-graph textures until the window lets them go;
    // tests that drew pictures call this after destroying their items.
    function releasePictures() {
        Window.window.releaseResources()
        wait(20)
    }
}
