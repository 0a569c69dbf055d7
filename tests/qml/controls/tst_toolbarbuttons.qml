import QtQuick
import QtQuick.Layouts
import QtTest
import VaxonControls

// The image buttons of page headers: sizes, hit areas, tint and signals.
TestCase {
    id: testCase
    name: "ToolBarButtons"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true
    width: 400
    height: 300

    // Frees the pictures drawn here while the window still exists, so their
    // textures do not outlive it (see controlsfakes.cpp).
    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    readonly property color lilac: "#B5A1F4"

    Component { id: backPreset; BackButtonComponent { x: 100; y: 100 } }
    Component { id: closePreset; CloseButtonComponent { x: 100; y: 100 } }
    Component { id: searchPreset; SearchButtonComponent { x: 100; y: 100 } }
    Component { id: infoPreset; InfoButtonComponent { x: 100; y: 100 } }
    Component { id: supportPreset; SupportButtonComponent { x: 100; y: 100 } }
    Component { id: plainButton; ToolBarBackButton { x: 100; y: 100 } }
    Component { id: closeButton; CloseButton { x: 100; y: 100 } }
    Component {
        id: buttonRow
        ColumnLayout {
            width: 300
            spacing: 0
            ToolBarButtons {}
        }
    }

    Component {
        id: titledHeader
        ColumnLayout {
            width: 360
            ToolBarWithTitle { title: "About"; goBackVisible: true }
        }
    }

    function test_toolBarWithTitle() {
        const column = createTemporaryObject(titledHeader, testCase)
        const header = column.children[0]
        waitForRendering(column)
        compare(header.x, 20)
        compare(header.y, 16)
        compare(header.width, 320)
        const title = header.children[1]
        compare(title.text, "About")
        compare(title.height, 36)
        // The button row keeps its own 16 px top margin inside the column.
        compare(title.y, 16 + 24 + 16)

        const backSpy = createTemporaryQmlObject("import QtQuick; SignalSpy { signalName: \"goBackClicked\" }", testCase)
        backSpy.target = header
        const helpSpy = createTemporaryQmlObject("import QtQuick; SignalSpy { signalName: \"needHelpClicked\" }", testCase)
        helpSpy.target = header
        const back = findChild(header, "goBackButton")
        mouseClick(back, 12, 12)
        compare(backSpy.count, 1)
        compare(helpSpy.count, 0)
        header.needHelpVisible = true
        waitForRendering(column)
        mouseClick(findChild(header, "needHelpButton"), 46, 12)
        compare(helpSpy.count, 1)
        compare(backSpy.count, 1)
    }

    function iconOf(button) {
        return button.children[0]
    }

    function hitAreaOf(button) {
        return button.children[1]
    }

    function test_presets_data() {
        return [
            { tag: "back", component: backPreset, image: "buttons/BackButton.png", icon: [24, 24], size: [24, 24], margin: -10 },
            { tag: "close", component: closePreset, image: "buttons/HeaderClose.png", icon: [24, 24], size: [24, 24], margin: -10 },
            { tag: "search", component: searchPreset, image: "buttons/search.png", icon: [24, 24], size: [24, 24], margin: -10 },
            { tag: "info", component: infoPreset, image: "buttons/info.png", icon: [21, 21], size: [24, 24], margin: -10 },
            { tag: "support", component: supportPreset, image: "buttons/SupportLink.png", icon: [92, 24], size: [92, 24], margin: 0 },
            { tag: "plain", component: plainButton, image: "buttons/BackButton.png", icon: [24, 24], size: [24, 24], margin: 0 },
        ]
    }

    function test_presets(data) {
        const button = createTemporaryObject(data.component, testCase)
        verify(button)
        compare(String(button.source), "qrc:/qt/qml/VaxonControls/resources/" + data.image)
        compare(button.iconWidth, data.icon[0])
        compare(button.iconHeight, data.icon[1])
        compare(button.implicitWidth, data.size[0])
        compare(button.implicitHeight, data.size[1])
        compare(button.mouseXMargin, data.margin)
        compare(button.mouseYMargin, data.margin)

        const icon = iconOf(button)
        // The icon is centred in the button (the info sign sits inside 24 x 24).
        fuzzyCompare(icon.x + icon.width / 2, button.width / 2, 0.5)
        fuzzyCompare(icon.y + icon.height / 2, button.height / 2, 0.5)

        // The hit area reaches exactly -margin beyond the button on each side.
        const spy = createTemporaryQmlObject("import QtQuick; SignalSpy { signalName: \"clicked\" }", testCase)
        spy.target = button
        const reach = -data.margin
        mouseClick(button, -reach + 1, button.height / 2)
        mouseClick(button, button.width + reach - 1, button.height / 2)
        mouseClick(button, button.width / 2, -reach + 1)
        mouseClick(button, button.width / 2, button.height + reach - 1)
        compare(spy.count, 4, "clicks just inside the hit area")
        mouseClick(button, -reach - 1, button.height / 2)
        mouseClick(button, button.width + reach + 1, button.height / 2)
        mouseClick(button, button.width / 2, -reach - 1)
        mouseClick(button, button.width / 2, button.height + reach + 1)
        compare(spy.count, 4, "clicks just outside the hit area")
    }

    function test_tint() {
        const button = createTemporaryObject(backPreset, testCase)
        const icon = iconOf(button)
        compare(icon.icon.color, lilac)
        compare(icon.color, lilac)

        // Hovering 9 px left of the icon is still on the hit area.
        mouseMove(button, -9, 12)
        compare(icon.icon.color, Qt.color("white"))
        mouseMove(button, -20, 12)
        compare(icon.icon.color, lilac)

        mousePress(button, 12, 12)
        compare(icon.icon.color, Qt.color("white"))
        // Dragged off while held: pressed but no longer inside.
        mouseMove(button, 60, 60)
        compare(icon.icon.color, lilac)
        mouseRelease(button, 60, 60)
        compare(icon.icon.color, lilac)
    }

    function test_tintWithoutHover() {
        const button = createTemporaryObject(backPreset, testCase)
        const hitArea = hitAreaOf(button)
        compare(hitArea.hoverEnabled, settings.isDesktopApp)
        // Where hover is off (not a desktop app), only a press tints the icon.
        hitArea.hoverEnabled = false
        const icon = iconOf(button)
        mouseMove(button, 12, 12)
        compare(icon.icon.color, lilac)
        mousePress(button, 12, 12)
        compare(icon.icon.color, Qt.color("white"))
        mouseRelease(button, 12, 12)
        compare(icon.icon.color, lilac)
    }

    // The smallest rectangle holding every pixel that differs from the
    // picture's top-left corner (the ground behind the button).
    function inkBox(image) {
        const ground = image.pixel(0, 0)
        const differs = c => Math.abs(c.r - ground.r) + Math.abs(c.g - ground.g) + Math.abs(c.b - ground.b)
                             + Math.abs(c.a - ground.a) > 0.1
        const box = { left: image.width, top: image.height, right: -1, bottom: -1 }
        for (let y = 0; y < image.height; ++y) {
            for (let x = 0; x < image.width; ++x) {
                if (differs(image.pixel(x, y))) {
                    box.left = Math.min(box.left, x)
                    box.right = Math.max(box.right, x)
                    box.top = Math.min(box.top, y)
                    box.bottom = Math.max(box.bottom, y)
                }
            }
        }
        return box
    }

    function test_closeButton() {
        const button = createTemporaryObject(closeButton, testCase)
        compare(String(button.source), "qrc:/qt/qml/VaxonControls/resources/buttons/header_close.png")
        const icon = iconOf(button)
        compare(icon.icon.width, 10)
        compare(icon.icon.height, 10)
        // 24 x 24: 7 px of room around the 10 x 10 icon box on each side.
        compare([button.implicitWidth, button.implicitHeight], [24, 24])
        // The drawn cross stands at the centre of the square.
        waitForRendering(button)
        const box = inkBox(grabImage(button))
        verify(box.right > box.left && box.bottom > box.top, "the cross is drawn")
        fuzzyCompare((box.left + box.right + 1) / 2, 12, 0.5, "centred across: " + JSON.stringify(box))
        fuzzyCompare((box.top + box.bottom + 1) / 2, 12, 0.5, "centred down: " + JSON.stringify(box))

        const spy = createTemporaryQmlObject("import QtQuick; SignalSpy { signalName: \"clicked\" }", testCase)
        spy.target = button
        mouseMove(button, 12, 12)
        compare(icon.icon.color, lilac)
        mousePress(button, 12, 12)
        compare(icon.icon.color, lilac)
        mouseRelease(button, 12, 12)
        compare(spy.count, 1)
        mouseClick(button, 25, 12)
        compare(spy.count, 1)
    }

    function test_buttonRow() {
        const column = createTemporaryObject(buttonRow, testCase)
        const row = column.children[0]
        const back = findChild(row, "goBackButton")
        const help = findChild(row, "needHelpButton")
        verify(!back.visible)
        verify(!help.visible)
        // Hidden buttons take no room, yet the row keeps its place.
        compare(column.implicitHeight, 16 + 24)
        compare(row.y, 16)
        compare(row.width, 300)

        row.goBackVisible = true
        row.needHelpVisible = true
        waitForRendering(row)
        compare(String(help.source), "qrc:/qt/qml/VaxonControls/resources/buttons/SupportLink.png")
        compare(help.width, 92)
        compare(help.height, 24)
        compare(back.x, 0)
        compare(help.x + help.width, 300)
        // The support link alone still sits at the right end.
        row.goBackVisible = false
        waitForRendering(row)
        compare(help.x + help.width, 300)
        row.goBackVisible = true
        waitForRendering(row)

        const backSpy = createTemporaryQmlObject("import QtQuick; SignalSpy { signalName: \"goBackClicked\" }", testCase)
        backSpy.target = row
        const helpSpy = createTemporaryQmlObject("import QtQuick; SignalSpy { signalName: \"needHelpClicked\" }", testCase)
        helpSpy.target = row
        mouseClick(back, 12, 12)
        compare(backSpy.count, 1)
        compare(helpSpy.count, 0)
        mouseClick(help, 46, 12)
        compare(backSpy.count, 1)
        compare(helpSpy.count, 1)
        // The support link takes no clicks outside its own image.
        mouseClick(help, -1, 12)
        compare(helpSpy.count, 1)
    }
}
