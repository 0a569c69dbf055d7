import QtQuick
import QtTest
import VaxonStyle as TS
import VaxonTutorials
import "../shared/picturecheck.js" as Picture

// The light-pattern legend page and its card: the chips and headings on
// opening, filtering by one and two colours, unfiltering, the info button
// keeping the selection, and the card's pills and separator.
TestCase {
    id: testCase
    name: "PatternLegend"
    when: windowShown
    visible: true
    width: 393
    height: 800

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Rectangle { anchors.fill: parent; color: TS.VaxonStyleDefs.appBgColor }

    Component {
        id: legendComponent
        ZiveZarududEdidezIziv { width: testCase.width; height: testCase.height }
    }
    Component {
        id: cardComponent
        RizoDideduzOziv { width: 353 }
    }
    Component { id: spyComponent; SignalSpy {} }

    readonly property var allDescriptions: [
        "No light", "Rainbow pattern, for 2 seconds", "White, solid", "Blue & White, pulsing", "Blue, pulsing",
        "Purple, pulsing", "Red, pulsing", "Red, blinked once", "Red, blinked twice", "Yellow, pulsing",
        "Yellow, blinked once", "Green, solid", "Green, pulsing", "Green, blinked once", "Green, blinked twice"]
    readonly property var allHeadings: ["Ring’s light is off", "Rainbow", "White", "Blue", "Purple", "Red", "Yellow", "Green"]
    readonly property var chipOrder: ["No light", "Rainbow", "White", "Blue", "Purple", "Red", "Yellow", "Green"]

    function makeLegend() {
        const legend = createTemporaryObject(legendComponent, testCase)
        verify(legend)
        waitForRendering(legend)
        return legend
    }

    function chips(legend) {
        const row = findChild(legend, "chipRow")
        const result = []
        for (let i = 0; i < row.count; ++i) {
            row.positionViewAtIndex(i, ListView.Contain)
            const chip = row.itemAtIndex(i)
            result.push({ text: chip.text, checked: chip.checked, item: chip })
        }
        row.positionViewAtBeginning()
        return result
    }

    function chip(legend, text) {
        const row = findChild(legend, "chipRow")
        const list = chips(legend)
        for (let i = 0; i < list.length; ++i) {
            if (list[i].text === text) {
                row.positionViewAtIndex(i, ListView.Contain)
                row.forceLayout()
                return list[i].item
            }
        }
        fail("no chip " + text)
    }

    function cardDescriptions(legend) {
        const list = findChild(legend, "cardList")
        // The list is as high as its content; a longer list lays out its new
        // cards once the page has grown it.
        tryVerify(() => list.count === 0 || list.itemAtIndex(list.count - 1) !== null)
        const result = []
        for (let i = 0; i < list.count; ++i)
            result.push(list.itemAtIndex(i).cardDescription)
        return result
    }

    // The section headings on show, top to bottom.
    function headings(legend) {
        const list = findChild(legend, "cardList")
        tryVerify(() => list.count === 0 || list.itemAtIndex(list.count - 1) !== null)
        const found = []
        const items = list.contentItem.children
        for (let i = 0; i < items.length; ++i) {
            if (items[i].objectName === "sectionHeading" && items[i].visible)
                found.push(items[i])
        }
        found.sort((a, b) => a.y - b.y)
        return found.map(h => h.text)
    }

    function savePicture(item, name) {
        const image = grabImage(item)
        const wrong = Picture.pageProblem(image, item, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir)
            image.save(screenshotDir + "/ledquiz-" + name + ".png")
    }

    function test_opening() {
        const legend = makeLegend()
        compare(legend.header.pageTitle, "Device patterns legend")
        compare(chips(legend).map(c => c.text), chipOrder)
        compare(chips(legend).filter(c => c.checked).length, 0)
        compare(cardDescriptions(legend), allDescriptions)
        compare(headings(legend), allHeadings)
        const list = findChild(legend, "cardList")
        // Card 1 has no tags, so no tag row; card 4 is "or" with one tag, so no separator.
        verify(!findChild(list.itemAtIndex(0), "tagRow").visible)
        const card4 = list.itemAtIndex(3)
        compare(card4.cardSeparator, "or")
        compare(card4.cardTags, ["After authentication and 2 taps"])
        const separator = findChild(card4, "tagSeparator")
        verify(separator && !separator.visible)
        compare(list.itemAtIndex(4).cardSeparator, "")
        savePicture(legend, "patternlegend")
    }

    function test_filtering() {
        const legend = makeLegend()
        mouseClick(chip(legend, "Red"))
        const afterRed = chips(legend)
        compare(afterRed.map(c => c.text), ["Red", "No light", "Rainbow", "White", "Blue", "Purple", "Yellow", "Green"])
        verify(afterRed[0].checked)
        compare(afterRed[0].item.icon.source.toString().endsWith("resources/clear_tag.png"), true)
        compare(afterRed[1].item.icon.source.toString(), "")
        compare(afterRed.filter(c => c.checked).length, 1)
        compare(cardDescriptions(legend), ["Red, pulsing", "Red, blinked once", "Red, blinked twice"])
        compare(headings(legend), ["Red"])
        savePicture(legend, "patternlegend-red")

        mouseClick(chip(legend, "No light"))
        const afterBoth = chips(legend)
        // The selected chips lead, in the proxy's order; the rest keep theirs.
        compare(afterBoth.slice(0, 2).map(c => c.text).sort(), ["No light", "Red"])
        verify(afterBoth[0].checked && afterBoth[1].checked)
        compare(afterBoth.slice(2).map(c => c.text), ["Rainbow", "White", "Blue", "Purple", "Yellow", "Green"])
        compare(cardDescriptions(legend), ["No light", "Red, pulsing", "Red, blinked once", "Red, blinked twice"])
        compare(headings(legend), ["Ring’s light is off", "Red"])
        savePicture(legend, "patternlegend-nolight-red")

        // The info button opens the symbols legend and changes nothing here.
        const info = createTemporaryObject(spyComponent, testCase, { target: legend, signalName: "openSymbolsLegend" })
        mouseClick(findChild(legend.header, "rightButtonLoader"))
        compare(info.count, 1)
        compare(chips(legend).filter(c => c.checked).length, 2)
        compare(cardDescriptions(legend).length, 4)

        mouseClick(chip(legend, "Red"))
        mouseClick(chip(legend, "No light"))
        compare(chips(legend).filter(c => c.checked).length, 0)
        compare(cardDescriptions(legend), allDescriptions)
        compare(headings(legend), allHeadings)
    }

    function test_closes_data() {
        return [
            { tag: "back button", how: "back" },
            { tag: "close button", how: "closeButton" },
            { tag: "goBack", how: "goBack" }
        ]
    }

    function test_closes(data) {
        const legend = makeLegend()
        const close = createTemporaryObject(spyComponent, testCase, { target: legend, signalName: "close" })
        const info = createTemporaryObject(spyComponent, testCase, { target: legend, signalName: "openSymbolsLegend" })
        if (data.how === "back")
            mouseClick(findChild(legend.header, "leftButtonLoader"))
        else if (data.how === "goBack")
            legend.goBack()
        else {
            const flickable = findChild(legend, "flickable")
            flickable.contentY = flickable.contentHeight - flickable.height
            waitForRendering(legend)
            mouseClick(findChild(legend, data.how))
        }
        compare(close.count, 1)
        compare(info.count, 0)
    }

    function test_card_data() {
        return [
            { tag: "two tags with or", tags: ["On charger", "After a tap"], separator: "or", shown: [false, true] },
            { tag: "two tags without separator", tags: ["On charger", "After a tap"], separator: "", shown: [false, false] },
            { tag: "one tag with or", tags: ["On charger"], separator: "or", shown: [false] },
            { tag: "no tags", tags: [], separator: "or", shown: [] }
        ]
    }

    function test_card(data) {
        const card = createTemporaryObject(cardComponent, testCase, {
            cardDescription: "Green, blinked twice and a long name that has to wrap",
            cardMeaning: "The fingerprint authentication was successful." })
        card.cardTags = data.tags
        card.cardSeparator = data.separator
        waitForRendering(card)
        const row = findChild(card, "tagRow")
        compare(row.visible, data.tags.length > 0)
        compare(row.count, data.tags.length)
        for (let i = 0; i < data.tags.length; ++i) {
            const entry = row.itemAtIndex(i)
            compare(findChild(entry, "tagPill").text, data.tags[i])
            compare(findChild(entry, "tagSeparator").visible, data.shown[i])
        }
        // Without a tag row the picture row starts at the top of the content.
        const pictureRow = findChild(card, "pictureRow")
        if (data.tags.length === 0)
            compare(pictureRow.y, 0)
        else
            compare(pictureRow.y, 44 + 32)
        // No picture: the loader stays empty and the title still sits at the right.
        verify(!findChild(card, "cardPicture").item)
        const title = findChild(card, "cardTitle")
        compare(title.horizontalAlignment, Text.AlignRight)
        verify(title.lineCount > 1)
        compare(title.x + title.width, pictureRow.width)
    }
}
