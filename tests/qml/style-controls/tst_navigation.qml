import QtQuick
import QtTest
import QtQuick.Templates as T
import VaxonStyle as TS

StyleTestCase {
    id: testCase
    name: "TabBarStackSwipeAndPageIndicator"

    readonly property color primary100: "#B5A1F4"

    Component {
        id: tabBarComponent
        TS.TabBar {
            width: 300
            T.TabButton { implicitWidth: 80; implicitHeight: 40 }
            T.TabButton { implicitWidth: 80; implicitHeight: 44 }
            T.TabButton { implicitWidth: 80; implicitHeight: 40 }
        }
    }
    Component { id: tabComponent; T.TabButton { width: 120; implicitHeight: 40 } }
    Component { id: stackComponent; TS.StackView { width: 300; height: 200 } }
    // Records where a page stood when the stack let it go.
    property real removedAtX: NaN
    Component { id: pageComponent; Rectangle { color: "gray"; T.StackView.onRemoved: testCase.removedAtX = x } }
    Component {
        id: swipeComponent
        TS.SwipeView {
            x: 0; y: 0; height: 200
            Rectangle { color: "red" }
            Rectangle { color: "green" }
            Rectangle { color: "blue" }
        }
    }
    Component { id: indicatorComponent; TS.PageIndicator { x: 20; y: 20 } }

    function test_tabBarSize() {
        const bar = createTemporaryObject(tabBarComponent, stage)
        compare([bar.spacing, bar.topPadding, bar.bottomPadding], [1, 11, 21])
        compare(bar.implicitHeight, 44 + 32)
        compare(bar.contentItem.preferredHighlightBegin, 48)
        compare(bar.contentItem.preferredHighlightEnd, bar.contentItem.width - 48)
    }

    function test_tabBarBackground() {
        const bar = createTemporaryObject(tabBarComponent, stage, { width: 300 })
        const strip = bar.background.children[0]
        compare(strip.height, 8)
        compare(strip.width, bar.width)
        compare(strip.opacity, 0.5)
        // Below the strip the fill runs from #8b47e2 at the top to #6c47e2 at the bottom.
        const image = grabImage(stage)
        verify(near(image.pixel(150, bar.height - 1), Qt.color("#6c47e2"), 4), "bottom of the gradient")
        const top = image.pixel(150, 1)
        verify(top.r > Qt.color("#8b47e2").r, "the light strip over the top: " + top)
    }

    function test_tabBarFlicksOnlyWhenNeeded() {
        const bar = createTemporaryObject(tabBarComponent, stage, { width: 300 })
        compare(bar.contentItem.contentX, 0)
        bar.currentIndex = 2
        wait(300)
        compare(bar.contentItem.contentX, 0, "three tabs that fit do not scroll")
    }

    function test_tabBarScrollsCurrentTabIntoRange() {
        const bar = createTemporaryObject(tabBarComponent, stage, { width: 300 })
        for (let i = 0; i < 3; ++i)
            bar.itemAt(i).width = 120
        for (let i = 0; i < 5; ++i)
            bar.addItem(createTemporaryObject(tabComponent, testCase))
        const list = bar.contentItem
        tryVerify(() => list.contentWidth > list.width, 1000, "tabs wider than the bar")
        // The new current tab ends 48 pixels before the right end.
        bar.currentIndex = 4
        const tab = bar.itemAt(4)
        tryCompare(list, "contentX", tab.x + tab.width - (list.width - 48), 2000)
        // Never past the end of the list.
        bar.currentIndex = 7
        tryCompare(list, "contentX", list.contentWidth - list.width, 2000)
        bar.currentIndex = 0
        tryCompare(list, "contentX", 0, 2000)
    }

    // Where the leaving page ends after each operation, by layout direction.
    function test_stackSlides_data() {
        return [
            { tag: "push", mirrored: false, op: "push", leftAt: -300 },
            { tag: "push mirrored", mirrored: true, op: "push", leftAt: 300 },
            { tag: "replace", mirrored: false, op: "replace", leftAt: -300 },
            { tag: "pop", mirrored: false, op: "pop", leftAt: 300 },
            { tag: "pop mirrored", mirrored: true, op: "pop", leftAt: -300 },
            { tag: "pop with the push slides", mirrored: false, op: "popPush", leftAt: -300 },
        ]
    }

    function test_stackSlides(data) {
        const stack = createTemporaryObject(stackComponent, stage)
        removedAtX = NaN
        stack.LayoutMirroring.enabled = data.mirrored
        const first = stack.push(pageComponent, {}, T.StackView.Immediate)
        let leaving, entering
        if (data.op === "push" || data.op === "replace") {
            leaving = first
            entering = data.op === "push" ? stack.push(pageComponent) : stack.replace(pageComponent)
        } else {
            leaving = stack.push(pageComponent, {}, T.StackView.Immediate)
            entering = first
            if (data.op === "pop")
                stack.pop()
            else
                stack.pop(T.StackView.PushTransition)
        }
        verify(stack.busy, "a slide runs")
        animationClock.freeze()
        animationClock.step(150)
        verify(stack.busy, "still sliding after 150 ms of its 200")
        animationClock.step(60)
        animationClock.thaw()
        tryCompare(stack, "busy", false, 2000)
        compare(entering.x, 0)
        if (data.op === "push")
            compare(leaving.x, data.leftAt)
        else
            compare(removedAtX, data.leftAt)
    }

    function test_stackSlideFollowsWidth() {
        const stack = createTemporaryObject(stackComponent, stage)
        stack.push(pageComponent, {}, T.StackView.Immediate)
        stack.width = 240
        const first = stack.currentItem
        stack.push(pageComponent)
        tryCompare(stack, "busy", false, 2000)
        compare(first.x, -240)

    }

    function test_stackImmediate() {
        const stack = createTemporaryObject(stackComponent, stage)
        stack.push(pageComponent, {}, T.StackView.Immediate)
        const second = stack.push(pageComponent, {}, T.StackView.Immediate)
        verify(!stack.busy)
        compare(second.x, 0)
    }

    // The view is sized after its pages exist, as the page's layout does.
    function createSwipeView() {
        const view = createTemporaryObject(swipeComponent, stage)
        view.width = 300
        compare(view.itemAt(0).width, 300)
        return view
    }

    function test_swipeViewPaging() {
        const view = createSwipeView()
        const list = view.contentItem
        compare(list.maximumFlickVelocity, 4 * 300)
        compare(list.highlightMoveDuration, 250)
        view.currentIndex = 1
        tryCompare(list, "contentX", 300, 2000)
        view.currentIndex = 0
        tryCompare(list, "contentX", 0, 2000)
    }

    function test_swipeMovesOnePageAtMost() {
        const view = createSwipeView()
        // Far from any earlier click, so the press is not taken as a double click.
        mouseMove(view, 290, 100)
        wait(Qt.styleHints.mouseDoubleClickInterval + 50)
        // A fast swipe to the left moves one page, never two.
        mouseDrag(view, 290, 100, -280, 0, Qt.LeftButton, Qt.NoModifier, 10)
        tryCompare(view.contentItem, "moving", false, 3000)
        compare(view.currentIndex, 1)
        // A swipe back past the first page stops there.
        view.currentIndex = 0
        tryCompare(view.contentItem, "contentX", 0, 2000)
        mouseDrag(view, 10, 100, 280, 0, Qt.LeftButton, Qt.NoModifier, 10)
        tryCompare(view.contentItem, "moving", false, 3000)
        compare(view.currentIndex, 0)
        compare(view.contentItem.contentX, 0)
    }

    function dots(indicator) {
        const result = []
        const row = indicator.contentItem
        for (let i = 0; i < row.children.length; ++i) {
            if (row.children[i].source !== undefined)
                result.push(row.children[i])
        }
        return result
    }

    function test_pageIndicatorSize_data() {
        return [ { tag: "none", count: 0, width: 16, height: 16 }, { tag: "one", count: 1, width: 24, height: 24 },
                 { tag: "three", count: 3, width: 56, height: 24 } ]
    }

    function test_pageIndicatorSize(data) {
        const indicator = createTemporaryObject(indicatorComponent, stage, { count: data.count })
        compare([indicator.implicitWidth, indicator.implicitHeight], [data.width, data.height])
        compare(dots(indicator).length, data.count)
    }

    function test_pageIndicatorDots_data() {
        return [
            { tag: "second current", current: 1, active: [false, true, false] },
            { tag: "first current", current: 0, active: [true, false, false] },
            { tag: "index -1", current: -1, active: [false, false, false] },
            { tag: "index past the end", current: 3, active: [false, false, false] },
        ]
    }

    function test_pageIndicatorDots(data) {
        const indicator = createTemporaryObject(indicatorComponent, stage, { count: 3, currentIndex: data.current })
        const all = dots(indicator)
        for (let i = 0; i < 3; ++i) {
            const name = data.active[i] ? "page_indicator_active.png" : "page_indicator_inactive.png"
            verify(String(all[i].source).endsWith(name), i + ": " + all[i].source)
            compare(all[i].children[0].visible, data.active[i])
            compare([all[i].implicitWidth, all[i].implicitHeight], [8, 8])
        }
        const glow = all[0].children[0]
        compare([glow.implicitWidth, glow.implicitHeight], [44, 44])
        const centre = all[0].mapToItem(stage, 4, 4)
        const pixel = grabImage(stage).pixel(centre.x, centre.y)
        verify(near(pixel, data.active[0] ? primary100 : over(primary100, 0.2), 8), "dot colour " + pixel)
    }

    function test_pageIndicatorFadesWhenDisabled() {
        const indicator = createTemporaryObject(indicatorComponent, stage, { count: 3, currentIndex: 0 })
        const dot = dots(indicator)[1]
        indicator.enabled = false
        tryCompare(dot, "opacity", 0.5, 1000)
        indicator.enabled = true
        tryCompare(dot, "opacity", 1.0, 1000)
    }
}
