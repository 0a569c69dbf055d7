import QtQuick
import QtQuick.Window
import QtTest
import VaxonControls as TC
import "../shared/picturecheck.js" as Picture

// Step bars and the progress circle: segment widths and fills, clamping,
// mirroring, the animated header bar and the arc of the circle.
TestCase {
    id: testCase
    name: "Progress"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: barComponent
        Rectangle {
            id: barFrame
            property alias bar: bar
            property bool mirror: false
            width: 300
            height: 4
            color: "#030711"
            TC.ProgressBarWithSteps {
                id: bar
                width: 300
                LayoutMirroring.enabled: barFrame.mirror
            }
        }
    }

    Component {
        id: toolBarComponent
        Item {
            property alias progress: progress
            width: 320
            height: 40
            TC.ToolBarProgress {
                id: progress
                from: 0
                to: 5
                divisionSteps: 5
                value: 1
            }
        }
    }

    Component {
        id: circleComponent
        Rectangle {
            property alias circle: circle
            width: 100
            height: 100
            color: "#030711"
            TC.ProgressCircle {
                id: circle
                anchors.fill: parent
            }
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

    function segments(bar) {
        const row = findChild(bar, "segmentRow")
        const found = []
        for (let i = 0; i < row.children.length; ++i) {
            if (row.children[i].objectName.startsWith("segment"))
                found.push(row.children[i])
        }
        return found
    }

    // Visible fill of a segment: the clip shows at most the segment itself.
    function shownFill(segment) {
        const fill = findChild(segment, "fill")
        return fill.visible ? Math.min(fill.width, segment.width) : -1
    }

    function test_segments_data() {
        return [
            // Worked example: 300 px, five segments of 56.8, value 2.5 of 5.
            { tag: "worked example", steps: 5, from: 0, to: 5, value: 2.5,
              width: 56.8, fills: [56.8, 56.8, 28.4, -1, -1] },
            { tag: "whole value: next segment starts at 0", steps: 5, from: 0, to: 5, value: 3,
              width: 56.8, fills: [56.8, 56.8, 56.8, 0, -1] },
            { tag: "one segment by default", steps: 1, from: 0, to: 1, value: 0.5,
              width: 300, fills: [150] },
            { tag: "above the range is held full", steps: 2, from: 0, to: 2, value: 7,
              width: 148, fills: [148, 148] },
            { tag: "below the range is held empty", steps: 2, from: 0, to: 2, value: -3,
              width: 148, fills: [0, -1] },
            { tag: "from equals to: empty", steps: 3, from: 2, to: 2, value: 2,
              width: (300 - 8) / 3, fills: [0, -1, -1] },
            { tag: "no segments", steps: 0, from: 0, to: 1, value: 1, width: 0, fills: [] },
        ]
    }

    function test_segments(data) {
        const frame = createTemporaryObject(barComponent, testCase)
        const bar = frame.bar
        bar.divisionSteps = data.steps
        bar.from = data.from
        bar.to = data.to
        bar.value = data.value
        waitForRendering(frame)
        compare(bar.implicitHeight, 4)
        compare(bar.height, 4)
        const found = segments(bar)
        compare(found.length, data.fills.length)
        for (let i = 0; i < found.length; ++i) {
            fuzzyCompare(found[i].width, data.width, 1e-9, "segment " + i + " width")
            compare(found[i].height, 4)
            fuzzyCompare(found[i].x, i * (data.width + 4), 1e-9, "segment " + i + " x")
            fuzzyCompare(shownFill(found[i]), data.fills[i], 1e-9, "segment " + i + " fill")
        }
    }

    function isFilled(image, x) {
        return image.blue(x, 2) > 200      // full lavender, not the 20 % track
    }

    function test_workedExampleDrawn() {
        const frame = createTemporaryObject(barComponent, testCase)
        frame.bar.divisionSteps = 5
        frame.bar.to = 5
        frame.bar.value = 2.5
        waitForRendering(frame)
        const image = grabImage(frame)
        // Segment 2 spans 121.6 .. 178.4 and is filled up to 150.
        verify(isFilled(image, 30))
        verify(isFilled(image, 140))
        verify(!isFilled(image, 160))
        verify(!isFilled(image, 119))          // the gap before segment 2
        verify(!isFilled(image, 250))
        verify(image.blue(250, 2) > 40)        // the track still shows
        if (screenshotDir !== "")
            image.save(screenshotDir + "/ringwidgets-stepbar-worked-example.png")
    }

    function test_mirroredFillsFromTheRight() {
        const frame = createTemporaryObject(barComponent, testCase)
        frame.mirror = true
        verify(frame.bar.mirrored)
        frame.bar.value = 0.5
        waitForRendering(frame)
        const image = grabImage(frame)
        verify(isFilled(image, 225))
        verify(!isFilled(image, 75))
    }

    function test_toolBarProgressFrame() {
        const frame = createTemporaryObject(toolBarComponent, testCase)
        const progress = frame.progress
        compare(progress.implicitWidth, 320)
        compare(progress.implicitHeight, 20)
        const bar = findChild(progress, "toolBarProgressBar")
        compare(bar.x, 9)
        compare(bar.width, 320 - 18)
        compare(bar.y, 16)
        compare(bar.height, 4)
        // The value given at creation shows at once.
        compare(bar.value, 1)
        progress.divisionSteps = 0
        compare(segments(bar).length, 0)
        compare(progress.implicitHeight, 20)
    }

    function test_toolBarProgressAnimates() {
        const frame = createTemporaryObject(toolBarComponent, testCase)
        const bar = findChild(frame.progress, "toolBarProgressBar")
        frame.progress.value = 3
        // Runs on through segment 1 into segment 2 within one animation.
        tryVerify(() => bar.value > 1 && bar.value < 3, 250, "the value moves in steps")
        tryCompare(bar, "value", 3, 1000)
        const found = segments(bar)
        fuzzyCompare(shownFill(found[2]), found[2].width, 1e-9)
        compare(shownFill(found[3]), 0)
    }

    function arcAt(image, x, y) {
        return image.blue(x, y) > 150
    }

    function test_circle_data() {
        // Probes on the radius of 46 in a 100 px square (line width 4).
        return [
            { tag: "nothing", progress: 0, right: false, bottom: false, left: false },
            { tag: "quarter", progress: 0.25, right: true, bottom: false, left: false },
            { tag: "half", progress: 0.5, right: true, bottom: true, left: false },
            { tag: "whole", progress: 1, right: true, bottom: true, left: true },
            { tag: "more than whole", progress: 1.5, right: true, bottom: true, left: true },
        ]
    }

    function test_circle(data) {
        const frame = createTemporaryObject(circleComponent, testCase)
        frame.circle.progress = 0.01
        frame.circle.progress = data.progress
        waitForRendering(frame)
        wait(50)
        const image = grabImage(frame)
        compare(arcAt(image, 96, 50), data.right, "right " + image.pixel(96, 50))
        compare(arcAt(image, 50, 96), data.bottom, "bottom " + image.pixel(50, 96))
        compare(arcAt(image, 3, 50), data.left, "left " + image.pixel(3, 50))
        // Nothing is drawn outside the radius plus half the line.
        verify(!arcAt(image, 99, 50))
    }

    Component {
        id: galleryComponent
        Rectangle {
            width: 360
            height: 300
            color: "#030711"
            Column {
                x: 20
                y: 20
                width: 320
                spacing: 16
                TC.ProgressBarWithSteps { width: 320; divisionSteps: 5; to: 5; value: 2.5 }
                TC.ProgressBarWithSteps { width: 320; value: 0.3 }
                TC.ToolBarProgress { from: 0; to: 2; divisionSteps: 2; value: 1 }
                Row {
                    spacing: 24
                    Item {
                        width: 176
                        height: 176
                        TC.ProgressCircle { anchors.fill: parent; lineWidth: 8; progress: 1; linecolor: "#14D9D9D9" }
                        TC.ProgressCircle { anchors.fill: parent; lineWidth: 8; progress: 0.62 }
                    }
                    Item {
                        width: 100
                        height: 100
                        TC.ProgressCircle { anchors.fill: parent; progress: 0.25 }
                    }
                }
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
            image.save(screenshotDir + "/ringwidgets-progress.png")
        gallery.destroy()
        wait(0)
    }

    function cleanupTestCase() {
        testCase.Window.window.releaseResources()
        wait(20)
    }
}
