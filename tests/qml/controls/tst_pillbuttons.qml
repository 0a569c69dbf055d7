import QtQuick
import QtQuick.Layouts
import QtTest
import VaxonControls
import "../shared/picturecheck.js" as Picture

// The secondary black button and the tinted outline button.
TestCase {
    id: testCase
    name: "PillButtons"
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

    Component { id: blackButton; PrimaryBlackButton { x: 20; y: 20; text: "Cancel" } }
    Component { id: colorButton; PrimaryColorButton { x: 20; y: 20; text: "Continue" } }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    // Checks the picture of `item` (its size, and that it is not one colour)
    // and saves it when the run asks for pictures.
    function save(item, name) {
        const image = grabImage(item)
        const wrong = Picture.problem(image, item)
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir)
            image.save(screenshotDir + "/" + name + ".png")
    }

    function test_clickedOnce_data() {
        return [ { tag: "black", component: blackButton }, { tag: "color", component: colorButton } ]
    }

    function test_clickedOnce(data) {
        const button = createTemporaryObject(data.component, testCase)
        clickSpy.clear()
        clickSpy.target = button
        mouseClick(button)
        compare(clickSpy.count, 1)
        button.enabled = false
        mouseClick(button)
        compare(clickSpy.count, 1)
    }

    function test_geometry_data() {
        return [ { tag: "black", component: blackButton, padding: 5 },
                 { tag: "color", component: colorButton, padding: 18 } ]
    }

    function test_geometry(data) {
        const button = createTemporaryObject(data.component, testCase)
        compare(button.implicitHeight, 58)
        verify(button.implicitWidth >= 109)
        compare(button.horizontalPadding, data.padding)
        compare(button.background.radius !== undefined ? button.background.radius : button.background.borderRadius, 40)
        // A layout may make it lower; the ends stay fully rounded.
        button.height = 32
        compare(button.background.height, 32)
    }

    function test_blackButtonPill() {
        const button = createTemporaryObject(blackButton, testCase)
        const pill = button.background
        const label = button.contentItem
        compare(pill.color, Qt.color("transparent"))
        compare(pill.opacity, 0)
        compare(label.opacity, 1.0)

        mousePress(button)
        compare(pill.color, Qt.color("#6C47E2"))
        tryCompare(pill, "opacity", 0.1, 1000)
        tryCompare(label, "opacity", 0.7, 1000)
        mouseRelease(button)
        // Gone in the same frame: the colour drops at once.
        compare(pill.color, Qt.color("transparent"))
        tryCompare(pill, "opacity", 0, 1000)
    }

    function test_labelOpacity_data() {
        return [
            { tag: "black at rest", component: blackButton, hover: false, enabled: true, opacity: 1.0 },
            { tag: "black hovered", component: blackButton, hover: true, enabled: true, opacity: 0.7 },
            { tag: "black disabled", component: blackButton, hover: false, enabled: false, opacity: 0.7 },
            { tag: "color at rest", component: colorButton, hover: false, enabled: true, opacity: 1.0 },
            { tag: "color hovered", component: colorButton, hover: true, enabled: true, opacity: 0.7 },
            { tag: "color disabled", component: colorButton, hover: false, enabled: false, opacity: 0.7 },
        ]
    }

    function test_labelOpacity(data) {
        const button = createTemporaryObject(data.component, testCase, { enabled: data.enabled })
        compare(button.hoverEnabled, settings.isDesktopApp)
        mouseMove(testCase, 390, 390)
        if (data.hover)
            mouseMove(button)
        tryCompare(button.contentItem, "opacity", data.opacity, 1000)
    }

    function test_noHoverLookWithoutHover_data() {
        return [ { tag: "black", component: blackButton }, { tag: "color", component: colorButton } ]
    }

    function test_noHoverLookWithoutHover(data) {
        // What a non-desktop app gets: hover is off, so pointing changes nothing.
        const button = createTemporaryObject(data.component, testCase, { hoverEnabled: false })
        mouseMove(button)
        wait(150)
        compare(button.contentItem.opacity, 1.0)
    }

    function test_colorButtonFill_data() {
        return [
            { tag: "defaults", released: 0.0, tint: "#6C47E2", pressed: 0.1 },
            { tag: "light fill", released: 0.10, tint: "#6C47E2", pressed: 0.1 },
            { tag: "red", released: 0.05, tint: "#FD6B6B", pressed: 0.1 },
            { tag: "above pressed", released: 0.2, tint: "#6C47E2", pressed: 0.1 },
        ]
    }

    function test_colorButtonFill(data) {
        const button = createTemporaryObject(colorButton, testCase,
                                             { tintColor: data.tint, primaryButtonReleasedOpacity: data.released })
        const frame = button.background
        compare(frame.borderColor, Qt.color(data.tint))
        compare(frame.interiorColor, Qt.color(data.tint))
        compare(frame.borderOpacity, 1.0)
        tryCompare(frame, "interiorOpacity", data.released, 1000)
        mousePress(button)
        tryCompare(frame, "interiorOpacity", data.pressed, 1000)
        compare(frame.borderOpacity, 1.0)
        mouseRelease(button)
        tryCompare(frame, "interiorOpacity", data.released, 1000)
    }

    function test_colorButtonDisabledKeepsFrame() {
        const button = createTemporaryObject(colorButton, testCase,
                                             { primaryButtonReleasedOpacity: 0.05, enabled: false })
        compare(button.background.borderOpacity, 1.0)
        compare(button.background.interiorOpacity, 0.05)
        compare(button.contentItem.opacity, 0.7)
        compare(button.opacity, 1.0)
    }

    function test_colorButtonFont() {
        const button = createTemporaryObject(colorButton, testCase)
        compare(button.font.pixelSize, 18)
        compare(button.font.weight, 600)
        compare(button.contentItem.lineHeight, 21)
        compare(button.contentItem.color, Qt.color("#F9FAFB"))
        button.textColor = "#FD6B6B"
        compare(button.contentItem.color, Qt.color("#FD6B6B"))
    }

    function test_longLabel_data() {
        return [ { tag: "black shrinks", component: blackButton },
                 { tag: "color elides", component: colorButton } ]
    }

    function test_longLabel(data) {
        const button = createTemporaryObject(data.component, testCase,
            { width: 150, text: "Check for firmware updates now" })
        waitForRendering(button)
        const label = button.contentItem
        if (data.tag === "black shrinks") {
            // Drawn smaller (the engine still reports the unscaled content width).
            verify(label.fontInfo.pixelSize < 18)
            verify(label.fontInfo.pixelSize >= label.minimumPixelSize)
            compare(label.wrapMode, Text.NoWrap)
            verify(!label.truncated)
        } else {
            compare(label.fontInfo.pixelSize, 18)
            verify(label.truncated)
            verify(label.contentWidth <= label.width + 0.5)
        }
    }

    Component {
        id: gallery
        Rectangle {
            color: "#030711"
            width: 393
            height: grid.implicitHeight + 32
            property alias grid: grid
            GridLayout {
                id: grid
                x: 16; y: 16
                width: parent.width - 32
                columns: 2
                rowSpacing: 8
                PrimaryBlackButton { text: "Cancel"; Layout.fillWidth: true }
                PrimaryBlackButton { text: "Skip"; Layout.fillWidth: true; enabled: false }
                PrimaryColorButton { text: "Continue"; Layout.fillWidth: true }
                PrimaryColorButton { text: "Check for updates"; Layout.fillWidth: true; primaryButtonReleasedOpacity: 0.10 }
                PrimaryColorButton { text: "Unpair"; Layout.fillWidth: true; tintColor: "#FD6B6B"; primaryButtonReleasedOpacity: 0.05 }
                PrimaryColorButton { text: "Delete Passkey"; Layout.fillWidth: true; Layout.preferredHeight: 44
                                     tintColor: "#FD6B6B"; textColor: "#FD6B6B"; primaryButtonReleasedOpacity: 0.08 }
                PrimaryBlackButton { id: held; text: "Try again (held)"; Layout.fillWidth: true }
                PrimaryColorButton { text: "Disabled"; Layout.fillWidth: true; enabled: false }
            }
            property alias held: held
        }
    }

    function test_zGallery() {
        mouseMove(testCase, 390, 590)
        const page = createTemporaryObject(gallery, testCase)
        waitForRendering(page)
        mousePress(page.held)
        tryCompare(page.held.background, "opacity", 0.1, 1000)
        save(page, "controls-pill-buttons")
        mouseRelease(page.held)
    }
}
