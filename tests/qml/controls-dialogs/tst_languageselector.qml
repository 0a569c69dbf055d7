import QtQuick
import QtTest
import VaxonControls as TC

DialogsTestCase {
    id: testCase
    name: "LanguageSelector"

    // Stands in for the stored language setting that the pages bind to.
    QtObject {
        id: store
        property string currentLanguage: ""
    }

    Component {
        id: pageComponent
        // The language page's wiring: the mark follows the setting ("en" while
        // it is empty) and a pick is written back to it.
        TC.LanguageSelector {
            x: 20; y: 40; width: 353; height: 116
            currentLanguage: store.currentLanguage || "en"
            onLanguageChanged: (code) => store.currentLanguage = code
        }
    }

    Component {
        id: bareLinkedComponent
        // Bound to the setting but without writing a pick back.
        TC.LanguageSelector {
            x: 20; y: 40; width: 353; height: 116
            currentLanguage: store.currentLanguage || "en"
        }
    }

    Component {
        id: bareComponent
        TC.LanguageSelector { x: 20; y: 40; width: 353; height: 116 }
    }

    Component {
        id: spyComponent
        SignalSpy { signalName: "languageChanged" }
    }

    function init() { store.currentLanguage = "" }

    function button(selector, code) { return findChild(selector, "languageButton_" + code) }

    function marked(selector) {
        const codes = []
        for (const code of ["en", "fr_CA"]) {
            if (button(selector, code).checked)
                codes.push(code)
        }
        return codes
    }

    function test_marks_data() {
        return [
            { tag: "English", language: "en", marked: ["en"] },
            { tag: "French (Canada)", language: "fr_CA", marked: ["fr_CA"] },
            { tag: "French without region", language: "fr", marked: [] },
            { tag: "another language", language: "de", marked: [] },
        ]
    }

    function test_marks(data) {
        const selector = createTemporaryObject(bareComponent, stage, { currentLanguage: data.language })
        compare(marked(selector), data.marked)
        waitForRendering(selector)
        for (const code of ["en", "fr_CA"]) {
            const radio = button(selector, code)
            const ring = findChild(radio, "languageIndicator")
            const isMarked = data.marked.indexOf(code) >= 0
            compare(ring.border.color, Qt.color(isMarked ? "#8B5CF6" : "#666666"), code + " ring")
            // The ring's inside is white, with the violet dot only when marked.
            comparePixel(ring, 10, 10, Qt.color(isMarked ? "#8B5CF6" : "white"), code + " centre")
            comparePixel(ring, 3.5, 10, Qt.color("white"), code + " between ring and dot")
        }
    }

    function test_rowLayout() {
        const selector = createTemporaryObject(bareComponent, stage)
        const en = button(selector, "en"), fr = button(selector, "fr_CA")
        compare(en.height, 48)
        compare(fr.mapToItem(selector, 0, 0).y, 68, "20 px between the rows")
        compare(en.width, 353)
        compare(en.text, "English")
        compare(fr.text, "Français (Canada)")
        const flag = findChild(fr, "languageFlag")
        compare([flag.width, flag.height], [24, 16])
        verify(String(flag.source).endsWith("VaxonControls/resources/flag_CA.png"), flag.source)
        compare(flag.status, Image.Ready)
        const ring = findChild(fr, "languageIndicator")
        compare(ring.x, fr.leftPadding)
        compare(ring.y + ring.height / 2, 24, "indicator centred in the row")
        compare(flag.mapToItem(fr, 0, 0).x, fr.leftPadding + 20 + fr.spacing, "flag after the indicator")
    }

    function test_pickingFrenchEmitsOnce() {
        const selector = createTemporaryObject(pageComponent, stage)
        const spy = createTemporaryObject(spyComponent, testCase, { target: selector })
        compare(marked(selector), ["en"])
        mouseClick(button(selector, "fr_CA"))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "fr_CA")
        compare(store.currentLanguage, "fr_CA")
        compare(marked(selector), ["fr_CA"], "English lost its mark")

        // The marked row again: nothing changes, nothing is reported.
        mouseClick(button(selector, "fr_CA"))
        compare(spy.count, 1)
        compare(marked(selector), ["fr_CA"])
    }

    // A pick takes the page's binding over: currentLanguage holds the picked
    // code as a plain value, and later changes of the bound setting no longer
    // reach the selector.
    function test_pickReplacesThePageBinding() {
        const selector = createTemporaryObject(bareLinkedComponent, stage)
        const spy = createTemporaryObject(spyComponent, testCase, { target: selector })
        compare(selector.currentLanguage, "en", "follows the setting before a pick")
        mouseClick(button(selector, "fr_CA"))
        compare(selector.currentLanguage, "fr_CA")
        compare(store.currentLanguage, "", "the selector does not store the pick")
        compare(marked(selector), ["fr_CA"])

        store.currentLanguage = "en"
        compare(selector.currentLanguage, "fr_CA", "the binding is gone")
        compare(marked(selector), ["fr_CA"])
        compare(spy.count, 1)
    }

    // A page that does not write the pick back still sees the mark move, and
    // a value it assigns later moves the mark again.
    function test_pickWithoutWriteBack() {
        const selector = createTemporaryObject(bareComponent, stage, { currentLanguage: "fr" })
        const spy = createTemporaryObject(spyComponent, testCase, { target: selector })
        compare(marked(selector), [])
        mouseClick(button(selector, "en"))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "en")
        compare(selector.currentLanguage, "en")
        compare(marked(selector), ["en"])
        selector.currentLanguage = "fr_CA"
        compare(marked(selector), ["fr_CA"])
        mouseClick(button(selector, "en"))
        compare(spy.count, 2)
        compare(selector.currentLanguage, "en")
        compare(marked(selector), ["en"])
    }

    function test_getLanguageName_data() {
        return [
            { tag: "French (Canada)", code: "fr_CA", name: "Français (Canada)" },
            { tag: "English", code: "en", name: "English" },
            { tag: "unknown", code: "de", name: "de" },
            { tag: "region only matches exactly", code: "fr", name: "fr" },
        ]
    }

    function test_getLanguageName(data) {
        const selector = createTemporaryObject(bareComponent, stage)
        compare(selector.getLanguageName(data.code), data.name)
    }

    function test_picture() {
        const selector = createTemporaryObject(pageComponent, stage)
        store.currentLanguage = "fr_CA"
        waitForRendering(selector)
        savePicture("dialogs-language-selector")
        selector.destroy()
        releasePictures()
    }

    function cleanupTestCase() { releasePictures() }
}
