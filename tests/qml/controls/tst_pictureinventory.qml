import QtQuick
import QtTest

// Walks the controls module's picture inventory: every picture that widgets
// and pages name exists in the resources, loads, and has its size at every
// density it is shipped at.
TestCase {
    id: testCase
    name: "PictureInventory"

    readonly property string base: "qrc:/qt/qml/VaxonControls/resources/"

    // folder, file (without ".png"), plain width and height, whether the
    // picture also ships 2x and 3x bitmaps and its SVG, and (where false)
    // that its SVG is a build input only.
    readonly property var inventory: {
        const rows = [
            ["actions", "Action-Tap", 41, 40, true],
            ["actions", "Action-x", 13, 13, true],
            ["actions", "Circle-1", 41, 40, true],
            ["actions", "Circle-2", 41, 40, true],
            ["actions", "Circle-X", 41, 41, true],
            ["actions", "Time-2sec", 40, 40, true],
            ["actions", "X-24", 24, 24, true],
            ["battery", "battery_full", 25, 24, true],
            ["battery", "battery_medium", 25, 24, true],
            ["battery", "battery_low", 25, 24, true],
            ["busy", "CountingIconSmall", 33, 32, true],
            ["buttons", "Arrow_1", 16, 16, false],
            ["buttons", "BackButton", 25, 25, true],
            ["buttons", "ClearText", 14, 15, true],
            ["buttons", "HeaderClose", 25, 25, true],
            ["buttons", "Icon_Password_Invisible", 25, 24, true],
            ["buttons", "Icon_Password_Visability", 25, 24, true],
            ["buttons", "SupportLink", 93, 24, true],
            ["buttons", "Type-Support", 21, 20, false],
            // The device row's selection mark, drawn by us.
            ["buttons", "check_white", 12, 12, true, false],
            ["buttons", "clear_search", 14, 15, false],
            ["buttons", "header_back", 24, 25, false],
            ["buttons", "header_close", 13, 12, true],
            ["buttons", "header_search", 25, 25, false],
            ["buttons", "info", 21, 21, true],
            ["buttons", "search", 25, 25, true],
            ["colors", "All_Colors", 85, 40, true],
            ["frame", "Alert-Triangle", 21, 20, true],
            ["frame", "info", 21, 20, true],
            ["light", "color-letter", 41, 41, true],
            ["light", "color-pulsing", 41, 40, true],
            ["light", "color-slow", 41, 41, true],
            ["light", "color-solid", 41, 41, true],
            ["light", "cyan-letter", 12, 14, true],
            ["popup", "CrossIcon", 25, 24, true],
            ["popup", "drag_handle", 33, 4, false],
            ["", "flag_CA", 320, 214, false],
            ["", "flag_US", 320, 214, false],
        ]
        const colours = ["Blue", "Cyan", "Green", "Orange", "Purple", "Red", "White", "Yellow"]
        for (const colour of colours) {
            rows.push(["colors", "Color=" + colour, 41, 40, true])
            // The pulsing folder spells the white file with a lower-case w.
            rows.push(["colors-pulsing", "Color=" + (colour === "White" ? "white" : colour), 41, 40, true])
            rows.push(["colors-fast", "Color=" + colour, 41, 40, true])
        }
        return rows
    }

    Component {
        id: imageComponent
        Image {
            asynchronous: false
            cache: false
        }
    }

    function path(row, suffix) {
        return base + (row[0] ? row[0] + "/" : "") + row[1] + suffix
    }

    function load(url) {
        const image = createTemporaryObject(imageComponent, testCase, { source: url })
        return image
    }

    // The table is the module's whole set: every plain bitmap the module
    // ships is in it, and the table names no picture the module lacks.
    function test_inventoryIsTheModulesPictures() {
        const shipped = moduleResources.files(":/qt/qml/VaxonControls/resources")
        const plain = shipped.filter(file => file.endsWith(".png") && file.indexOf("@") < 0)
        const listed = inventory.map(row => (row[0] ? row[0] + "/" : "") + row[1] + ".png").sort()
        compare(plain.filter(file => listed.indexOf(file) < 0), [], "shipped but not in the table")
        compare(listed.filter(file => plain.indexOf(file) < 0), [], "in the table but not shipped")
        compare(plain.length, 62)
        // Density variants and drawings ship exactly for the rows that say so.
        const withVariants = shipped.filter(file => file.endsWith("@2x.png"))
                                    .map(file => file.replace("@2x.png", ".png")).sort()
        compare(withVariants, inventory.filter(row => row[4])
                                       .map(row => (row[0] ? row[0] + "/" : "") + row[1] + ".png").sort())
        compare(withVariants.length, 54)
    }

    function test_pictures_data() {
        return inventory.map(row => ({ tag: (row[0] ? row[0] + "/" : "") + row[1], row: row }))
    }

    function test_pictures(data) {
        const row = data.row
        const plain = load(path(row, ".png"))
        compare(plain.status, Image.Ready, "plain bitmap of " + data.tag)
        compare(plain.sourceSize.width, row[2])
        compare(plain.sourceSize.height, row[3])

        for (const scale of [2, 3]) {
            const url = path(row, "@" + scale + "x.png")
            if (!row[4]) {
                // Bitmap-only pictures have no density variants, so every
                // screen gets the plain bitmap.
                ignoreWarning(new RegExp(".*" + url.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + ".*"))
                compare(load(url).status, Image.Error, data.tag + " has no " + scale + "x bitmap")
                continue
            }
            const image = load(url)
            compare(image.status, Image.Ready, scale + "x bitmap of " + data.tag)
            compare(image.sourceSize.width, row[2] * scale, scale + "x width")
            compare(image.sourceSize.height, row[3] * scale, scale + "x height")
            // The engine reads the density from the file name, so the bitmap
            // takes the plain picture's logical size.
            compare(image.implicitWidth, row[2])
            compare(image.implicitHeight, row[3])
        }

        if (row[4] && row[5] !== false) {
            const vector = load(path(row, ".svg"))
            compare(vector.status, Image.Ready, "vector source of " + data.tag)
            compare(vector.sourceSize.width, row[2])
            compare(vector.sourceSize.height, row[3])
        }
    }
}
