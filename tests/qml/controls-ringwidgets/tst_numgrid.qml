import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtTest
import VaxonControls as TC
import VaxonStyle as TS
import "../shared/picturecheck.js" as Picture

// Numbered instructions: numbers level with their texts, hidden cells moving
// the rest up, the text column's place, and the picture at a step's right.
TestCase {
    id: testCase
    name: "NumGrid"
    when: windowShown
    visible: true
    width: 400
    height: 600

    Component {
        id: gridComponent
        Rectangle {
            id: frame
            property alias grid: grid
            property bool stickHidesStep2: false
            width: 353
            height: grid.implicitHeight + 40
            color: "#030711"
            ColumnLayout {
                x: 20
                y: 20
                width: 313
                TC.NumGrid {
                    id: grid
                    Layout.preferredWidth: 313
                    Layout.maximumWidth: 313
                    TC.NumGridCounter { objectName: "counter1"; index: 1 }
                    TC.NumGridText {
                        objectName: "text1"
                        text: "Connect your device to its <font color=\"" + TS.VaxonStyleDefs.neutralWhite
                              + "\">charging cable</font>."
                    }
                    TC.NumGridCounter { objectName: "counter2"; index: 2; visible: !frame.stickHidesStep2 }
                    TC.NumGridText {
                        objectName: "text2"
                        visible: !frame.stickHidesStep2
                        text: "Connect the cable to a USB power supply and wait until the light turns green, which can take a while."
                    }
                    TC.NumGridCounter { objectName: "counter3"; index: frame.stickHidesStep2 ? 2 : 3 }
                    TC.NumGridTextWithRightImage {
                        objectName: "text3"
                        text: "Tap once to see the battery level."
                        rightComponent: TC.ActionIcons.actionTap1Time
                    }
                }
            }
        }
    }

    // A page's own wrap mode, as a value or as a binding, on a text cell.
    Component {
        id: wrapComponent
        TC.NumGridText {
            width: 150
            text: "Connect the cable to a USB power supply and wait until the light turns green."
        }
    }
    Component {
        id: boundWrapComponent
        TC.NumGridText {
            property bool oneLine: true
            width: 150
            wrapMode: oneLine ? Text.NoWrap : Text.WordWrap
            text: "Connect the cable to a USB power supply and wait until the light turns green."
        }
    }

    Component {
        id: bareCounterComponent
        TC.NumGrid {
            property alias counter: counter
            TC.NumGridCounter { id: counter }
            TC.NumGridText { text: "A step" }
        }
    }

    Component {
        id: tallPictureComponent
        Item {
            implicitWidth: 30
            implicitHeight: 90
        }
    }

    Component {
        id: imageRowComponent
        TC.NumGridTextWithRightImage {
            width: 300
            text: "Short text."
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

    // The text cell wraps words by default, and a wrap mode that the page
    // gives is kept after the cell is complete.
    function test_pageWrapModeIsKept_data() {
        return [
            { tag: "default word wrap", props: {}, wrapMode: Text.WordWrap, oneLine: false },
            { tag: "no wrap with elide", props: { wrapMode: Text.NoWrap, elide: Text.ElideRight },
              wrapMode: Text.NoWrap, oneLine: true },
            { tag: "wrap anywhere", props: { wrapMode: Text.WrapAnywhere }, wrapMode: Text.WrapAnywhere,
              oneLine: false },
        ]
    }

    // Lines laid out, from the height (the text's fixed line height is 20.8;
    // lineCount does not count the lines of rich text).
    function lines(cell) { return Math.round(cell.contentHeight / 20.8) }

    function test_pageWrapModeIsKept(data) {
        const cell = createTemporaryObject(wrapComponent, testCase, data.props)
        waitForRendering(cell)
        compare(cell.wrapMode, data.wrapMode)
        compare(lines(cell) === 1, data.oneLine, "lines: " + lines(cell))
    }

    function test_pageWrapBindingIsKept() {
        const cell = createTemporaryObject(boundWrapComponent, testCase)
        waitForRendering(cell)
        compare(cell.wrapMode, Text.NoWrap)
        compare(lines(cell), 1)
        cell.oneLine = false
        compare(cell.wrapMode, Text.WordWrap, "the page's binding still decides")
        verify(lines(cell) > 1, "lines: " + lines(cell))
    }

    function test_counterWithoutIndexShowsOne() {
        const grid = createTemporaryObject(bareCounterComponent, testCase)
        compare(grid.counter.text, "1")
        grid.counter.index = 4
        compare(grid.counter.text, "4")
    }

    function test_numbersStandLevelWithTheirTexts() {
        const frame = createTemporaryObject(gridComponent, testCase)
        const grid = frame.grid
        waitForRendering(frame)
        compare(grid.columns, 2)
        for (const step of ["1", "2", "3"]) {
            const counter = findChild(grid, "counter" + step)
            const text = findChild(grid, "text" + step)
            compare(counter.x, 0)
            compare(counter.y, text.y, "step " + step)
            verify(text.x >= 29, "text column starts at " + text.x)
        }
        compare(findChild(grid, "counter2").text, "2")
        // Placed in a column as the pages do, each row is as tall as its
        // wrapped text: no step is pushed down by a stale, taller estimate.
        const text1 = findChild(grid, "text1")
        compare(text1.wrapMode, Text.WordWrap)
        verify(Math.abs(text1.height - text1.implicitHeight) < 1, text1.height + " for " + text1.implicitHeight)
        verify(Math.abs(findChild(grid, "counter2").y - (text1.implicitHeight + grid.rowSpacing)) < 1,
               findChild(grid, "counter2").y)
        verify(Math.abs(grid.height - grid.implicitHeight) < 1)
        // A long text wraps in its own column.
        const text2 = findChild(grid, "text2")
        verify(text2.height > 2 * 20, text2.height + " high, " + text2.width + " wide")
        verify(Qt.colorEqual(text2.color, TS.VaxonStyleDefs.neutralWhiteT85))
        verify(Qt.colorEqual(findChild(grid, "counter1").color, TS.VaxonStyleDefs.neutralWhite))
        waitForRendering(frame)
        const picture = grabImage(frame)
        const wrong = Picture.pageProblem(picture, frame, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir !== "")
            picture.save(screenshotDir + "/ringwidgets-numgrid.png")
    }

    function test_hiddenCellsMoveTheRestUp() {
        const frame = createTemporaryObject(gridComponent, testCase, { stickHidesStep2: true })
        const grid = frame.grid
        waitForRendering(frame)
        const text1 = findChild(grid, "text1")
        const counter3 = findChild(grid, "counter3")
        const text3 = findChild(grid, "text3")
        compare(counter3.x, 0)
        compare(counter3.text, "2")
        compare(counter3.y, text3.y)
        compare(text3.x, text1.x)
        verify(Math.abs(counter3.y - (text1.y + text1.height + grid.rowSpacing)) < 1)
    }

    function test_pictureAtTheRight() {
        const row = createTemporaryObject(imageRowComponent, testCase)
        const loader = findChild(row, "rightPicture")
        compare(loader.item, null)
        row.rightComponent = tallPictureComponent
        const first = loader.item
        verify(first !== null)
        waitForItemPolished(row)
        // The picture keeps its size at the top right; the row is as tall as it.
        compare(first.width, 30)
        compare(row.implicitHeight, 90)
        compare(findChild(row, "stepText").y, 0)
        compare(loader.x + loader.width, 300)
        const gap = findChild(row, "pictureGap")
        verify(gap.width >= 12 && gap.width <= 24, gap.width)
        row.rightComponent = TC.ActionIcons.actionTap
        verify(loader.item !== first)
        compare(loader.item.implicitWidth, 41)
    }

    function cleanupTestCase() {
        testCase.Window.window.releaseResources()
        wait(20)
    }
}
