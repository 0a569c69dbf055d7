.pragma library

// What a gallery checks of a page's layout beside its picture, from the item
// tree itself:
// - every visible text, picture and scrolling area lies inside the window,
//   or inside the content of the scrolling area that holds it;
// - a text is not cut off by a clipping parent other than a scrolling area;
// - no two visible texts overlap, and no text runs into the drawn part of a
//   picture (a text wholly on a picture is drawn there on purpose);
// - every picture has loaded and is drawn at a size;
// - no text is elided unless the gallery names it as eliding on purpose;
// - a scrolling area cannot be scrolled past its last text or picture to an
//   empty screen, and is never many windows tall.
// Popups on the window's overlay are checked as layers of their own: a sheet
// lies over the page on purpose. Delegates an item view has not placed are
// not on the screen and are skipped.
//
// options:
//   overlay: the window's overlay item, to check the open popups too;
//   ink: the test's `pictureInk`, which finds the drawn part of a picture;
//   elides: object names of texts that elide on purpose;
//   tall: object names of scrolling areas whose height is not checked;
//   known: problems found and left for later, each { match: a regular
//     expression, why: the reason }: matching problems are not returned.
// The window's backdrop (an item named "appBackground": its glow pictures
// lie under everything and past the window's edges on purpose) is skipped.
// Returns the problems found, each as one line of text; empty when none.

const Slack = 1          // a box may pass its bounds by rounding
const Touch = 2          // boxes may share this much before they overlap
const MaxScreens = 20    // content this many windows tall is a runaway layout

const AlignRight = 2, AlignHCenter = 4, AlignBottom = 64, AlignVCenter = 128
const ImageReady = 1

function isText(item) {
    return item.truncated !== undefined && item.elide !== undefined && item.lineCount !== undefined
            && typeof item.text === "string"
}

function isImage(item) {
    return item.paintedWidth !== undefined && item.sourceSize !== undefined && item.status !== undefined
            && item.source !== undefined && item.fillMode !== undefined
}

function isScroller(item) {
    return item.contentY !== undefined && item.contentHeight !== undefined && item.flickableDirection !== undefined
}

function isItemView(item) {
    return isScroller(item) && item.cacheBuffer !== undefined
}

function plainText(text) {
    return String(text).replace(/<[^>]*>/g, " ").replace(/&nbsp;/g, " ").replace(/\s+/g, " ").trim()
}

function typeName(item) {
    return String(item).replace(/\(0x[0-9a-f]+.*$/, "").replace(/_QMLTYPE_\d+$/, "").replace(/_QML_\d+$/, "")
}

function describe(item) {
    let name = item.objectName ? item.objectName : typeName(item)
    if (isText(item))
        name += " \"" + plainText(item.text).slice(0, 40) + "\""
    else if (isImage(item))
        name += " " + String(item.source).split("/").pop()
    return name
}

function rect(x, y, w, h) { return { x: x, y: y, w: w, h: h } }
function mapped(item, root, box) {
    const r = item.mapToItem(root, box.x, box.y, box.w, box.h)
    return rect(r.x, r.y, r.width, r.height)
}
function intersect(a, b) {
    if (!a)
        return b
    if (!b)
        return a
    const x = Math.max(a.x, b.x), y = Math.max(a.y, b.y)
    const r = Math.min(a.x + a.w, b.x + b.w), bottom = Math.min(a.y + a.h, b.y + b.h)
    return rect(x, y, Math.max(0, r - x), Math.max(0, bottom - y))
}
function inside(a, bounds, slack) {
    return a.x >= bounds.x - slack && a.y >= bounds.y - slack
            && a.x + a.w <= bounds.x + bounds.w + slack && a.y + a.h <= bounds.y + bounds.h + slack
}
function overlapping(a, b) {
    const common = intersect(a, b)
    return common.w > Touch && common.h > Touch
}
function px(value) { return Math.round(value) }
function where(r) { return "(" + px(r.x) + ", " + px(r.y) + ", " + px(r.w) + " x " + px(r.h) + ")" }

// Where a text draws its lines inside its own box.
function textBox(text) {
    const left = text.leftPadding || 0, right = text.rightPadding || 0
    const top = text.topPadding || 0, bottom = text.bottomPadding || 0
    const width = text.width - left - right, height = text.height - top - bottom
    const alignment = text.effectiveHorizontalAlignment !== undefined ? text.effectiveHorizontalAlignment
                                                                       : text.horizontalAlignment
    let x = left, y = top
    if (alignment & AlignRight)
        x = left + width - text.contentWidth
    else if (alignment & AlignHCenter)
        x = left + (width - text.contentWidth) / 2
    if (text.verticalAlignment & AlignBottom)
        y = top + height - text.contentHeight
    else if (text.verticalAlignment & AlignVCenter)
        y = top + (height - text.contentHeight) / 2
    return rect(x, y, text.contentWidth, text.contentHeight)
}

// Where a picture draws inside its own box.
function imageBox(image) {
    let x = 0, y = 0
    if (image.horizontalAlignment & AlignRight)
        x = image.width - image.paintedWidth
    else if (image.horizontalAlignment & AlignHCenter)
        x = (image.width - image.paintedWidth) / 2
    if (image.verticalAlignment & AlignBottom)
        y = image.height - image.paintedHeight
    else if (image.verticalAlignment & AlignVCenter)
        y = (image.height - image.paintedHeight) / 2
    return rect(x, y, image.paintedWidth, image.paintedHeight)
}

// A picture turned by an angle that is no multiple of a quarter turn is a
// spinner caught mid-turn: its drawing (a ring) stays within its box at every
// angle, while the corners of the turned box stick out by up to a fifth of
// its side, more or less at each grab. It is measured by its unturned box, so
// the result does not depend on the moment of the grab.
function turning(item) {
    return item.rotation % 90 !== 0 && item.parent
}
function unturned(item, root, box) {
    return mapped(item.parent, root, rect(item.x + box.x, item.y + box.y, box.w, box.h))
}

// The content of a scrolling area in the root's coordinates, with its margins.
function contentBox(scroller, root) {
    const width = scroller.contentWidth < 0 ? scroller.width : scroller.contentWidth
    const height = scroller.contentHeight < 0 ? scroller.height : scroller.contentHeight
    return mapped(scroller.contentItem, root,
                  rect(scroller.originX - scroller.leftMargin, scroller.originY - scroller.topMargin,
                       width + scroller.leftMargin + scroller.rightMargin,
                       height + scroller.topMargin + scroller.bottomMargin))
}

// The delegates an item view has made but not placed: an item the view
// builds ahead (in the background, for its cache) waits at the content's
// origin, hidden from drawing, until the view asks for it and places it;
// one the view let go of is hidden the same way. Neither is on the screen,
// yet both stay `visible`, so a check of their boxes would see phantoms (a
// half-made entry over the first one, more often the busier the machine).
// What the view shows are the items it hands out by index, its header,
// footer and highlight, and the section labels: a child of the view's
// content of the same type as a placed delegate, but not placed itself, is
// one of the hidden ones.
function unplacedDelegates(view) {
    if (!isItemView(view) || typeof view.itemAtIndex !== "function")
        return []
    const placed = [view.headerItem, view.footerItem, view.highlightItem]
    for (let i = 0; i < view.count; ++i)
        placed.push(view.itemAtIndex(i))
    const kind = item => String(item).replace(/\(0x[0-9a-f]+.*$/, "")
    const delegateKinds = placed.slice(3).filter(item => item).map(kind)
    return Array.from(view.contentItem.children).filter(
        child => placed.indexOf(child) < 0 && delegateKinds.indexOf(kind(child)) >= 0)
}

// Every visible text, picture and scrolling area below `item`, with what
// holds and clips it.
function collect(item, root, layer, state, found) {
    if (!item || !item.visible || item === state.skip || item.objectName === "appBackground")
        return
    if (state.hidden && state.hidden.indexOf(item) >= 0)
        return
    // A clipping box of no size shows nothing of what it holds: a folded
    // group, say, whose texts still stand below it.
    if (item.clip && (item.width <= 0 || item.height <= 0))
        return
    const opacity = state.opacity * item.opacity
    if (opacity < 0.01)
        return
    const own = mapped(item, root, rect(0, 0, item.width, item.height))
    const entry = { item: item, layer: layer, scroller: state.scroller, clip: state.clip, cutter: state.cutter }
    if (isText(item) && plainText(item.text) !== "") {
        entry.kind = "text"
        entry.box = mapped(item, root, textBox(item))
        if (item.clip)
            entry.clip = intersect(entry.clip, own)
        found.push(entry)
    } else if (isImage(item)) {
        entry.kind = "image"
        entry.box = turning(item) ? unturned(item, root, imageBox(item)) : mapped(item, root, imageBox(item))
        found.push(entry)
    } else if (isScroller(item)) {
        entry.kind = "scroller"
        entry.box = own
        found.push(entry)
    }
    let next = { opacity: opacity, scroller: state.scroller, clip: state.clip, cutter: state.cutter, skip: state.skip,
                 hidden: state.hidden }
    if (isScroller(item)) {
        next.scroller = entry
        next.cutter = null
        const unplaced = unplacedDelegates(item)
        if (unplaced.length > 0)
            next.hidden = (state.hidden || []).concat(unplaced)
    }
    if (item.clip) {
        next.clip = intersect(next.clip, own)
        if (!isScroller(item))
            next.cutter = { item: item, box: own }
    }
    const children = item.children
    for (let i = 0; i < children.length; ++i)
        collect(children[i], root, layer, next, found)
}

function problems(root, options) {
    options = options || {}
    const elides = options.elides || []
    const tall = options.tall || []
    const window = rect(0, 0, root.width, root.height)
    const found = []
    // The overlay may lie inside the root (a grab of the whole window): its
    // popups are layers of their own, not part of the page.
    collect(root, root, "page", { opacity: 1, scroller: null, clip: null, cutter: null, skip: options.overlay },
            found)
    if (options.overlay) {
        const popups = options.overlay.children
        for (let i = 0; i < popups.length; ++i)
            collect(popups[i], root, "popup " + i, { opacity: 1, scroller: null, clip: null, cutter: null }, found)
    }

    const wrong = []
    for (const entry of found) {
        const name = describe(entry.item)
        const bounds = entry.scroller ? contentBox(entry.scroller.item, root) : window
        // A picture is drawn only inside the box that clips it (a pattern
        // that slides inside its bar): that part must lie inside.
        const drawn = entry.kind === "image" && entry.cutter ? intersect(entry.box, entry.cutter.box) : entry.box
        // An item view knows its content's extent only around the items it
        // has made and estimates the rest, so an item it keeps out of sight
        // (its header while the list is scrolled to its end) may stand past
        // that estimate: only what lies within the view is held to it.
        const outOfSight = entry.scroller && isItemView(entry.scroller.item)
                && !overlapping(entry.box, entry.scroller.box)
        if (!outOfSight && !inside(drawn, bounds, Slack))
            wrong.push(name + " at " + where(drawn) + " lies outside "
                       + (entry.scroller ? "the content of " + describe(entry.scroller.item) : "the window")
                       + " " + where(bounds))
        if (entry.kind === "text") {
            if (entry.cutter && !inside(entry.box, entry.cutter.box, Slack))
                wrong.push(name + " is cut off by " + describe(entry.cutter.item))
            if (entry.item.truncated && elides.indexOf(entry.item.objectName) < 0)
                wrong.push(name + " is elided")
        } else if (entry.kind === "image") {
            if (entry.item.status !== ImageReady)
                wrong.push(name + " has not loaded (status " + entry.item.status + ")")
            else if (entry.box.w <= 0 || entry.box.h <= 0)
                wrong.push(name + " is drawn at no size")
        }
    }

    // What the eye sees of each text and picture: the box cut by its clips.
    const seen = entry => intersect(intersect(entry.box, entry.clip), entry.layer === "page" ? window : null)
    const texts = found.filter(e => e.kind === "text").map(e => Object.assign({ seen: seen(e) }, e))
    for (let i = 0; i < texts.length; ++i) {
        for (let j = i + 1; j < texts.length; ++j) {
            if (texts[i].layer === texts[j].layer && overlapping(texts[i].seen, texts[j].seen))
                wrong.push(describe(texts[i].item) + " overlaps " + describe(texts[j].item)
                           + " at " + where(intersect(texts[i].seen, texts[j].seen)))
        }
    }
    if (options.ink) {
        for (const picture of found.filter(e => e.kind === "image" && e.item.status === ImageReady)) {
            const f = options.ink.inkFraction(picture.item.source)
            if (f.width <= 0 || f.height <= 0)
                continue
            const ink = intersect(rect(picture.box.x + f.x * picture.box.w, picture.box.y + f.y * picture.box.h,
                                       f.width * picture.box.w, f.height * picture.box.h), seen(picture))
            for (const text of texts) {
                if (text.layer === picture.layer && overlapping(text.seen, ink) && !inside(text.seen, ink, Slack))
                    wrong.push(describe(text.item) + " runs into the picture " + describe(picture.item)
                               + " at " + where(intersect(text.seen, ink)))
            }
        }
    }

    for (const scroller of found.filter(e => e.kind === "scroller")) {
        const item = scroller.item
        if (tall.indexOf(item.objectName) >= 0)
            continue
        const content = contentBox(item, root)
        if (item.contentHeight > MaxScreens * root.height) {
            wrong.push(describe(item) + " has content " + px(item.contentHeight) + " px tall")
            continue
        }
        if (isItemView(item) || item.contentHeight <= item.height + Slack)
            continue
        // The lowest thing it shows: scrolling further shows an empty screen.
        let lowest = content.y
        for (const entry of found) {
            if (entry.scroller === scroller)
                lowest = Math.max(lowest, entry.box.y + entry.box.h)
        }
        const empty = content.y + content.h - lowest
        if (empty > item.height)
            wrong.push(describe(item) + " scrolls " + px(empty) + " px past its last text or picture")
    }
    const known = options.known || []
    return wrong.filter(problem => !known.some(k => k.match.test(problem)))
}
