import QtQuick
import QtTest
import VaxonStyle as TS

StyleTestCase {
    id: testCase
    name: "PopupAndDrawer"

    readonly property color blackNeutral: "#030711"
    readonly property color dim: "#A6030711"

    Component {
        id: popupComponent
        TS.Popup {
            x: 40; y: 100; width: 300; height: 200
            Item { implicitWidth: 100; implicitHeight: 50 }
        }
    }
    Component {
        id: drawerComponent
        TS.Drawer {
            width: 300; height: testCase.height
            Item { implicitWidth: 100; implicitHeight: 50 }
        }
    }
    Component { id: redPage; Rectangle { anchors.fill: parent; color: "red" } }

    function cleanup() {
        animationClock.thaw()
        // Let closing popups finish before the next case.
        wait(0)
    }

    function test_implicitSize() {
        const popup = createTemporaryObject(popupComponent, stage)
        compare(popup.implicitWidth, 100)
        compare(popup.implicitHeight, 50)
        compare(popup.bgColor, Qt.color("#0ED9D9D9"))
    }

    // On the animation clock: the fade ends after 150 ms, the shrink after 220.
    function test_enterShrinksAndFadesIn() {
        const popup = createTemporaryObject(popupComponent, stage)
        animationClock.freeze()
        popup.open()
        fuzzyCompare(popup.scale, 1.5, 0.05)
        fuzzyCompare(popup.opacity, 0.0, 0.05)
        animationClock.step(150)
        compare(popup.opacity, 1.0)
        verify(popup.scale > 1.0 && popup.scale < 1.1, "still shrinking: " + popup.scale)
        animationClock.step(80)
        compare(popup.scale, 1.0)
        animationClock.thaw()
        tryCompare(popup, "opened", true)
    }

    function test_exitFadesWithoutScaling() {
        const popup = createTemporaryObject(popupComponent, stage)
        popup.open()
        tryCompare(popup, "opened", true, 1000)
        animationClock.freeze()
        popup.close()
        animationClock.step(75)
        verify(popup.opacity > 0 && popup.opacity < 0.9, "fading: " + popup.opacity)
        compare(popup.scale, 1.0)
        compare(popup.visible, true)
        animationClock.step(80)
        animationClock.thaw()
        tryCompare(popup, "visible", false, 1000)
    }

    // Rounded top corners, square bottom corners, no outline along the bottom,
    // and an opaque sheet: the red page never shows through it.
    function test_sheetShape() {
        createTemporaryObject(redPage, stage)
        const popup = createTemporaryObject(popupComponent, stage, { modal: false, dim: false })
        popup.open()
        tryCompare(popup, "opened", true, 1000)
        const image = grabImage(stage)
        const sheet = image.pixel(40 + 150, 100 + 100)
        verify(sheet.r < 0.1, "opaque sheet: " + sheet)
        verify(near(image.pixel(40 + 2, 100 + 2), Qt.color("red"), 3), "rounded top-left corner")
        verify(near(image.pixel(40 + 299 - 2, 100 + 2), Qt.color("red"), 3), "rounded top-right corner")
        verify(near(image.pixel(40 + 1, 100 + 199), sheet, 6), "square bottom-left corner")
        verify(near(image.pixel(40 + 150, 100 + 199), sheet, 3), "no outline along the bottom")
        verify(!near(image.pixel(40 + 150, 100), sheet, 3), "an outline along the top")
        popup.close()
        tryCompare(popup, "visible", false, 1000)
    }

    function test_modalDimmingFades_data() {
        return [ { tag: "popup", component: popupComponent }, { tag: "drawer", component: drawerComponent } ]
    }

    function test_modalDimmingFades(data) {
        createTemporaryObject(redPage, stage)
        const popup = createTemporaryObject(data.component, stage, { modal: true })
        const dimmed = over(Qt.rgba(dim.r, dim.g, dim.b, 1), dim.a, Qt.color("red"))
        popup.open()
        // A point of the page that the sheet does not cover.
        const x = testCase.width - 5, y = 5
        tryVerify(() => near(grabImage(stage).pixel(x, y), dimmed, 4), 1000, "dimmed")
        popup.close()
        tryVerify(() => near(grabImage(stage).pixel(x, y), Qt.color("red"), 3), 1000, "dimming gone")
    }

    function test_drawerLayout() {
        const drawer = createTemporaryObject(drawerComponent, stage)
        compare([drawer.leftPadding, drawer.rightPadding, drawer.topPadding, drawer.bottomPadding],
                [20, 20, 16, 16])
        const bg = drawer.background
        compare(bg.interiorColor, blackNeutral)
        compare(bg.interiorOpacity, 1.0)
        compare(bg.borderColor, Qt.color("#F9FAFB"))
        compare(bg.borderRadius, 16)
        compare(bg.borderOpacity, 0.3)
        verify(String(drawer.parent).indexOf("QQuickOverlay") === 0, "shown on the overlay layer: " + drawer.parent)
    }

    function test_drawerSlide() {
        const drawer = createTemporaryObject(drawerComponent, stage)
        animationClock.freeze()
        drawer.open()
        animationClock.step(60)
        verify(drawer.position > 0 && drawer.position < 1, "slides in: " + drawer.position)
        animationClock.thaw()
        tryCompare(drawer, "position", 1.0, 2000)
        drawer.close()
        tryCompare(drawer, "position", 0.0, 2000)
    }

    function test_modelessDrawerDoesNotDim() {
        createTemporaryObject(redPage, stage)
        const drawer = createTemporaryObject(drawerComponent, stage, { modal: false })
        drawer.open()
        tryCompare(drawer, "position", 1.0, 2000)
        verify(near(grabImage(stage).pixel(testCase.width - 5, 5), Qt.color("red"), 3))
        drawer.close()
        tryCompare(drawer, "position", 0.0, 2000)
    }
}
