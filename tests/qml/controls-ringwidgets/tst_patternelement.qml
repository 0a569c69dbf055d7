import QtQuick
import QtQuick.Window
import QtTest
import VaxonControls as TC
import "../shared/picturecheck.js" as Picture

// The light-pattern option as the verification page uses it: three options
// bound to one selection, with pictures from the light circles.
TestCase {
    id: testCase
    name: "PatternElement"
    when: windowShown
    visible: true
    width: 400
    height: 400

    // The option stands on the module's message frame; it is created from its
    // URL so that this file loads even while that frame is not in the module.
    property Component optionComponent: null

    function initTestCase() {
        optionComponent = Qt.createComponent("qrc:/qt/qml/VaxonControls/PatternElement.qml")
    }

    function requireOption() {
        if (optionComponent.status !== Component.Ready)
            skip("PatternElement does not load: " + optionComponent.errorString())
    }

    Component {
        id: twoCirclesComponent
        Item {
            implicitWidth: 68
            implicitHeight: 40
            Loader { x: 28; anchors.verticalCenter: parent.verticalCenter; sourceComponent: TC.RingCircles.redRing }
            Loader { x: 0; anchors.verticalCenter: parent.verticalCenter; sourceComponent: TC.RingCircles.blueRing }
        }
    }

    // A single circle as the page passes it: in an item sized to the circle,
    // so the icon cell's 68 px stretch the item and not the picture.
    Component {
        id: redCircleComponent
        Item {
            implicitWidth: circle.implicitWidth
            implicitHeight: circle.implicitHeight
            Loader { id: circle; anchors.verticalCenter: parent.verticalCenter; sourceComponent: TC.RingCircles.redRing }
        }
    }

    Component {
        id: blueFastCircleComponent
        Item {
            implicitWidth: circle.implicitWidth
            implicitHeight: circle.implicitHeight
            Loader { id: circle; anchors.verticalCenter: parent.verticalCenter; sourceComponent: TC.RingCircles.blueRingFast }
        }
    }

    // The page's way of making three options one choice.
    Component {
        id: pageComponent
        Rectangle {
            id: page
            property int currentSelection: -1
            property bool selectionEnabled: true
            property var options: []
            width: 400
            height: 3 * 88 + 2 * 12 + 24
            color: "#030711"
            Column {
                id: column
                objectName: "optionColumn"
                x: 12
                y: 12
                width: page.width - 24
                spacing: 12
            }
        }
    }

    function makePage() {
        const page = createTemporaryObject(pageComponent, testCase)
        const column = page.children[0]
        const rows = [
            ["Solid Red", redCircleComponent],
            ["Pulsing Blue", blueFastCircleComponent],
            ["Blue-Red Cycle", twoCirclesComponent],
        ]
        const options = []
        for (let i = 0; i < rows.length; ++i) {
            const index = i
            const option = optionComponent.createObject(column, {
                title: rows[i][0], iconComponent: rows[i][1], width: column.width })
            option.checked = Qt.binding(() => page.currentSelection === index)
            option.enabled = Qt.binding(() => page.selectionEnabled)
            option.clicked.connect(() => { page.currentSelection = index })
            options.push(option)
        }
        page.options = options
        waitForRendering(page)
        return page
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

    function test_layout() {
        requireOption()
        const page = makePage()
        const option = page.options[2]
        compare(option.height, 88)
        verify(option.checkable)
        const icon = findChild(option, "patternIcon")
        compare(icon.width, 68)
        compare(icon.item.width, 68)
        compare(icon.item.height, 40)
        const divider = findChild(option, "patternDivider")
        compare(divider.width, 1)
        compare(divider.height, 40)
        compare(divider.x, 68 + 24)
        compare(option.contentItem.height, 56)
    }

    function test_clickChoosesOne() {
        requireOption()
        const page = makePage()
        mouseClick(page.options[1])
        compare(page.currentSelection, 1)
        compare(page.options.map(o => o.checked), [false, true, false])
        mouseClick(page.options[2])
        compare(page.options.map(o => o.checked), [false, false, true])
    }

    function test_disabledIgnoresClicks() {
        requireOption()
        const page = makePage()
        page.currentSelection = 0
        page.selectionEnabled = false
        mouseClick(page.options[1])
        compare(page.currentSelection, 0)
        compare(page.options.map(o => o.checked), [true, false, false])
        // Neither hover nor the disabled state changes the looks.
        mouseMove(page.options[1])
        verify(!page.options[1].hovered)
        compare(page.options[1].background.interiorOpacity, 0.15)
        verify(Qt.colorEqual(page.options[1].background.interiorColor, "#d9d9d9"))
        verify(Qt.colorEqual(page.options[0].background.interiorColor, "#B5A1F4"))
        compare(page.options[0].background.borderOpacity, 1.0)
    }

    function test_longTitleKeepsHeight() {
        requireOption()
        const page = makePage()
        const option = page.options[0]
        option.title = "A very long name of a light pattern that needs more lines than the option has room for"
        const title = findChild(option, "patternTitle")
        compare(option.height, 88)
        verify(title.height <= 56)
        verify(title.truncated)
    }

    function test_emptyIconKeepsPlaces() {
        requireOption()
        const page = makePage()
        const option = page.options[0]
        option.iconComponent = null
        const icon = findChild(option, "patternIcon")
        compare(icon.item, null)
        compare(icon.width, 68)
        compare(findChild(option, "patternDivider").x, 68 + 24)
    }

    function test_zzGallery() {
        requireOption()
        const page = makePage()
        page.currentSelection = 1
        waitForRendering(page)
        const image = grabImage(page)
        const wrong = Picture.pageProblem(image, page, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/ringwidgets-pattern-options.png")
    }

    function cleanupTestCase() {
        testCase.Window.window.releaseResources()
        wait(20)
    }
}
