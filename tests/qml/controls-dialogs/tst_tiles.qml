import QtQuick
import QtTest
import VaxonControls as TC

DialogsTestCase {
    id: testCase
    name: "SupportTilesAndQuickTips"

    readonly property color lavender: "#B5A1F4"
    readonly property color white: "#F9FAFB"
    readonly property string usFlag: "qrc:/qt/qml/VaxonControls/resources/flag_US.png"
    readonly property string caFlag: "qrc:/qt/qml/VaxonControls/resources/flag_CA.png"

    Component {
        id: categoryComponent
        TC.SupportMainCategoryElement { x: 20; y: 20; width: 353; text: "LED quiz"; icon.source: testCase.usFlag }
    }
    Component {
        id: findOutMoreComponent
        TC.FindOutMoreButton {
            x: 20; y: 20; width: 353; text: "Charging your ring"
            icon.source: testCase.caFlag; icon.width: 64; icon.height: 64
        }
    }
    Component {
        id: tutorialComponent
        TC.TutorialButtonElement { x: 20; y: 20; text: "How to start"; icon.source: testCase.usFlag }
    }
    Component {
        id: tipComponent
        TC.QuickTipsDelegate { x: 20; y: 20; itemName: "How do I start using my device?"; itemContentIcon: testCase.usFlag }
    }
    Component {
        id: clickSpy
        SignalSpy { signalName: "clicked" }
    }

    function init() { mouseMove(testCase, testCase.width - 1, testCase.height - 1) }

    // Brings a tile into a look; a press without hover switches hover off
    // first, as the desktop flag off would.
    function setLook(item, data) {
        if (data.checked !== undefined) {
            item.checkable = data.checked
            item.checked = data.checked
        }
        if (!data.hover)
            item.hoverEnabled = false
        if (data.hover)
            mouseMove(item, 10, 10)
        if (data.press)
            mousePress(item, 10, 10)
    }

    function test_categoryElement_data() {
        return [
            { tag: "rest", hover: false, press: false, opacity: 1.0 },
            { tag: "hovered", hover: true, press: false, opacity: 0.8 },
            { tag: "pressed without hover", hover: false, press: true, opacity: 0.8 },
        ]
    }

    function test_categoryElement(data) {
        const tile = createTemporaryObject(categoryComponent, stage)
        setLook(tile, data)
        compare(tile.background.opacity, data.opacity)
        compare([tile.topPadding, tile.bottomPadding, tile.leftPadding, tile.rightPadding, tile.spacing], [16, 16, 16, 16, 24])
        compare(tile.font.pixelSize, 16)
        compare(tile.font.styleName, "SemiBold")
        compare(tile.background.radius, 16)
        compare(tile.contentItem.alignment & Qt.AlignHorizontal_Mask, Qt.AlignLeft)
        if (data.press)
            mouseRelease(tile, 10, 10)
    }

    function test_disabledTilesDim_data() {
        return [
            { tag: "SupportMainCategoryElement", component: categoryComponent, contentOpacity: 0.7 },
            { tag: "TutorialButtonElement", component: tutorialComponent, contentOpacity: 0.7 },
            { tag: "FindOutMoreButton", component: findOutMoreComponent, contentOpacity: 1.0 },
        ]
    }

    function test_disabledTilesDim(data) {
        const tile = createTemporaryObject(data.component, stage, { enabled: false })
        compare(tile.contentItem.opacity, data.contentOpacity)
        compare(tile.background.opacity, 1.0, "background kept")
    }

    function test_findOutMoreLooks_data() {
        return [
            { tag: "checked", checked: true, hover: false, press: false, fill: lavender, fillOpacity: 0.15, border: 1.0 },
            { tag: "checked and hovered", checked: true, hover: true, press: false, fill: lavender, fillOpacity: 0.15, border: 1.0 },
            { tag: "hovered", checked: false, hover: true, press: false, fill: lavender, fillOpacity: 0.07, border: 1.0 },
            { tag: "desktop press also hovers", checked: false, hover: true, press: true, fill: lavender, fillOpacity: 0.07, border: 1.0 },
            { tag: "pressed without hover", checked: false, hover: false, press: true, fill: white, fillOpacity: 0.05, border: 1.0 },
            { tag: "rest", checked: false, hover: false, press: false, fill: white, fillOpacity: 0.05, border: 0.10 },
        ]
    }

    function test_findOutMoreLooks(data) {
        const tile = createTemporaryObject(findOutMoreComponent, stage)
        setLook(tile, data)
        const bg = tile.background
        compare(bg.interiorColor, data.fill)
        fuzzyCompare(bg.interiorOpacity, data.fillOpacity, 0.001)
        compare(bg.borderColor, data.fill)
        fuzzyCompare(bg.borderOpacity, data.border, 0.001)
        compare(bg.borderRadius, 16)
        if (data.press)
            mouseRelease(tile, 10, 10)
    }

    function test_findOutMoreNeverCheckedUnlessCheckable() {
        const tile = createTemporaryObject(findOutMoreComponent, stage, { hoverEnabled: false })
        mouseClick(tile)
        compare(tile.checked, false)
        compare(tile.background.interiorColor, white)
    }

    function test_findOutMoreLayout() {
        const tile = createTemporaryObject(findOutMoreComponent, stage)
        const picture = findChild(tile, "tilePicture"), divider = findChild(tile, "divider"), title = findChild(tile, "tileTitle")
        waitForRendering(tile)
        compare([picture.width, picture.height], [64, 64])
        compare(tile.implicitHeight, 64 + 48)
        compare(picture.mapToItem(tile, 0, 0).x, 24)
        compare(divider.mapToItem(tile, 0, 0).x, 24 + 64 + 24)
        compare(title.mapToItem(tile, 0, 0).x, 24 + 64 + 24 + 1 + 24)

        tile.text = "What to do when the ring does not show up in the list of nearby devices while pairing"
        tryVerify(() => title.lineCount > 2)
        tryVerify(() => tile.implicitHeight > 112, 1000, "taller: " + tile.implicitHeight)
        tile.height = tile.implicitHeight
        waitForRendering(tile)
        compare(divider.height, tile.height - 48, "the divider spans the row")
        fuzzyCompare(picture.mapToItem(tile, 0, 0).y + 32, tile.height / 2, 0.5, "picture centred")
        verify(title.mapToItem(tile, 0, 0).x + title.width <= 353 - 24 + 0.5)

        const bare = createTemporaryObject(findOutMoreComponent, stage, { text: "", "icon.source": "" })
        verify(bare.implicitHeight >= 58)
    }

    function test_tutorialTile_data() {
        return [
            { tag: "rest", hover: false, press: false, interior: 1.0 },
            { tag: "hovered", hover: true, press: false, interior: 0.8 },
            { tag: "pressed without hover", hover: false, press: true, interior: 0.8 },
        ]
    }

    function test_tutorialTile(data) {
        const tile = createTemporaryObject(tutorialComponent, stage)
        setLook(tile, data)
        compare(tile.background.interiorOpacity, data.interior)
        fuzzyCompare(tile.background.borderOpacity, 0.20, 0.001)
        compare(tile.background.borderColor, lavender)
        compare(tile.display, 3 /* text under icon */)
        if (data.press)
            mouseRelease(tile, 10, 10)
    }

    function test_emptyTutorialTileKeepsItsSize() {
        const tile = createTemporaryObject(tutorialComponent, stage, { text: "", "icon.source": "" })
        compare([tile.implicitWidth, tile.implicitHeight], [132, 102])
    }

    function test_tipBorder_data() {
        return [
            { tag: "rest", hover: true, move: false, press: false, lit: false },
            { tag: "pointer over it", hover: true, move: true, press: false, lit: true },
            { tag: "hover off, pointer over it", hover: false, move: true, press: false, lit: false },
            { tag: "hover off, pressed", hover: false, move: true, press: true, lit: true },
        ]
    }

    function test_tipBorder(data) {
        const tip = createTemporaryObject(tipComponent, stage)
        findChild(tip, "tileArea").hoverEnabled = data.hover
        if (data.move)
            mouseMove(tip, 50, 50)
        if (data.press)
            mousePress(tip, 50, 50)
        const expected = data.lit ? lavender : Qt.rgba(lavender.r, lavender.g, lavender.b, 0.2)
        compare(tip.border.color, expected)
        compare(tip.border.width, 1)
        if (data.press)
            mouseRelease(tip, 50, 50)
    }

    function test_tipLayout() {
        const tip = createTemporaryObject(tipComponent, stage, { implicitWidth: 164, implicitHeight: 158 })
        compare([tip.width, tip.height], [164, 158])
        const picture = findChild(tip, "tilePicture"), name = findChild(tip, "tileName")
        compare([picture.width, picture.height], [88, 40])
        compare(picture.mapToItem(tip, 0, 0).x, 16)
        compare(picture.mapToItem(tip, 0, 0).y, 32)
        compare(name.width, 132)
        compare(name.mapToItem(tip, 0, 0).y + name.height, 158 - 24, "title sits on the bottom margin")
        verify(name.lineCount >= 2)

        // A long title grows upwards over the picture; nothing is elided.
        tip.itemName = "A title far too long for the tile that keeps growing upwards over the picture and beyond"
        verify(name.mapToItem(tip, 0, 0).y < 32 + 40)
        compare(name.truncated, false)
        compare(name.mapToItem(tip, 0, 0).y + name.height, 158 - 24)

        tip.itemContentIcon = ""
        compare(picture.status, Image.Null)
        compare(name.mapToItem(tip, 0, 0).y + name.height, 158 - 24)
    }

    function test_tipClick() {
        const tip = createTemporaryObject(tipComponent, stage)
        const spy = createTemporaryObject(clickSpy, testCase, { target: tip })
        compare([tip.implicitWidth, tip.implicitHeight], [220, 164])
        mouseClick(tip)
        compare(spy.count, 1)
        tip.font.pixelSize = 18
        compare(findChild(tip, "tileName").font.pixelSize, 18)
    }

    Component {
        id: supportPage
        Column {
            x: 20; y: 20; width: 353
            spacing: 12
            TC.SupportMainCategoryElement { width: parent.width; text: "LED quiz"; icon.source: testCase.usFlag; icon.width: 60; icon.height: 40 }
            TC.SupportMainCategoryElement { width: parent.width; text: "Light legend"; icon.source: testCase.caFlag; icon.width: 60; icon.height: 40 }
            ListView {
                width: parent.width; height: 158
                orientation: ListView.Horizontal
                spacing: 8
                model: ["How do I start using my device?", "How to log in"]
                delegate: TC.QuickTipsDelegate {
                    required property string modelData
                    implicitWidth: 164; implicitHeight: 158
                    itemName: modelData; itemContentIcon: testCase.usFlag
                }
            }
            TC.FindOutMoreButton { width: parent.width; text: "Charging your ring"; icon.source: testCase.caFlag; icon.width: 64; icon.height: 64 }
            TC.FindOutMoreButton { width: parent.width; text: "Using the ring as a security key with an online service"; icon.source: testCase.usFlag; icon.width: 64; icon.height: 64 }
            TC.TutorialButtonElement { text: "How to start"; icon.source: testCase.usFlag; icon.width: 60; icon.height: 40 }
        }
    }

    function test_picture() {
        const page = createTemporaryObject(supportPage, stage)
        waitForRendering(page)
        savePicture("dialogs-support-tiles")
        page.destroy()
        releasePictures()
    }

    function cleanupTestCase() { releasePictures() }
}
