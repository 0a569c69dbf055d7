import QtQuick
import QtTest
import VaxonStyle as TS

// Texts that take the variable font's family and ask for a weight draw the
// face of that weight: the package ships static faces only, and a style name
// copied from the variable font's stand-in would pin every such text to
// Regular.
TestCase {
    id: testCase
    name: "FontWeights"
    when: windowShown
    visible: true
    width: 480
    height: 200

    Rectangle {
        id: stage
        anchors.fill: parent
        color: "black"
    }

    Text {
        id: probe
        text: "Hamburgefonstiv"
    }

    // The first item below `item` (itself included) that draws text with
    // `weight`.
    function textWithWeight(item, weight) {
        if (item.font !== undefined && item.font.family === "Urbanist" && item.font.weight === weight)
            return item
        const children = item.children || []
        for (let i = 0; i < children.length; ++i) {
            const found = textWithWeight(children[i], weight)
            if (found)
                return found
        }
        if (item.contentItem && children.indexOf(item.contentItem) < 0)
            return textWithWeight(item.contentItem, weight)
        return null
    }

    function test_weightPicksTheFace_data() {
        const style = "import QtQuick; import VaxonStyle as TS; "
        const controls = "import QtQuick; import VaxonControls as TC; "
        return [
            { tag: "Label", qml: style + "TS.Label { text: 'Label' }", weight: 500, face: "Medium" },
            { tag: "Label asked for 600", qml: style + "TS.Label { text: 'Label'; font.weight: 600 }",
              weight: 600, face: "SemiBold" },
            { tag: "TextField", qml: style + "TS.TextField { text: 'field' }", weight: 500, face: "Medium" },
            { tag: "TextArea", qml: style + "TS.TextArea { text: 'area' }", weight: 500, face: "Medium" },
            { tag: "SwipeDelegate", qml: style + "TS.SwipeDelegate { text: 'row' }", weight: 500, face: "Medium" },
            { tag: "PrimaryColorButton", qml: controls + "TC.PrimaryColorButton { text: 'Next' }",
              weight: 600, face: "SemiBold" },
            { tag: "InfoFrame", qml: controls + "TC.InfoFrame { text: 'info' }", weight: 500, face: "Medium" },
            { tag: "ring letter", qml: controls + "TC.RingCircleWithLetter { text: 'A' }",
              weight: 600, face: "SemiBold" },
            { tag: "pulsing ring letter", qml: controls + "TC.PulsingRingCircleWithLetter { text: 'A' }",
              weight: 600, face: "SemiBold" },
        ]
    }

    function test_weightPicksTheFace(data) {
        const object = createTemporaryQmlObject(data.qml, stage)
        verify(object, data.tag)
        const text = textWithWeight(object, data.weight)
        verify(text, data.tag + " has a text at weight " + data.weight)
        compare(text.font.styleName, "", "no style name pins the face")
        // The face the font database draws for that font.
        probe.font = text.font
        tryCompare(probe.fontInfo, "family", "Urbanist")
        compare(probe.fontInfo.styleName, data.face)
        if (text.fontInfo !== undefined)
            compare(text.fontInfo.styleName, data.face)
    }

    // What the eye sees: the same words at weight 600 put clearly more ink
    // on the screen than at weight 400.
    Component {
        id: weightedLabel
        TS.Label {
            font.pixelSize: 40
            text: "Hamburgefonstiv"
        }
    }

    function ink(item) {
        const image = grabImage(item)
        let sum = 0
        for (let y = 0; y < image.height; ++y) {
            for (let x = 0; x < image.width; ++x)
                sum += image.red(x, y) + image.green(x, y) + image.blue(x, y)
        }
        return sum
    }

    function test_heavierWeightDrawsMoreInk() {
        const regular = createTemporaryObject(weightedLabel, stage, { "font.weight": 400 })
        const semiBold = createTemporaryObject(weightedLabel, stage, { y: 80, "font.weight": 600 })
        compare(regular.fontInfo.styleName, "Regular")
        compare(semiBold.fontInfo.styleName, "SemiBold")
        waitForRendering(semiBold)
        const light = ink(regular), heavy = ink(semiBold)
        verify(light > 0, "the regular text is drawn")
        verify(heavy > light * 1.15, "600 draws " + heavy + ", 400 draws " + light)
    }
}
