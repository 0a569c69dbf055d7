import QtQuick
import QtTest
import VaxonControls as TC
import ControlsDialogsFakes as Fakes

DialogsTestCase {
    id: testCase
    name: "Search"

    // The support page's wiring: Enter adds the text to the recent searches.
    Component {
        id: searchPage
        Item {
            property alias field: field
            property alias model: recent
            Fakes.RecentSearchesModel { id: recent }
            TC.SearchTextField {
                id: field
                x: 20; y: 20; width: 353
                placeholderText: "Search"
                onAccepted: recent.add(text)
            }
        }
    }
    Component {
        id: elementComponent
        TC.SearchElement { x: 20; y: 100; width: 353; text: "battery" }
    }
    Component {
        id: listComponent
        TC.ItemSearchList { x: 20; y: 20; width: 353; height: 500 }
    }
    Component {
        id: modelComponent
        Fakes.RecentSearchesModel {}
    }
    Component {
        id: acceptedSpy
        SignalSpy { signalName: "accepted" }
    }
    Component {
        id: namedSpy
        SignalSpy {}
    }

    function init() { mouseMove(testCase, testCase.width - 1, testCase.height - 1) }

    function type(text) {
        for (const c of text)
            keyClick(c === " " ? Qt.Key_Space : c)
    }

    function test_enterAcceptsOnlyARealSearch_data() {
        return [
            { tag: "empty", typed: "", accepted: false },
            { tag: "blanks only", typed: "   ", accepted: false },
            { tag: "a word between blanks", typed: "  ring  ", accepted: true },
        ]
    }

    function test_enterAcceptsOnlyARealSearch(data) {
        const page = createTemporaryObject(searchPage, stage)
        const spy = createTemporaryObject(acceptedSpy, testCase, { target: page.field })
        page.field.forceActiveFocus()
        type(data.typed)
        compare(page.field.text, data.typed, "typing is never refused")
        keyClick(Qt.Key_Return)
        compare(spy.count, data.accepted ? 1 : 0)
        compare(page.field.text, data.typed, "the field keeps the text as typed")
        compare(page.model.count, data.accepted ? 1 : 0)
    }

    function test_realSearchIsAddedOnce() {
        const page = createTemporaryObject(searchPage, stage)
        page.field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        type(" led ")
        keyClick(Qt.Key_Return)
        page.field.clear()
        type("  ")
        keyClick(Qt.Key_Enter)
        compare(page.model.count, 1)
        compare(page.model.textAt(0), "led")
    }

    function test_clearButton() {
        const page = createTemporaryObject(searchPage, stage)
        const spy = createTemporaryObject(namedSpy, testCase, { target: page.field, signalName: "clearClicked" })
        const clear = findChild(page.field, "clearButton")
        compare(clear.width, 50)
        fuzzyCompare(clear.x + clear.width, page.field.width, 0.5)
        compare(clear.height, page.field.height)
        compare(page.field.rightPadding, 58)
        page.field.text = "fingerprint"
        let textWhenSignalled = null
        page.field.clearClicked.connect(() => textWhenSignalled = page.field.text)
        mouseClick(clear)
        compare(page.field.text, "")
        compare(spy.count, 1)
        compare(textWhenSignalled, "", "cleared before the signal")
        mouseClick(clear)
        compare(spy.count, 2, "also when already empty")
    }

    function test_fieldLook() {
        const page = createTemporaryObject(searchPage, stage)
        const field = page.field
        compare(field.textFieldRadius, 40)
        compare(field.background.borderRadius, 40)
        compare([field.leftPadding, field.topPadding, field.bottomPadding], [18, 16, 16])
        compare(field.EnterKey.type, Qt.EnterKeySearch)
    }

    function test_elementLooks_data() {
        return [
            { tag: "rest", hover: false, press: false, background: 0, labelOpacity: 0.85, colour: "#F9FAFB" },
            { tag: "hovered", hover: true, press: false, background: 0.8, labelOpacity: 1.0, colour: "white" },
            { tag: "hovered and pressed", hover: true, press: true, background: 0.5, labelOpacity: 1.0, colour: "white" },
        ]
    }

    function test_elementLooks(data) {
        const element = createTemporaryObject(elementComponent, stage)
        if (data.hover)
            mouseMove(element, 30, 20)
        if (data.press)
            mousePress(element, 30, 20)
        const bg = findChild(element, "elementBackground"), label = findChild(element, "elementLabel")
        tryCompare(bg, "opacity", data.background, 1000)
        compare(label.opacity, data.labelOpacity)
        compare(label.color, Qt.color(data.colour))
        if (data.press)
            mouseRelease(element, 30, 20)
    }

    function test_element() {
        const element = createTemporaryObject(elementComponent, stage, {
            text: "how to charge the ring when the battery is completely empty and the light stays off" })
        const spy = createTemporaryObject(namedSpy, testCase, { target: element, signalName: "clicked" })
        compare(element.implicitHeight, 57)
        const label = findChild(element, "elementLabel"), icon = findChild(element, "magnifier")
        compare(icon.status, Image.Ready)
        compare(icon.mapToItem(element, 0, 0).x, 0, "no side margin")
        compare(label.mapToItem(element, 0, 0).x, 25 + 18)
        tryCompare(label, "truncated", true)
        compare(label.lineCount, 1)
        mouseClick(element)
        compare(spy.count, 1)
    }

    function test_listWithoutModel() {
        const list = createTemporaryObject(listComponent, stage)
        compare(list.count, 0)
        const heading = list.headerItem
        compare(heading.text, "Recent searches")
        compare(heading.width, 353)
        compare(heading.visible, true)
    }

    function test_listShowsNewestFirstAndReportsText() {
        const model = createTemporaryObject(modelComponent, testCase)
        model.add("battery")
        model.add("pairing")
        model.add("  lights  ")
        const list = createTemporaryObject(listComponent, stage, { supportModel: model })
        const spy = createTemporaryObject(namedSpy, testCase, { target: list, signalName: "searchItemClicked" })
        tryCompare(list, "count", 3)
        const texts = []
        for (let i = 0; i < 3; ++i)
            texts.push(list.itemAtIndex(i).text)
        compare(texts, ["lights", "pairing", "battery"])
        const second = list.itemAtIndex(1)
        const separator = findChild(second, "separator")
        compare(separator.y, second.height - 1)
        compare(separator.height, 1)
        compare(separator.width, 353)
        compare(second.width, 353)
        mouseClick(second)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "pairing")
        compare(model.count, 3, "the list never changes the model")
    }

    function test_picture() {
        const model = createTemporaryObject(modelComponent, testCase)
        for (const text of ["battery", "pairing", "lights blinking red"])
            model.add(text)
        const page = createTemporaryObject(searchPage, stage)
        page.field.text = "fingerprint"
        const list = createTemporaryObject(listComponent, stage, { y: 110, supportModel: model })
        tryCompare(list, "count", 3)
        mouseMove(list.itemAtIndex(1), 40, 20)
        wait(150)
        savePicture("dialogs-search")
        list.destroy()
        page.destroy()
        releasePictures()
    }

    function cleanupTestCase() { releasePictures() }
}
