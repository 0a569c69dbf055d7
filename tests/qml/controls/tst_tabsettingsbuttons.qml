import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtTest
import VaxonStyle as TS
import VaxonControls
import "../shared/picturecheck.js" as Picture

// The home page's tabs and the framed settings rows.
TestCase {
    id: testCase
    name: "TabAndSettingsButtons"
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

    readonly property string icon: "qrc:/qt/qml/VaxonControls/resources/actions/Action-Tap.png"

    Component {
        id: tabBar
        TS.TabBar {
            width: 393
            hoverEnabled: true
            TabBarButton { text: "Device"; icon.source: testCase.icon; hoverEnabled: true }
            TabBarButton { text: "Support"; icon.source: testCase.icon; hoverEnabled: true }
            TabBarButton { text: "About"; icon.source: testCase.icon; hoverEnabled: true }
        }
    }

    Component {
        id: settingsButtonWithIcon
        SettingsButton {
            x: 10; y: 10
            width: 373
            text: "Language"
            // Pages give 24 x 24 icons.
            icon.source: "qrc:/qt/qml/VaxonControls/resources/actions/X-24.png"
        }
    }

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

    function opacities(bar) {
        const result = []
        for (let i = 0; i < bar.count; ++i)
            result.push(bar.itemAt(i).contentItem.opacity)
        return result
    }

    function test_tabs() {
        const bar = createTemporaryObject(tabBar, testCase)
        waitForRendering(bar)
        compare(bar.currentIndex, 0)
        compare(opacities(bar), [1.0, 0.6, 0.6])

        const support = bar.itemAt(1)
        compare(support.height, 60)
        compare(support.font.pixelSize, 14)
        compare(support.font.weight, 600)
        compare(support.display, AbstractButton.TextUnderIcon)

        // Pointing at another tab lights it while the pointer stays, without
        // changing the current tab.
        mouseMove(support)
        compare(opacities(bar), [1.0, 1.0, 0.6])
        compare(bar.currentIndex, 0)
        mouseMove(testCase, 5, 590)
        compare(opacities(bar), [1.0, 0.6, 0.6])

        mousePress(bar.itemAt(2))
        compare(opacities(bar)[2], 1.0)
        mouseRelease(bar.itemAt(2))
        mouseMove(testCase, 5, 590)
        compare(bar.currentIndex, 2)
        compare(opacities(bar), [0.6, 0.6, 1.0])
        save(bar, "controls-tab-bar")
    }

    function test_tabClickedOnce() {
        const bar = createTemporaryObject(tabBar, testCase)
        clickSpy.clear()
        clickSpy.target = bar.itemAt(1)
        mouseClick(bar.itemAt(1))
        compare(clickSpy.count, 1)
    }

    function test_tabIconFitsEighteen() {
        // The 41 x 40 picture is drawn within 18 x 18.
        const bar = createTemporaryObject(tabBar, testCase)
        waitForRendering(bar)
        const label = bar.itemAt(0).contentItem
        compare(label.icon.width, 18)
        compare(label.icon.height, 18)
        let image = null
        for (let i = 0; i < label.children.length; ++i) {
            if (label.children[i].source !== undefined && String(label.children[i].source) === testCase.icon)
                image = label.children[i]
        }
        verify(image, "icon image inside the tab")
        verify(image.paintedWidth <= 18 && image.paintedHeight <= 18,
               image.paintedWidth + " x " + image.paintedHeight)
    }

    function test_settingsButtonSize() {
        const button = createTemporaryObject(settingsButtonWithIcon, testCase)
        // A message frame, so it shares the frames' interface and background.
        verify(button instanceof MessageFrameButton)
        waitForRendering(button)
        compare(button.implicitHeight, 72)
        const arrow = findChild(button, "settingsArrow")
        compare(arrow.status, Image.Ready)
        compare(arrow.width, 16)
        // The arrow sits at the right inner edge.
        compare(arrow.mapToItem(button, arrow.width, 0).x, button.width - 16)
        const leftIcon = findChild(button, "settingsIcon")
        compare(leftIcon.mapToItem(button, 0, 0).x, 16)
    }

    function test_settingsButtonElides() {
        const button = createTemporaryObject(settingsButtonWithIcon, testCase,
            { text: "Add a second device to this application and keep both of them in sync" })
        waitForRendering(button)
        const label = findChild(button, "settingsLabel")
        verify(label.truncated)
        const arrow = findChild(button, "settingsArrow")
        compare(arrow.mapToItem(button, arrow.width, 0).x, button.width - 16)
    }

    function test_settingsButtonLook_data() {
        return [
            { tag: "at rest", hover: false, press: false, checked: false,
              border: "#F9FAFB", borderOpacity: 0.10, interior: "#F9FAFB", interiorOpacity: 0.05 },
            { tag: "hovered", hover: true, press: false, checked: false,
              border: "#B5A1F4", borderOpacity: 1.0, interior: "#B5A1F4", interiorOpacity: 0.07 },
            { tag: "pressed, hover off", hover: false, press: true, checked: false, hoverOff: true,
              border: "#F9FAFB", borderOpacity: 1.0, interior: "#F9FAFB", interiorOpacity: 0.05 },
            { tag: "pressed while hovered", hover: true, press: true, checked: false,
              border: "#B5A1F4", borderOpacity: 1.0, interior: "#B5A1F4", interiorOpacity: 0.07 },
            { tag: "checked", hover: false, press: false, checked: true,
              border: "#B5A1F4", borderOpacity: 1.0, interior: "#B5A1F4", interiorOpacity: 0.15 },
            { tag: "checked and hovered", hover: true, press: false, checked: true,
              border: "#B5A1F4", borderOpacity: 1.0, interior: "#B5A1F4", interiorOpacity: 0.15 },
            { tag: "disabled, pointed at", hover: true, press: false, checked: false, disabled: true,
              border: "#F9FAFB", borderOpacity: 0.10, interior: "#F9FAFB", interiorOpacity: 0.05 },
        ]
    }

    function test_settingsButtonLook(data) {
        mouseMove(testCase, 5, 590)
        const button = createTemporaryObject(settingsButtonWithIcon, testCase,
            { checkable: data.checked, checked: data.checked, enabled: !data.disabled })
        compare(button.hoverEnabled, settings.isDesktopApp && !data.disabled)
        if (data.hoverOff)
            button.hoverEnabled = false
        if (data.hover)
            mouseMove(button, 50, 20)
        if (data.press)
            mousePress(button, 50, 20)
        const frame = button.background
        compare(frame.borderColor, Qt.color(data.border))
        compare(frame.borderOpacity, data.borderOpacity)
        compare(frame.interiorColor, Qt.color(data.interior))
        compare(frame.interiorOpacity, data.interiorOpacity)
        compare(frame.borderRadius, 16)
        if (data.press)
            mouseRelease(button, 50, 20)
    }

    function test_settingsButtonClickedOnce() {
        const button = createTemporaryObject(settingsButtonWithIcon, testCase)
        clickSpy.clear()
        clickSpy.target = button
        mouseClick(button)
        compare(clickSpy.count, 1)
    }

    Component {
        id: gallery
        Rectangle {
            color: "#030711"
            width: 393
            height: column.implicitHeight + 32
            property alias hovered: hovered
            ColumnLayout {
                id: column
                x: 10; y: 16
                width: parent.width - 20
                spacing: 8
                SettingsButton { text: "Notifications"; icon.source: "qrc:/qt/qml/VaxonControls/resources/buttons/info.png"; Layout.fillWidth: true }
                SettingsButton { id: hovered; text: "Language (pointed at)"; icon.source: "qrc:/qt/qml/VaxonControls/resources/buttons/search.png"; Layout.fillWidth: true }
                SettingsButton { text: "Manage passkeys on this ring and on the second device"; icon.source: "qrc:/qt/qml/VaxonControls/resources/buttons/Icon_Password_Visability.png"; Layout.fillWidth: true }
                SettingsButton { text: "Checked"; checkable: true; checked: true; icon.source: "qrc:/qt/qml/VaxonControls/resources/popup/CrossIcon.png"; Layout.fillWidth: true }
                TS.TabBar {
                    Layout.fillWidth: true
                    TabBarButton { text: "Device"; icon.source: "qrc:/qt/qml/VaxonControls/resources/buttons/Type-Support.png" }
                    TabBarButton { text: "Support"; icon.source: "qrc:/qt/qml/VaxonControls/resources/buttons/Type-Support.png" }
                    TabBarButton { text: "About"; icon.source: "qrc:/qt/qml/VaxonControls/resources/buttons/info.png" }
                }
            }
        }
    }

    function test_zGallery() {
        const page = createTemporaryObject(gallery, testCase)
        waitForRendering(page)
        mouseMove(page.hovered, 60, 20)
        waitForRendering(page)
        save(page, "controls-settings-and-tabs")
        mouseMove(testCase, 5, 590)
    }
}
