import QtQuick
import QtQuick.Window
import QtTest
import VaxonControls as TC
import "../shared/picturecheck.js" as Picture

// The light circles and action pictograms: every component loads with all its
// pictures at its stated size, and the inline-SVG circle draws in its colour.
TestCase {
    id: testCase
    name: "LightsAndActions"
    when: windowShown
    visible: true
    width: 400
    height: 600

    Component {
        id: loaderComponent
        Loader { }
    }

    Component {
        id: pulsingLetterComponent
        TC.PulsingRingCircleWithLetter { }
    }

    Component {
        id: plainLetterComponent
        TC.RingCircleWithLetter { }
    }

    Component {
        id: stackComponent
        TC.RingColorStack { }
    }

    function load(component) {
        const loader = createTemporaryObject(loaderComponent, testCase, { sourceComponent: component })
        verify(loader.item !== null)
        return loader.item
    }

    // Every Image below the item (through nested Loaders too), so a missing
    // picture anywhere in a composed row shows up.
    function images(item) {
        let found = item instanceof Image ? [item] : []
        for (let i = 0; i < item.children.length; ++i)
            found = found.concat(images(item.children[i]))
        return found
    }

    function test_componentSizes_data() {
        const rows = []
        const colours = ["white", "blue", "purple", "red", "orange", "yellow", "green", "cyan"]
        for (const colour of colours) {
            for (const form of ["Ring", "RingPulsing", "RingFast"])
                rows.push({ tag: "RingCircles." + colour + form, catalogue: "RingCircles",
                            property: colour + form, width: 41, height: 40, pictures: 1 })
        }
        const more = [
            ["RingCircles", "ringColorStack", 84, 40, 1],
            ["RingCircles", "colorLetter", 41, 41, 1],
            ["RingCircles", "colorPulsing", 41, 40, 1],
            ["RingCircles", "colorSlow", 41, 41, 1],
            ["RingCircles", "colorSolid", 41, 41, 1],
            ["RingCircles", "cyanLetter", 40, 40, 1],
            ["RingCircles", "blueWhiteFast", 68, 40, 2],
            ["ActionIcons", "actionTap", 41, 40, 1],
            ["ActionIcons", "actionX", 13, 13, 1],
            ["ActionIcons", "circleX", 41, 41, 1],
            ["ActionIcons", "actionTapXTimes", 111, 41, 3],
            ["ActionIcons", "actionTap1Time", 111, 40, 3],
            ["ActionIcons", "actionTap2Times", 111, 40, 3],
            ["ActionIcons", "rainbowPattern2Sec", 84 + 80, 40, 3],
            ["ActionIcons", "redBlinkedOnce", 122, 40, 3],
            ["ActionIcons", "redBlinkedTwice", 122, 40, 3],
            ["ActionIcons", "yellowPulsedOnce", 122, 40, 3],
            ["ActionIcons", "greenPulsedOnce", 122, 40, 3],
            ["ActionIcons", "greenPulsedTwice", 122, 40, 3],
        ]
        for (const row of more)
            rows.push({ tag: row[0] + "." + row[1], catalogue: row[0], property: row[1],
                        width: row[2], height: row[3], pictures: row[4] })
        return rows
    }

    function test_componentSizes(data) {
        const catalogue = data.catalogue === "RingCircles" ? TC.RingCircles : TC.ActionIcons
        const component = catalogue[data.property]
        verify(component instanceof Component, data.property)
        const item = load(component)
        compare(item.implicitWidth, data.width)
        compare(item.implicitHeight, data.height)
        const pictures = images(item)
        compare(pictures.length, data.pictures)
        for (const picture of pictures)
            compare(picture.status, Image.Ready, String(picture.source))
    }

    function test_circleFileNames() {
        // The pulsing white file alone is spelled with a lower-case "w".
        const white = load(TC.RingCircles.whiteRingPulsing)
        verify(String(white.source).endsWith("/VaxonControls/resources/colors-pulsing/Color=white.png"),
               String(white.source))
        compare(white.status, Image.Ready)
        verify(String(load(TC.RingCircles.whiteRingFast).source).endsWith("/colors-fast/Color=White.png"))
        verify(String(load(TC.RingCircles.whiteRing).source).endsWith("/colors/Color=White.png"))
    }

    function test_circleWithoutPictureIsEmpty_data() {
        return [
            { tag: "empty colour", nspace: "colors", colorName: "" },
            { tag: "capital White in the pulsing folder", nspace: "colors-pulsing", colorName: "White" },
            { tag: "unknown folder", nspace: "colours", colorName: "Red" },
        ]
    }

    function test_circleWithoutPictureIsEmpty(data) {
        const circle = load(TC.RingCircles.redRing)
        ignoreWarning(new RegExp("Cannot open"))
        circle.nspace = data.nspace
        circle.colorName = data.colorName
        tryCompare(circle, "status", Image.Error)
        compare(circle.implicitWidth, 0)
        compare(circle.implicitHeight, 0)
    }

    function test_loadsAreIndependent() {
        const first = load(TC.RingCircles.redRing)
        const second = load(TC.RingCircles.redRing)
        verify(first !== second)
        first.colorName = "Blue"
        verify(String(first.source).endsWith("Color=Blue.png"))
        verify(String(second.source).endsWith("Color=Red.png"))
    }

    function test_colorStackLaysOutNarrower() {
        const stack = createTemporaryObject(stackComponent, testCase)
        compare(stack.implicitWidth, 84)
        compare(stack.implicitHeight, 40)
    }

    function lit(image, x, y, red, green, blue) {
        return Math.abs(image.red(x, y) - red) < 8 && Math.abs(image.green(x, y) - green) < 8
            && Math.abs(image.blue(x, y) - blue) < 8
    }

    function test_pulsingCircleDrawsItsColour() {
        const circle = createTemporaryObject(pulsingLetterComponent, testCase,
                                             { color: "#6C8BFA", text: "B" })
        compare(circle.width, 40)
        compare(circle.height, 40)
        const picture = circle.children[0]
        tryCompare(picture, "status", Image.Ready)
        compare(picture.implicitWidth, 40)
        waitForRendering(circle)
        let image = grabImage(circle)
        // Inside the disc, on the top dot, and not between disc and dots.
        verify(lit(image, 20, 10, 0x6C, 0x8B, 0xFA), image.pixel(20, 10))
        verify(lit(image, 20, 2, 0x6C, 0x8B, 0xFA), image.pixel(20, 2))
        verify(!lit(image, 27, 3, 0x6C, 0x8B, 0xFA), image.pixel(27, 3))
        // The letter is dark on the disc.
        let darkFound = false
        for (let x = 15; x < 25 && !darkFound; ++x)
            for (let y = 15; y < 25 && !darkFound; ++y)
                darkFound = image.red(x, y) < 60 && image.blue(x, y) < 80 && image.alpha(x, y) > 200
        verify(darkFound, "no dark letter pixel")

        circle.color = "#FD6B6B"
        tryCompare(picture, "status", Image.Ready)
        waitForRendering(circle)
        image = grabImage(circle)
        verify(lit(image, 20, 10, 0xFD, 0x6B, 0x6B), image.pixel(20, 10))
    }

    function test_plainCircleStaysRound_data() {
        return [{ tag: "letter", text: "W" }, { tag: "long text", text: "WWWWWWWWWW" }]
    }

    function test_plainCircleStaysRound(data) {
        const circle = createTemporaryObject(plainLetterComponent, testCase, { text: data.text })
        compare(circle.width, 34)
        compare(circle.height, 34)
        compare(circle.radius, 17)
    }

    Component {
        id: galleryComponent
        Rectangle {
            width: 400
            height: 600
            color: "#030711"
            Flow {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                Repeater {
                    model: testCase.test_componentSizes_data()
                    delegate: Loader {
                        required property var modelData
                        sourceComponent: (modelData.catalogue === "RingCircles" ? TC.RingCircles
                                                                                 : TC.ActionIcons)[modelData.property]
                    }
                }
                TC.RingColorStack { }
                TC.PulsingRingCircleWithLetter { color: "#6C8BFA"; text: "B" }
                TC.RingCircleWithLetter { text: "W" }
            }
        }
    }

    function test_zzGallery() {
        const gallery = galleryComponent.createObject(testCase)
        waitForRendering(gallery)
        const image = grabImage(gallery)
        const wrong = Picture.pageProblem(image, gallery, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/ringwidgets-lights-actions.png")
        gallery.destroy()
        wait(0)
    }

    function cleanupTestCase() {
        // Pictures rendered by the software scene graph keep their textures
        // until the window releases its resources.
        testCase.Window.window.releaseResources()
        wait(20)
    }
}
