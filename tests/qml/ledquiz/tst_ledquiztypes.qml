import QtQuick
import QtTest
import VaxonTutorials

// The quiz elements and the legend's card model as the pages use them: lists
// as view models, bindings on the bindable properties, role names of the
// chips and sections over the filtered cards.
TestCase {
    id: testCase
    name: "LedQuizTypes"
    width: 400
    height: 800
    when: windowShown

    property string colour: "Blue"

    LedQuizModelElement {
        id: quizRoot
        title: "What is the device showing?"
        LedQuizModelElement {
            id: oneColour
            itemName: "One color"
            LedQuizResultElement { itemName: testCase.colour; name: testCase.colour + ", pulsing" }
            LedQuizResultElement { itemName: "Red" }
        }
        LedQuizResultElement { id: noLight; itemName: "Nothing; It’s off"; name: "No light"; visualSign: elementIcon; elementIcon: Component { Item {} } }
    }

    LedQuizAliasElement { id: alias; sourceElement: oneColour; itemName: "Same as one color" }

    Repeater { id: answers; model: quizRoot.subScreens; delegate: Item { property string label: modelData.itemName } }

    RizoDideduzOzivModel {
        id: cardModel
        RizoDideduzOzivData { category: "Ring’s light is off"; listCategory: "No light"; description: "No light" }
        RizoDideduzOzivData { category: "Blue"; description: "Blue & White, pulsing"; tags: ["After authentication and 2 taps"]; tagsAreOr: true }
        RizoDideduzOzivData { category: "Blue"; description: "Blue, pulsing"; tags: ["After authentication"] }
        RizoDideduzOzivData { category: "Red"; description: "Red, pulsing"; tags: ["On charger"] }
    }

    ListView {
        id: chipRow
        width: 400; height: 44
        orientation: ListView.Horizontal
        model: cardModel.tagModel
        delegate: Item {
            required property int index
            required property string tag
            required property bool tagSelected
            width: 60; height: 44
            function click() { tagSelected ? cardModel.uncheckTag(index) : cardModel.checkTag(index) }
        }
    }

    ListView {
        id: cardList
        y: 50
        width: 400; height: 700
        model: cardModel.filteredCards
        section.property: "category"
        section.delegate: Item { width: 400; height: 10 }
        delegate: Item {
            width: 400; height: 10
            property string description: modelData.description
            property string heading: ListView.section
            property string previousHeading: ListView.previousSection
        }
    }

    function chipTexts() {
        var texts = []
        for (var row = 0; row < chipRow.count; ++row)
            texts.push(chipRow.itemAtIndex(row).tag)
        return texts
    }

    function clickChip(text) {
        for (var row = 0; row < chipRow.count; ++row) {
            if (chipRow.itemAtIndex(row).tag === text) {
                chipRow.itemAtIndex(row).click()
                return
            }
        }
        fail("no chip " + text)
    }

    // Headings and cards of the card list, top to bottom: a heading wherever
    // the section (the card's category) changes.
    function listed() {
        var entries = []
        for (var row = 0; row < cardList.count; ++row) {
            var card = cardList.itemAtIndex(row)
            if (card.heading !== card.previousHeading)
                entries.push("# " + card.heading)
            entries.push(card.description)
        }
        return entries
    }

    function test_quizTreeAsViewModel() {
        compare(answers.count, 2)
        compare(answers.itemAt(0).label, "One color")
        compare(answers.itemAt(1).label, "Nothing; It’s off")
        compare(oneColour.subScreens.length, 2)
        compare(alias.subScreens.length, 2)
        compare(alias.subScreens[1].itemName, "Red")
        compare(noLight.attachedTutorials.length, 0)
        verify(noLight.visualSign !== null)
        compare(noLight.visualSign, noLight.elementIcon)
    }

    function test_bindingFollowsItsSource() {
        var blue = oneColour.subScreens[0]
        compare(blue.name, "Blue, pulsing")
        testCase.colour = "Green"
        compare(blue.name, "Green, pulsing")
        compare(blue.itemName, "Green")
        testCase.colour = "Blue"
    }

    function test_chipsAndSections() {
        compare(chipTexts(), ["No light", "Blue", "Red"])
        tryCompare(cardList, "count", 4)
        compare(listed(), ["# Ring’s light is off", "No light", "# Blue", "Blue & White, pulsing",
                           "Blue, pulsing", "# Red", "Red, pulsing"])
        clickChip("Red")
        compare(chipTexts(), ["Red", "No light", "Blue"])
        verify(chipRow.itemAtIndex(0).tagSelected)
        compare(cardList.count, 1)
        clickChip("No light")
        compare(cardList.count, 2)
        compare(listed(), ["# Ring’s light is off", "No light", "# Red", "Red, pulsing"])
        clickChip("Red")
        clickChip("No light")
        compare(cardList.count, 4)
        compare(cardModel.filteredCards[1].tagsAreOr, true)
    }
}
