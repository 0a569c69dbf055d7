.pragma library
.import "layoutcheck.js" as Layout

// What a test checks of a picture it grabbed before it saves it: the grab has
// the size of the item it shows, and it shows something, that is more than
// one colour. Returns "" when the picture passes, else what is wrong.
function problem(image, item) {
    if (!image)
        return "nothing was grabbed"
    const width = Math.round(item.width), height = Math.round(item.height)
    if (Math.abs(image.width - width) > 1 || Math.abs(image.height - height) > 1)
        return "grabbed " + image.width + " x " + image.height + " of an item " + width + " x " + height
    // A grid of samples, about 64 a side, catches any drawing of a few pixels.
    const stepX = Math.max(1, Math.floor(image.width / 64))
    const stepY = Math.max(1, Math.floor(image.height / 64))
    const first = String(image.pixel(0, 0))
    for (let y = 0; y < image.height; y += stepY) {
        for (let x = 0; x < image.width; x += stepX) {
            if (String(image.pixel(x, y)) !== first)
                return ""
        }
    }
    return "the picture is one colour (" + first + ")"
}

// What a gallery checks of every page it shows: the picture, then the page's
// layout (see layoutcheck.js for the checks and their options). Returns ""
// when the page passes, else every problem found.
function pageProblem(image, item, options) {
    const picture = problem(image, item)
    if (picture !== "")
        return picture
    return Layout.problems(item, options).join("; ")
}

// The overlay of a window made by the test (an application window of its
// own), where its popups and sheets live: a sibling of its content item.
function overlayOf(window) {
    const layers = window.contentItem.parent ? window.contentItem.parent.children : []
    for (let i = 0; i < layers.length; ++i) {
        if (String(layers[i]).startsWith("QQuickOverlay"))
            return layers[i]
    }
    return null
}
