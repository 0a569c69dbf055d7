import QtQuick
import QtQuick.Layouts
import QtTest
import VaxonControls
import "../shared/picturecheck.js" as Picture

// The standard page header: its heights, which buttons it shows for each
// slot setting, where they sit and which signal each emits.
TestCase {
    id: testCase
    name: "CommonToolbar"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true
    width: 393
    height: 800

    // Frees the pictures drawn here while the window still exists, so their
    // textures do not outlive it (see controlsfakes.cpp).
    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Component {
        id: toolbarComponent
        CommonToolbar { width: 393 }
    }

    SignalSpy { id: backSpy; signalName: "backButtonClicked" }
    SignalSpy { id: closeSpy; signalName: "closeButtonClicked" }
    SignalSpy { id: searchSpy; signalName: "searchButtonClicked" }
    SignalSpy { id: infoSpy; signalName: "infoButtonClicked" }
    SignalSpy { id: supportSpy; signalName: "supportButtonClicked" }

    readonly property var spies: ({ back: backSpy, close: closeSpy, search: searchSpy, info: infoSpy, support: supportSpy })

    function makeToolbar(properties) {
        const toolbar = createTemporaryObject(toolbarComponent, testCase, properties || {})
        verify(toolbar)
        for (const name in spies) {
            spies[name].clear()
            spies[name].target = toolbar
        }
        return toolbar
    }

    function slotItem(toolbar, loaderName) {
        const row = findChild(toolbar, "toolButtonAreaLoader").item
        const loader = findChild(row, loaderName)
        return loader ? loader.item : null
    }

    function component(toolbar, name) {
        return name ? toolbar[name + "ButtonComponent"] : null
    }

    // Checks the picture of `item` (its size, and that it is not one colour)
    // and saves it when the run asks for pictures.
    function save(item, name) {
        const image = grabImage(item)
        const wrong = Picture.problem(image, item)
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir)
            image.save(screenshotDir + "/" + name + ".png")
    }

    function test_heights_data() {
        return [
            { tag: "back, close, one-line title", left: "back", right: "close", title: "Settings", height: 92 },
            { tag: "empty title keeps its line", left: "back", right: "close", title: "", height: 92 },
            { tag: "no buttons keep their row", left: "", right: "", title: "Settings", height: 92 },
            { tag: "title removed", left: "", right: "search", title: "Support", removeTitle: true, height: 56 },
            { tag: "bottom area added", left: "back", right: "close", title: "Step", bottom: true, height: 100 },
            { tag: "bottom area added and removed", left: "back", right: "close", title: "Step", bottom: true, removeBottom: true, height: 92 },
        ]
    }

    function test_heights(data) {
        const toolbar = makeToolbar({ pageTitle: data.title })
        toolbar.leftButton = component(toolbar, data.left)
        toolbar.rightButton = component(toolbar, data.right)
        if (data.removeTitle) {
            toolbar.titleArea = emptyTitle
            toolbar.titleLoaderMiminumHeight = 0
        }
        if (data.bottom) {
            waitForRendering(toolbar)
            toolbar.bottomArea = progressStrip
        }
        if (data.bottom) {
            waitForRendering(toolbar)
            const area = findChild(toolbar, "bottomAreaLoader")
            compare(area.width, toolbar.width)
            compare(area.item.width, toolbar.width)
        }
        if (data.removeBottom) {
            waitForRendering(toolbar)
            toolbar.bottomArea = null
        }
        waitForRendering(toolbar)
        compare(toolbar.implicitHeight, data.height)
        compare(toolbar.height, data.height)
    }

    Component { id: emptyTitle; Item {} }
    Component { id: progressStrip; Rectangle { implicitHeight: 8; color: "#6C47E2" } }

    // Which buttons show for each setting of the two slots, and where.
    function test_slots_data() {
        const rows = []
        for (const left of ["", "back", "search", "info"])
            for (const right of ["", "close", "support", "search", "info"])
                rows.push({ tag: (left || "none") + " | " + (right || "none"), left: left, right: right })
        return rows
    }

    function test_slots(data) {
        const toolbar = makeToolbar({ pageTitle: "Title" })
        toolbar.leftButton = component(toolbar, data.left)
        toolbar.rightButton = component(toolbar, data.right)
        waitForRendering(toolbar)
        const left = slotItem(toolbar, "leftButtonLoader")
        const right = slotItem(toolbar, "rightButtonLoader")
        compare(left !== null, data.left !== "")
        compare(right !== null, data.right !== "")

        if (left) {
            // 20 px margin plus 9 px slot margin.
            compare(left.mapToItem(toolbar, 0, 0).x, 29)
            mouseClick(left, left.width / 2, left.height / 2)
        }
        if (right) {
            const rightEdge = right.mapToItem(toolbar, right.width, 0).x
            compare(toolbar.width - rightEdge, 29)
            mouseClick(right, right.width / 2, right.height / 2)
        }
        // Each shown button emits its own signal once, and nothing else fires.
        const expected = { back: 0, close: 0, search: 0, info: 0, support: 0 }
        if (data.left)
            expected[data.left] += 1
        if (data.right)
            expected[data.right] += 1
        for (const name in spies)
            compare(spies[name].count, expected[name], name + "ButtonClicked")
    }

    function test_supportLinkOnTheRight() {
        const toolbar = makeToolbar({ pageTitle: "Need help?" })
        toolbar.rightButton = toolbar.supportButtonComponent
        waitForRendering(toolbar)
        const link = slotItem(toolbar, "rightButtonLoader")
        compare(link.width, 92)
        compare(toolbar.width - link.mapToItem(toolbar, link.width, 0).x, 29)
    }

    function test_appMargins() {
        const toolbar = makeToolbar({ pageTitle: "Authenticate", appMargins: 9 })
        toolbar.leftButton = toolbar.backButtonComponent
        waitForRendering(toolbar)
        const back = slotItem(toolbar, "leftButtonLoader")
        compare(back.mapToItem(toolbar, 0, 0).x, 18)
        const title = findChild(toolbar, "titleAreaLoader")
        compare(title.x, 9)
        compare(title.width, toolbar.width - 18)
    }

    function test_defaults() {
        const toolbar = makeToolbar()
        compare(toolbar.appMargins, settings.gutterSize)
        compare(toolbar.pageTitleAlignment, Text.AlignLeft)
        compare(toolbar.titleLoaderMiminumHeight, 36)
        compare(toolbar.leftButton, null)
        compare(toolbar.rightButton, null)
        compare(toolbar.leftPadding, 0)
        compare(toolbar.rightPadding, 0)
        compare(toolbar.topPadding, 16)
        compare(toolbar.bottomPadding, 0)
        const title = findChild(toolbar, "titleAreaLoader")
        compare(title.x, 20)
        compare(title.width, toolbar.width - 40)
        compare(title.item.wrapMode, Text.WordWrap)
        // The title lies above the button row and the bottom area.
        verify(title.z > findChild(toolbar, "toolButtonAreaLoader").z)
    }

    function test_titleWrapsWithinMargins() {
        const toolbar = makeToolbar({ pageTitle: "Choose the finger you want to enrol first",
                                      pageTitleAlignment: Text.AlignHCenter })
        waitForRendering(toolbar)
        const title = findChild(toolbar, "titleAreaLoader").item
        compare(title.horizontalAlignment, Text.AlignHCenter)
        verify(title.lineCount > 1)
        verify(title.contentWidth <= toolbar.width - 40)
        compare(toolbar.implicitHeight, 56 + 36 * title.lineCount)
    }

    function test_switchingSlots() {
        const toolbar = makeToolbar({ pageTitle: "Title" })
        toolbar.leftButton = toolbar.backButtonComponent
        waitForRendering(toolbar)
        const first = slotItem(toolbar, "leftButtonLoader")
        verify(first)
        toolbar.leftButton = null
        compare(slotItem(toolbar, "leftButtonLoader"), null)
        toolbar.leftButton = toolbar.infoButtonComponent
        const info = slotItem(toolbar, "leftButtonLoader")
        compare(info.width, 24)
        mouseClick(info, 12, 12)
        compare(infoSpy.count, 1)
        compare(backSpy.count, 0)
    }

    Component {
        id: gallery
        Rectangle {
            color: "#030711"
            width: 393
            height: column.implicitHeight
            property alias column: column
            Column {
                id: column
                width: parent.width
                CommonToolbar {
                    width: parent.width
                    pageTitle: "Settings"
                    leftButton: backButtonComponent
                    rightButton: closeButtonComponent
                }
                CommonToolbar {
                    width: parent.width
                    pageTitle: "Pair your ring"
                    pageTitleAlignment: Text.AlignHCenter
                    leftButton: backButtonComponent
                    rightButton: supportButtonComponent
                }
                CommonToolbar {
                    width: parent.width
                    titleArea: Component { Item {} }
                    titleLoaderMiminumHeight: 0
                    rightButton: searchButtonComponent
                }
                CommonToolbar {
                    width: parent.width
                    pageTitle: "Light patterns"
                    leftButton: backButtonComponent
                    rightButton: infoButtonComponent
                }
                CommonToolbar {
                    width: parent.width
                    pageTitle: "A page title that is too long for one line"
                    leftButton: backButtonComponent
                    rightButton: closeButtonComponent
                    bottomArea: Component {
                        Rectangle { implicitHeight: 8; color: "#6C47E2"; radius: 4 }
                    }
                }
                ToolBarButtons {
                    width: parent.width
                    goBackVisible: true
                    needHelpVisible: true
                }
            }
        }
    }

    function test_zGallery() {
        const page = createTemporaryObject(gallery, testCase)
        waitForRendering(page)
        verify(page.height > 92 * 4)
        save(page, "controls-toolbars")
    }
}
