import QtQuick
import QtQuick.Layouts
import QtQml.Models
import QtTest
import "../shared/layoutcheck.js" as LayoutCheck

// The galleries' layout check on small pages, each with one known fault (or
// none): the check must name the fault, and find nothing on a sound page.
TestCase {
    id: testCase
    name: "LayoutCheck"
    when: windowShown
    visible: true
    width: 300
    height: 400

    readonly property url thumb: "qrc:/qt/qml/VaxonApp/resources/app/finger5.png"

    component Label: Text { font.pixelSize: 14; color: "white" }

    Component {
        id: soundPage
        Rectangle {
            color: "black"
            anchors.fill: parent
            Flickable {
                anchors.fill: parent
                clip: true
                contentHeight: column.height
                Column {
                    id: column
                    width: parent.width
                    spacing: 8
                    Label { text: "Title" }
                    Image { source: testCase.thumb }
                    // Below the window, but inside the content it scrolls.
                    Repeater { model: 30; Label { text: "Row " + index } }
                }
            }
        }
    }
    Component {
        id: overlappingTexts
        Item {
            anchors.fill: parent
            Label { objectName: "first"; text: "First line" }
            Label { objectName: "second"; y: 6; text: "Second line" }
        }
    }
    Component {
        id: textOutsideWindow
        Item {
            anchors.fill: parent
            Label { objectName: "lost"; y: 395; text: "Below the edge" }
        }
    }
    Component {
        id: missingPicture
        Item {
            anchors.fill: parent
            Image { objectName: "missing"; source: "qrc:/no/such/picture.png" }
        }
    }
    Component {
        id: elidedText
        Item {
            anchors.fill: parent
            Label { objectName: "squeezed"; width: 40; elide: Text.ElideRight; text: "A text much wider than its box" }
        }
    }
    Component {
        id: runawaySpacer
        Flickable {
            objectName: "runaway"
            anchors.fill: parent
            contentHeight: column.height
            ColumnLayout {
                id: column
                width: parent.width
                Label { text: "Update failed" }
                Item { Layout.fillHeight: true; Layout.preferredHeight: 100000 }
            }
        }
    }
    Component {
        id: tallButFilled
        Flickable {
            anchors.fill: parent
            contentHeight: column.height
            Column {
                id: column
                Repeater { model: 60; Label { text: "Line " + index } }
            }
        }
    }
    Component {
        id: labelOverPicture
        Item {
            // A frame 105 high: the thumb stands on its bottom and reaches
            // up into the label 13 below its top.
            width: 61
            height: 105
            Image { objectName: "thumbPicture"; source: testCase.thumb; anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter }
            Label { objectName: "thumbLabel"; text: "Thumb"; y: 13; anchors.horizontalCenter: parent.horizontalCenter }
        }
    }
    Component {
        id: labelOnPicture
        Item {
            anchors.fill: parent
            Rectangle { anchors.fill: parent; color: "black" }
            Image { id: picture; source: testCase.thumb; width: 120; height: 212 }
            Label { text: "T"; x: 50; y: 100 }
        }
    }
    Component {
        id: clippedText
        Item {
            anchors.fill: parent
            Item {
                width: 40
                height: 40
                clip: true
                Label { objectName: "clipped"; text: "Cut by its box" }
            }
        }
    }

    // A pattern wider than its bar slides inside it: only the part the bar
    // shows is drawn.
    Component {
        id: slidingPattern
        Item {
            anchors.fill: parent
            property alias bar: bar
            Item {
                id: bar
                y: 20
                width: parent.width
                height: 8
                clip: true
                Image { objectName: "pattern"; source: testCase.thumb; x: -40; width: parent.width + 80; height: 8 }
            }
        }
    }
    // A spinner caught mid-turn at the window's edge, and one beside it.
    Component {
        id: turningSpinner
        Item {
            anchors.fill: parent
            property alias spinner: spinner
            Image { id: spinner; objectName: "spinner"; source: testCase.thumb; width: 32; height: 32; rotation: 45 }
        }
    }

    // A list whose entry "Entry 2" is held by its model after the list let
    // go of it: hidden from drawing at its old place, where "Entry 3" now
    // stands. A view item of the list in its own place is still checked.
    Component {
        id: listWithUnplacedEntry
        Item {
            anchors.fill: parent
            property alias entries: entries
            property alias list: list
            ListView {
                id: list
                anchors.fill: parent
                clip: true
                model: DelegateModel {
                    id: entries
                    groups: [DelegateModelGroup { name: "listed"; includeByDefault: true }]
                    filterOnGroup: "listed"
                    model: 30
                    delegate: Label { objectName: "entry"; height: 20; text: "Entry " + index }
                }
            }
            function letGoOfEntry2() {
                entries.items.create(2)
                entries.items.removeGroups(2, 1, "listed")
            }
        }
    }

    // A folded group: its clipping area has no height, its texts stand
    // below it and past the window's edge.
    Component {
        id: foldedGroup
        Item {
            anchors.fill: parent
            property alias area: area
            Label { text: "Group" }
            Item {
                id: area
                y: 380
                width: parent.width
                height: 0
                clip: true
                Column {
                    Repeater { model: 4; Label { objectName: "folded"; text: "Folded entry " + index } }
                }
            }
        }
    }
    // A list scrolled to its end whose first entries are much taller than
    // the rest: the list estimates its content from the entries it made.
    Component {
        id: listScrolledToItsEnd
        Item {
            anchors.fill: parent
            property alias list: list
            ListView {
                id: list
                anchors.fill: parent
                clip: true
                cacheBuffer: 0
                model: 200
                header: Label { objectName: "listHeader"; height: 40; text: "How can we help?" }
                delegate: Label { height: index < 20 ? 200 : 20; text: "Entry " + index }
            }
        }
    }

    function test_faults_data() {
        return [
            { tag: "sound page", page: soundPage, found: [] },
            { tag: "overlapping texts", page: overlappingTexts, found: [/first "First line" overlaps second "Second line"/] },
            { tag: "text outside the window", page: textOutsideWindow, found: [/lost "Below the edge" .* lies outside the window/] },
            { tag: "picture not loaded", page: missingPicture, found: [/missing picture.png has not loaded/] },
            { tag: "elided text", page: elidedText, found: [/squeezed "A text much wider than its box" is elided/] },
            { tag: "elided on purpose", page: elidedText, elides: ["squeezed"], found: [] },
            { tag: "runaway spacer", page: runawaySpacer, found: [/runaway has content 100\d+ px tall/] },
            { tag: "runaway spacer waived", page: runawaySpacer, tall: ["runaway"], found: [] },
            { tag: "long but filled content", page: tallButFilled, found: [] },
            { tag: "label under the picture's drawing", page: labelOverPicture,
              found: [/thumbLabel "Thumb" runs into the picture thumbPicture finger5.png/] },
            { tag: "label wholly on a picture", page: labelOnPicture, found: [] },
            { tag: "text cut by a clipping box", page: clippedText, found: [/clipped "Cut by its box" is cut off/] },
            { tag: "pattern sliding inside its bar", page: slidingPattern, found: [] },
            { tag: "bar pushed past the window", page: slidingPattern, prepare: p => p.bar.x = 40,
              found: [/pattern finger5.png at \(40, .* lies outside the window/] },
            { tag: "spinner mid-turn at the edge", page: turningSpinner, found: [] },
            { tag: "spinner past the edge", page: turningSpinner, prepare: p => p.spinner.x = -12,
              found: [/spinner finger5.png at \(-12, .* lies outside the window/] },
            { tag: "entry the list let go of", page: listWithUnplacedEntry, prepare: p => p.letGoOfEntry2(),
              found: [] },
            { tag: "placed entry moved over another", page: listWithUnplacedEntry,
              prepare: p => { p.list.forceLayout(); p.list.itemAtIndex(3).y = 40 },
              found: [/entry "Entry 2" overlaps entry "Entry 3"/] },
            { tag: "folded group", page: foldedGroup, found: [] },
            { tag: "group half unfolded", page: foldedGroup, prepare: p => { p.area.y = 100; p.area.height = 10 },
              found: [0, 1, 2, 3].map(i => new RegExp("folded \"Folded entry " + i + "\" is cut off")) },
            { tag: "list scrolled to its end", page: listScrolledToItsEnd,
              prepare: p => { p.list.forceLayout(); p.list.positionViewAtEnd(); p.list.forceLayout() }, found: [] },
        ]
    }

    function test_faults(data) {
        const page = createTemporaryObject(data.page, testCase)
        verify(page)
        if (data.prepare)
            data.prepare(page)
        waitForRendering(page)
        const found = LayoutCheck.problems(testCase, { ink: pictureInk, elides: data.elides, tall: data.tall })
        compare(found.length, data.found.length, JSON.stringify(found))
        for (let i = 0; i < data.found.length; ++i)
            verify(data.found[i].test(found[i]), found[i])
    }

    // Stands for the window's overlay: one open sheet whose two texts
    // overlap each other, and lie over the page's texts.
    Component {
        id: overlayWithSheet
        Item {
            anchors.fill: parent
            Item {
                anchors.fill: parent
                Label { objectName: "sheetTitle"; text: "Sheet title" }
                Label { objectName: "sheetBody"; y: 6; text: "Sheet body" }
            }
        }
    }

    // A popup's texts lie over the page on purpose: they are checked among
    // themselves only.
    function test_overlayIsALayerOfItsOwn() {
        const page = createTemporaryObject(overlappingTexts, testCase)
        findChild(page, "second").y = 40 // the page alone is sound now
        const overlay = createTemporaryObject(overlayWithSheet, testCase)
        const found = LayoutCheck.problems(page, { overlay: overlay, ink: pictureInk })
        compare(found.length, 1, JSON.stringify(found))
        verify(/sheetTitle "Sheet title" overlaps sheetBody "Sheet body"/.test(found[0]), found[0])
    }
}
