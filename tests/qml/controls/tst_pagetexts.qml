import QtQuick
import QtQuick.Layouts
import QtTest
import VaxonControls

// Page title, description, central image and the debug outline.
TestCase {
    id: testCase
    name: "PageTexts"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true
    width: 400
    height: 600

    // Frees the pictures drawn here while the window still exists, so their
    // textures do not outlive it (see controlsfakes.cpp).
    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Component {
        id: column
        ColumnLayout {
            spacing: 0
            property alias title: title
            property alias description: description
            ViewTileText { id: title; text: "Title" }
            ViewDescriptionText { id: description; text: "Description" }
        }
    }

    Component {
        id: imageColumn
        ColumnLayout {
            spacing: 0
            property alias image: image
            property alias below: below
            CentralScalableImage { id: image }
            Item { id: below; Layout.preferredHeight: 10; Layout.fillWidth: true }
        }
    }

    Component {
        id: debugRect
        VaxonDebugRect {}
    }

    function test_title_data() {
        return [
            { tag: "one line", text: "Bluetooth", lines: 1 },
            { tag: "two lines", text: "Turn on Bluetooth", width: 200, lines: 2 },
        ]
    }

    function test_title(data) {
        const layout = createTemporaryObject(column, testCase, { width: data.width || 380 })
        layout.title.text = data.text
        waitForRendering(layout)
        compare(layout.title.lineCount, data.lines)
        compare(layout.title.height, 36 * data.lines)
        compare(layout.title.width, layout.width)
        compare(layout.title.horizontalAlignment, Text.AlignHCenter)
        compare(layout.title.color, Qt.color("#F9FAFB"))
    }

    function test_descriptionHoldsItsHeight() {
        const layout = createTemporaryObject(column, testCase, { width: 200 })
        layout.description.text = "Bluetooth is off. Turn it on in the system settings to continue."
        waitForRendering(layout)
        verify(layout.description.lineCount >= 2)
        compare(layout.description.height, 36)
        compare(layout.description.horizontalAlignment, Text.AlignHCenter)
        compare(layout.description.color, Qt.color("#D9D9D9D9"))
        compare(layout.implicitHeight, 36 + 36)
    }

    function test_centralImage_data() {
        return [
            { tag: "wide column keeps the natural size", columnWidth: 300, painted: [100, 50] },
            { tag: "narrow column shrinks it", columnWidth: 80, painted: [80, 40] },
        ]
    }

    function test_centralImage(data) {
        const layout = createTemporaryObject(imageColumn, testCase, { width: data.columnWidth })
        layout.image.source = Qt.resolvedUrl("data/wide-100x50.png")
        tryCompare(layout.image, "status", Image.Ready)
        waitForRendering(layout)
        compare(layout.image.paintedWidth, data.painted[0])
        compare(layout.image.paintedHeight, data.painted[1])
        verify(layout.image.width <= 100)
        verify(layout.image.height <= 50)
        // Centred in the column.
        compare(layout.image.x + layout.image.width / 2, data.columnWidth / 2)
    }

    function test_centralImageWithoutSource() {
        const layout = createTemporaryObject(imageColumn, testCase, { width: 300 })
        waitForRendering(layout)
        compare(layout.image.Layout.maximumWidth, 0)
        compare(layout.image.Layout.maximumHeight, 0)
        compare(layout.image.width, 0)
        compare(layout.below.y, 0)
    }

    function test_debugRect_data() {
        return [
            { tag: "fraction", width: 120, height: 36.5, text: "W=120 H=36.5" },
            { tag: "whole", width: 10, height: 0, text: "W=10 H=0" },
        ]
    }

    function test_debugRect(data) {
        const rect = createTemporaryObject(debugRect, testCase, { width: data.width, height: data.height })
        compare(rect.children[0].text, data.text)
        compare(rect.border.color, Qt.color("red"))
        compare(rect.color, Qt.color("transparent"))
    }
}
