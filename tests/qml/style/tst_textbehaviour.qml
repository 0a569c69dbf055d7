import QtQuick
import QtQuick.Templates as T
import QtTest
import VaxonStyle as TS

// How the text styles behave in pages: line heights follow the size a page
// sets, only Label fades when disabled, and the per-style extras.
TestCase {
    id: testCase
    name: "TextBehaviour"
    when: windowShown
    visible: true
    width: 400
    height: 400

    readonly property string paragraph: "Keep your finger on the sensor until the light turns green"

    function create(qml) {
        const item = createTemporaryQmlObject("import QtQuick; import VaxonStyle as TS; " + qml, testCase)
        verify(item, qml)
        return item
    }

    function test_lineHeightFollowsPixelSize_data() {
        return [
            { tag: "TextBodyMed at 24", style: "TextBodyMed", size: 24, lineHeight: 28.8 },
            { tag: "TextBodyMed at 14", style: "TextBodyMed", size: 14, lineHeight: 16.8 },
            { tag: "Header1 preset", style: "Header1", size: 40, lineHeight: 48 },
            { tag: "SBodyMed2 at 20 keeps the parent rule", style: "SBodyMed2", size: 20, lineHeight: 26 }
        ]
    }

    function test_lineHeightFollowsPixelSize(data) {
        const label = create("TS." + data.style + " { width: 150; wrapMode: Text.WordWrap }")
        label.text = paragraph
        label.font.pixelSize = data.size
        fuzzyCompare(label.lineHeight, data.lineHeight, 1e-9)
        verify(label.lineCount > 1)
        fuzzyCompare(label.contentHeight, label.lineCount * data.lineHeight, 1)
    }

    // A body paragraph places its lines 23.4 apart; a heading without line
    // metrics uses the face's own line spacing.
    function test_wrappedParagraphLineSpacing() {
        const body = create("TS.MBodyMed { width: 200; wrapMode: Text.WordWrap }")
        body.text = paragraph
        compare(body.lineCount, 3)
        fuzzyCompare(body.contentHeight, 3 * 23.4, 1)

        const heading = create("TS.Header3Semi { width: 200; wrapMode: Text.WordWrap }")
        heading.text = paragraph
        const metrics = Qt.createQmlObject("import QtQuick; FontMetrics {}", heading)
        metrics.font = heading.font
        verify(heading.lineCount > 1)
        fuzzyCompare(heading.contentHeight, heading.lineCount * metrics.height, heading.lineCount)
    }

    function test_onlyLabelFadesWhenDisabled_data() {
        return [
            { tag: "Label", style: "Label", disabled: 0.5 },
            { tag: "MBodyMed", style: "MBodyMed", disabled: 1.0 }
        ]
    }

    function test_onlyLabelFadesWhenDisabled(data) {
        const holder = create("Item { TS." + data.style + " { text: 'Tap' } }")
        const label = holder.children[0]
        compare(label.opacity, 1.0)
        holder.enabled = false
        compare(label.opacity, data.disabled)
        holder.enabled = true
        compare(label.opacity, 1.0)
    }

    function test_labelLinkColour() {
        const label = create("TS.Label {}")
        verify(Qt.colorEqual(label.linkColor, TS.VaxonStyleDefs.linkColor))
    }

    function test_upperCaseStyle() {
        const upper = create("TS.Header4SemiUp { text: 'Light Pattern' }")
        compare(upper.font.capitalization, Font.AllUppercase)
        const plain = create("TS.Header4Semi { text: 'LIGHT PATTERN' }")
        compare(upper.implicitWidth, plain.implicitWidth)
    }

    function test_largeHeadingElides() {
        const heading = create("TS.Header2SemiL { width: 120; text: 'Fingerprint enrolment complete' }")
        compare(heading.elide, Text.ElideRight)
        verify(heading.truncated)
    }

    function test_sameStyleUnderTwoNames() {
        const one = create("TS.SBodyMed1 { text: 'Same text'; width: 160; height: 30 }")
        // Apart from each other, so the two grabs show two different drawings.
        const two = create("TS.SBodyMed2 { text: 'Same text'; y: 40; width: 160; height: 30 }")
        compare(one.font, two.font)
        compare(one.lineHeight, two.lineHeight)
        waitForRendering(two)
        verify(grabImage(one).equals(grabImage(two)))
    }

    // A colour of the instance wins; face and line metrics stay the style's.
    function test_instanceColour() {
        const label = create("TS.MBodyMed { color: TS.VaxonStyleDefs.redColor }")
        verify(Qt.colorEqual(label.color, "#FD6B6B"))
        compare(label.font.styleName, "Medium")
        fuzzyCompare(label.lineHeight, 23.4, 1e-9)
    }
}
