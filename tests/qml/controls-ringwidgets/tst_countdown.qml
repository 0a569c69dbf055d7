import QtQuick
import QtQuick.Window
import QtTest
import VaxonControls as TC
import VaxonStyle as TS
import "../shared/picturecheck.js" as Picture

// The countdown of the light-pattern check: whole seconds with "s", red below
// 6 seconds, and an arc of the elapsed time drawn clockwise from the top.
TestCase {
    id: testCase
    name: "Countdown"
    when: windowShown
    visible: true
    width: 200
    height: 200

    Component {
        id: counterComponent
        Rectangle {
            property alias counter: counter
            width: 40
            height: 40
            color: "#030711"
            TC.TimeoutCounter { id: counter }
        }
    }

    function findChild(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findChild(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function test_secondsText_data() {
        return [
            { tag: "6 is white", seconds: 6, text: "6s", red: false },
            { tag: "5.99 is red", seconds: 5.99, text: "5s", red: true },
            { tag: "start", seconds: 30, text: "30s", red: false },
            { tag: "half", seconds: 15, text: "15s", red: false },
            { tag: "fraction", seconds: 6.5, text: "6s", red: false },
            { tag: "end", seconds: 0, text: "0s", red: true },
        ]
    }

    function test_secondsText(data) {
        const frame = createTemporaryObject(counterComponent, testCase)
        frame.counter.timeoutMax = 30
        frame.counter.timeoutSeconds = data.seconds
        const label = findChild(frame.counter, "secondsText")
        compare(label.text, data.text)
        const expected = data.red ? TS.VaxonStyleDefs.redColor : TS.VaxonStyleDefs.neutralWhite
        verify(Qt.colorEqual(label.color, expected), String(label.color))
        verify(Qt.colorEqual(frame.counter.textColor, expected))
    }

    function test_defaults() {
        const frame = createTemporaryObject(counterComponent, testCase)
        compare(frame.counter.width, 40)
        compare(frame.counter.height, 40)
        compare(findChild(frame.counter, "secondsText").text, "0s")
        verify(Qt.colorEqual(frame.counter.textColor, TS.VaxonStyleDefs.redColor))
    }

    // Is the lavender arc drawn at this pixel? The probes lie on the arc's
    // circle (radius 19 around the centre), far from the text.
    function onArc(image, x, y) {
        return image.blue(x, y) > 180 && image.red(x, y) > 120 && image.green(x, y) > 100
    }

    function test_arc_data() {
        // right = three o'clock, bottom = six, left = nine.
        return [
            { tag: "start: nothing elapsed", seconds: 30, max: 30, right: false, bottom: false, left: false },
            { tag: "half time: right half", seconds: 15, max: 30, right: true, bottom: true, left: false },
            { tag: "end: full circle", seconds: 0, max: 30, right: true, bottom: true, left: true },
            { tag: "defaults: full circle", seconds: 0, max: 1, right: true, bottom: true, left: true },
            { tag: "max below 1 counts as 1", seconds: 0, max: 0.5, right: true, bottom: true, left: false },
        ]
    }

    function test_arc(data) {
        const frame = createTemporaryObject(counterComponent, testCase)
        frame.counter.timeoutMax = data.max
        frame.counter.timeoutSeconds = 29      // a change, so the arc repaints
        frame.counter.timeoutSeconds = data.seconds
        waitForRendering(frame)
        wait(50)
        const image = grabImage(frame)
        compare(onArc(image, 38, 20), data.right, "right " + image.pixel(38, 20))
        compare(onArc(image, 20, 38), data.bottom, "bottom " + image.pixel(20, 38))
        compare(onArc(image, 1, 20), data.left, "left " + image.pixel(1, 20))
    }

    function test_arcFollowsTheSeconds() {
        const frame = createTemporaryObject(counterComponent, testCase)
        frame.counter.timeoutMax = 30
        frame.counter.timeoutSeconds = 30
        waitForRendering(frame)
        wait(50)
        verify(!onArc(grabImage(frame), 1, 20))
        frame.counter.timeoutSeconds = 0
        tryVerify(() => onArc(grabImage(frame), 1, 20), 2000, "the arc is redrawn when the seconds change")
    }

    Component {
        id: galleryComponent
        Rectangle {
            width: 200
            height: 60
            color: "#030711"
            Row {
                anchors.centerIn: parent
                spacing: 16
                TC.TimeoutCounter { timeoutMax: 30; timeoutSeconds: 30 }
                TC.TimeoutCounter { timeoutMax: 30; timeoutSeconds: 21.5 }
                TC.TimeoutCounter { timeoutMax: 30; timeoutSeconds: 6 }
                TC.TimeoutCounter { timeoutMax: 30; timeoutSeconds: 5 }
            }
        }
    }

    function test_zzGallery() {
        const gallery = galleryComponent.createObject(testCase)
        waitForRendering(gallery)
        wait(50)
        const image = grabImage(gallery)
        const wrong = Picture.pageProblem(image, gallery, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/ringwidgets-countdown.png")
        gallery.destroy()
        wait(0)
    }

    function cleanupTestCase() {
        testCase.Window.window.releaseResources()
        wait(20)
    }
}
