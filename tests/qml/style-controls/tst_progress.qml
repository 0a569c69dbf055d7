import QtQuick
import QtTest
import VaxonStyle as TS

StyleTestCase {
    id: testCase
    name: "ProgressAndScrollIndicator"

    readonly property color primary100: "#B5A1F4"
    readonly property color primaryMain: "#6C47E2"

    Component { id: barComponent; TS.ProgressBar { x: 10; y: 10 } }
    Component { id: indicatorComponent; TS.ScrollIndicator { x: 10; y: 10; height: 100 } }

    function child(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c.objectName === name)
                return c
            const found = child(c, name)
            if (found)
                return found
        }
        return null
    }

    function test_implicitSize() {
        const bar = createTemporaryObject(barComponent, stage)
        compare(bar.implicitWidth, 120)
        compare(bar.implicitHeight, 8)
        compare(bar.background.radius, 52)
        compare(bar.background.opacity, 0.2)
    }

    function test_fillWidth_data() {
        return [
            { tag: "quarter", value: 25, indeterminate: false, fill: 30 },
            { tag: "empty shows the track alone", value: 0, indeterminate: false, fill: 0 },
            { tag: "full", value: 100, indeterminate: false, fill: 120 },
            { tag: "indeterminate fills the bar", value: 25, indeterminate: true, fill: 120 },
        ]
    }

    function test_fillWidth(data) {
        const bar = createTemporaryObject(barComponent, stage,
                                          { from: 0, to: 100, value: data.value, indeterminate: data.indeterminate })
        compare(child(bar.contentItem, "fill").width, data.fill)
        compare(child(bar.contentItem, "stripeArea").visible, data.indeterminate)
    }

    function test_fillAndTrackColours() {
        const bar = createTemporaryObject(barComponent, stage, { from: 0, to: 100, value: 50 })
        comparePixel(bar, 30, 4, primary100, "fill")
        comparePixel(bar, 90, 4, over(primary100, 0.2), "track")
    }

    function test_stripes() {
        const bar = createTemporaryObject(barComponent, stage, { indeterminate: true })
        const area = child(bar.contentItem, "stripeArea")
        const stripes = child(bar.contentItem, "stripes")
        compare([area.x, area.y, area.width, area.height], [1, 1, 118, 6])
        compare(stripes.implicitWidth, 31)
        compare(stripes.implicitHeight, 22)
        compare(stripes.height, 6)
        compare(stripes.width, 155)
        verify(child(bar.contentItem, "stripes").slide.running)
        // Darker bands and light gaps alternate along the bar.
        const image = grabImage(bar)
        let dark = 0, light = 0
        for (let x = 2; x < 118; ++x) {
            if (near(image.pixel(x, 4), primary100, 6))
                ++light
            else
                ++dark
        }
        verify(dark > 40 && light > 10, "dark " + dark + ", light " + light)
    }

    // One tile more than the area needs keeps the area covered at every step.
    function test_stripesCoverTheAreaAtEveryWidth_data() {
        return [ { tag: "100", width: 100 }, { tag: "120", width: 120 }, { tag: "33", width: 33 },
                 { tag: "300", width: 300 } ]
    }

    function test_stripesCoverTheAreaAtEveryWidth(data) {
        const bar = createTemporaryObject(barComponent, stage, { indeterminate: true, width: data.width })
        const area = child(bar.contentItem, "stripeArea")
        const stripes = child(bar.contentItem, "stripes")
        compare(stripes.width % 31, 0)
        verify(-31 + stripes.width >= area.width, stripes.width + " for an area of " + area.width)
    }

    // The pattern keeps sliding to the right within one tile and starts over:
    // it moves right, then jumps back left.
    function test_stripeCycle() {
        const bar = createTemporaryObject(barComponent, stage, { indeterminate: true })
        const stripes = child(bar.contentItem, "stripes")
        const seen = []
        const record = () => {
            seen.push(stripes.x)
            verify(stripes.x >= -31 && stripes.x <= 0, "within one tile: " + stripes.x)
        }
        stripes.xChanged.connect(record)
        tryVerify(() => seen.some((x, i) => i > 0 && x > seen[i - 1]), 5000, "slides right")
        tryVerify(() => seen.some((x, i) => i > 0 && x < seen[i - 1]), 5000, "starts over")
        stripes.xChanged.disconnect(record)
    }

    function test_stripesStopWhileHidden() {
        const holder = createTemporaryQmlObject('import QtQuick; Item { }', stage)
        const bar = createTemporaryObject(barComponent, holder, { indeterminate: true })
        const animation = child(bar.contentItem, "stripes").slide
        verify(animation.running)
        holder.visible = false
        verify(!animation.running, "a hidden page stops the stripes")
        holder.visible = true
        verify(animation.running)
        bar.indeterminate = false
        verify(!animation.running)
        verify(!child(bar.contentItem, "stripeArea").visible)
    }

    function test_disabledBarFadesAndKeepsRunning() {
        const bar = createTemporaryObject(barComponent, stage, { indeterminate: true, enabled: false })
        compare(bar.opacity, 0.5)
        verify(child(bar.contentItem, "stripes").slide.running)
    }

    function test_mirroredBarTurnsAround() {
        const bar = createTemporaryObject(barComponent, stage, { from: 0, to: 100, value: 25 })
        bar.LayoutMirroring.enabled = true
        compare(bar.contentItem.scale, -1)
        verify(child(bar.contentItem, "stripes").mirror)
        // The fill now grows from the right end.
        comparePixel(bar, 110, 4, primary100, "fill at the right")
        comparePixel(bar, 10, 4, over(primary100, 0.2), "track at the left")
    }

    function test_scrollIndicatorSize() {
        const indicator = createTemporaryObject(indicatorComponent, stage)
        compare(indicator.implicitWidth, 8)
        compare(indicator.implicitHeight, 8)
        compare(indicator.padding, 2)
        compare(indicator.contentItem.color, primaryMain)
    }

    function test_scrollIndicatorHiddenWhenContentFits() {
        const indicator = createTemporaryObject(indicatorComponent, stage, { size: 1.0 })
        indicator.active = true
        verify(!indicator.contentItem.visible)
        indicator.size = 0.5
        verify(indicator.contentItem.visible)
    }

    // Shown at once while the view moves; after it stops the bar stays for a
    // moment (450 ms), then fades out in 200 ms, never back up on the way.
    // The test's animation clock drives the fade but not the pause (Qt times
    // a pause with a timer of its own): stepped 300 ms on, a bar that fades
    // at once is gone, one that pauses first is still shown.
    function test_scrollIndicatorShowsAndFades() {
        const indicator = createTemporaryObject(indicatorComponent, stage, { size: 0.5 })
        const bar = indicator.contentItem
        compare(bar.opacity, 0)
        indicator.active = true
        compare(bar.opacity, 0.75, "shows at once when the view moves")
        const seen = []
        const record = () => seen.push(bar.opacity)
        bar.opacityChanged.connect(record)
        animationClock.freeze()
        indicator.active = false
        animationClock.step(0) // the run after the stop starts
        compare(bar.opacity, 0.75, "stays when the view stops")
        animationClock.step(300)
        compare(bar.opacity, 0.75, "still shown during the pause")
        animationClock.thaw()
        tryCompare(bar, "opacity", 0, 5000)
        bar.opacityChanged.disconnect(record)
        verify(seen.every((o, i) => i === 0 || o <= seen[i - 1]), "only fades: " + seen)
    }

    function test_scrollIndicatorMoveDuringFade() {
        const indicator = createTemporaryObject(indicatorComponent, stage, { size: 0.5, active: true })
        const bar = indicator.contentItem
        indicator.active = false
        tryVerify(() => bar.opacity < 0.7, 2000, "fade started")
        indicator.active = true
        compare(bar.opacity, 0.75, "back at once")
    }
}
