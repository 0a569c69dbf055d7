import QtQuick
import QtQuick.Window
import QtTest

// What the widgets' pictures show: probes on the 3x bitmaps, drawn over a
// grey backdrop so that transparent, dark and coloured pixels differ.
TestCase {
    id: testCase
    name: "Drawings"
    when: windowShown
    visible: true
    width: 400
    height: 400

    readonly property string base: "qrc:/qt/qml/VaxonControls/resources/"
    readonly property int density: 3

    Component {
        id: frameComponent
        Rectangle {
            property alias picture: picture
            color: "#808080"
            width: picture.width
            height: picture.height
            Image { id: picture }
        }
    }

    // Draws <folder>/<name>@3x.png at full resolution and returns the grab.
    function draw(path, width, height) {
        const frame = createTemporaryObject(frameComponent, testCase)
        frame.picture.source = base + path + "@3x.png"
        compare(frame.picture.status, Image.Ready, path)
        frame.picture.width = width * density
        frame.picture.height = height * density
        waitForRendering(frame)
        return grabImage(frame)
    }

    function near(image, x, y, colour, tolerance) {
        const c = Qt.color(colour)
        const px = Math.round(x * density), py = Math.round(y * density)
        return Math.abs(image.red(px, py) - c.r * 255) <= tolerance
            && Math.abs(image.green(px, py) - c.g * 255) <= tolerance
            && Math.abs(image.blue(px, py) - c.b * 255) <= tolerance
    }

    function describe(image, x, y) {
        return "(" + x + ", " + y + ") is " + image.pixel(Math.round(x * density), Math.round(y * density))
    }

    // Probes: [x, y, colour] in logical pixels; "bare" is the grey backdrop.
    function checkProbes(image, probes) {
        for (const probe of probes) {
            const colour = probe[2] === "bare" ? "#808080" : probe[2]
            verify(near(image, probe[0], probe[1], colour, 40), describe(image, probe[0], probe[1])
                   + ", expected " + probe[2])
        }
    }

    // Rows and columns (in logical pixels) that hold a pixel passing test
    // within the box [x0, x1) x [y0, y1).
    function extent(image, box, test) {
        let top = -1, bottom = -1, left = -1, right = -1
        for (let y = Math.round(box[1] * density); y < Math.round(box[3] * density); ++y) {
            for (let x = Math.round(box[0] * density); x < Math.round(box[2] * density); ++x) {
                if (!test(image, x, y))
                    continue
                if (top < 0)
                    top = y
                bottom = y
                left = left < 0 ? x : Math.min(left, x)
                right = Math.max(right, x)
            }
        }
        if (top < 0)
            return { width: 0, height: 0 }
        return { width: (right - left + 1) / density, height: (bottom - top + 1) / density }
    }

    function dark(image, x, y) {
        return image.red(x, y) < 60 && image.green(x, y) < 60 && image.blue(x, y) < 60
    }

    function white(image, x, y) {
        return image.red(x, y) > 235 && image.green(x, y) > 235 && image.blue(x, y) > 235
    }

    function lilac(image, x, y) {
        return image.blue(x, y) > 200 && image.red(x, y) > 150 && image.green(x, y) < 190
    }

    // Lines in lilac, glyphs in white; the circles are 15 px in radius.
    function test_actionPictures_data() {
        const L = "#B5A1F4"
        return [
            { tag: "Circle-1", path: "actions/Circle-1", size: [41, 40], glyph: [20.5, 20],
              probes: [[35.5, 20, L], [5.5, 20, L], [20.5, 5, L], [38.5, 20, "bare"], [20.5, 36.5, "bare"]] },
            { tag: "Circle-2", path: "actions/Circle-2", size: [41, 40], glyph: [20.5, 20],
              probes: [[35.5, 20, L], [20.5, 35, L], [38.5, 20, "bare"]] },
            { tag: "Circle-X", path: "actions/Circle-X", size: [41, 41], glyph: [20.5, 20.5],
              probes: [[35.5, 20.5, L], [20.5, 5.5, L], [39, 20.5, "bare"]] },
            { tag: "Time-2sec", path: "actions/Time-2sec", size: [40, 40], glyph: [20, 23],
              probes: [[20, 38, L], [5, 23, L], [20, 3, L], [35, 23, L], [2, 2, "bare"]] },
        ]
    }

    function test_actionPictures(data) {
        const image = draw(data.path, data.size[0], data.size[1])
        checkProbes(image, data.probes)
        // Inside the circle: a white glyph and no line colour.
        const inside = [data.glyph[0] - 9, data.glyph[1] - 9, data.glyph[0] + 9, data.glyph[1] + 9]
        const glyph = extent(image, inside, white)
        verify(glyph.height > 8, "white glyph " + JSON.stringify(glyph))
        const lilacInside = extent(image, inside, lilac)
        compare(lilacInside.height, 0, "lilac inside the circle: " + JSON.stringify(lilacInside))
    }

    // The multiplication signs are about 10 px across in both sizes.
    function test_multiplicationSigns_data() {
        return [
            { tag: "Action-x", path: "actions/Action-x", size: [13, 13] },
            { tag: "X-24", path: "actions/X-24", size: [24, 24] },
        ]
    }

    function test_multiplicationSigns(data) {
        const image = draw(data.path, data.size[0], data.size[1])
        const sign = extent(image, [0, 0, data.size[0], data.size[1]], lilac)
        verify(sign.width >= 9 && sign.width <= 12.5, "width " + sign.width)
        verify(sign.height >= 9 && sign.height <= 12.5, "height " + sign.height)
        checkProbes(image, [[data.size[0] / 2, data.size[1] / 2, "#B5A1F4"]])
    }

    function test_busyRingHasItsGapAtTheUpperLeft() {
        const image = draw("busy/CountingIconSmall", 33, 32)
        const at = degrees => [16.5 + 15 * Math.sin(degrees * Math.PI / 180),
                               16 - 15 * Math.cos(degrees * Math.PI / 180)]
        const L = "#B5A1F4"
        // Seven eighths from twelve o'clock clockwise; the gap lies between
        // half past ten and twelve.
        for (const degrees of [10, 45, 90, 180, 270, 300])
            checkProbes(image, [at(degrees).concat([L])])
        checkProbes(image, [at(337.5).concat(["bare"]), [16.5, 16, "bare"]])
    }

    // The bar starts 4.5 from the left and 8 from the top, 8 high.
    function test_batteryBars_data() {
        return [
            { tag: "full", name: "battery_full", colour: "#5BCE75", bar: 14 },
            { tag: "medium", name: "battery_medium", colour: "#FAE15F", bar: 7 },
            { tag: "low", name: "battery_low", colour: "#FD6B6B", bar: 4 },
        ]
    }

    function test_batteryBars(data) {
        const image = draw("battery/" + data.name, 25, 24)
        const end = 4.5 + data.bar
        checkProbes(image, [
            [4.9, 12, data.colour], [end - 0.4, 12, data.colour],
            [4, 12, "bare"], [end + 0.5, 12, "bare"],
            [6.5, 8.4, data.colour], [6.5, 15.6, data.colour], [6.5, 7.4, "bare"], [6.5, 16.6, "bare"],
        ])
    }

    function test_rainbowStack() {
        const image = draw("colors/All_Colors", 85, 40)
        // Centres 8.8 apart; each disc lies on the one to its right.
        checkProbes(image, [[24, 20, "#6C8BFA"], [41.5, 20, "#FD6B6B"], [50.3, 20, "#FF9A51"],
                            [59.1, 20, "#FAE15F"], [67.9, 20, "#5BCE75"], [80, 20, "#DEE1E4"],
                            [84.7, 20, "bare"]])
    }

    // Each light circle carries its initial, a dark capital about 12.6 px high.
    function test_lightLetters_data() {
        const rows = []
        for (const colour of ["Blue", "Cyan", "Green", "Orange", "Purple", "Red", "White", "Yellow"]) {
            rows.push({ tag: "colors/" + colour, path: "colors/Color=" + colour, size: [41, 40] })
            rows.push({ tag: "colors-pulsing/" + colour,
                        path: "colors-pulsing/Color=" + (colour === "White" ? "white" : colour), size: [41, 40] })
            rows.push({ tag: "colors-fast/" + colour, path: "colors-fast/Color=" + colour, size: [41, 40] })
        }
        rows.push({ tag: "light/color-solid", path: "light/color-solid", size: [41, 41] })
        rows.push({ tag: "light/color-slow", path: "light/color-slow", size: [41, 41] })
        rows.push({ tag: "light/color-pulsing", path: "light/color-pulsing", size: [41, 40] })
        return rows
    }

    function test_lightLetters(data) {
        const image = draw(data.path, data.size[0], data.size[1])
        const cy = data.size[1] / 2
        const letter = extent(image, [8, cy - 12, 33, cy + 12], dark)
        verify(letter.height >= 11.6 && letter.height <= 13.6, "letter " + letter.height + " high")
    }

    function cleanupTestCase() {
        testCase.Window.window.releaseResources()
        wait(20)
    }
}
