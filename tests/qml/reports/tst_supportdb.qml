import QtQuick
import QtTest
import brain

TestCase {
    id: testCase
    name: "SupportDb"

    // The search's tutorial texts.
    readonly property string fixtureIndex: JSON.stringify({ tutorials: {
        HOW_TO_LOGIN: { contents: "Hold the ring until it is <b>blinking</b> blue", timeStamp: 1700000000 },
        HOW_TO_AUTH: { contents: "blinking green", timeStamp: 1700000000 },
        FACTORY_RESET: { contents: "blinking red", timeStamp: 1700000000 }
    } })

    SupportDbModel {
        id: tree
        HorizontalSupportDbElement {
            id: quick
            title: "Quick help"
            LeafSupportDbElement { id: battery; title: "Check the battery level"; keywords: "charge power"; tutorialId: "BAT_LEVEL" }
            LeafSupportDbElement { id: nfc; title: "Turn on NFC"; keywords: "phone"; tutorialId: "TURN_ON_NFC"; enabled: false }
            QtObject { id: foreign }
        }
        SupportDbElement {
            id: hidden
            title: "Hidden group"
            enabled: false
            LeafSupportDbElement { title: "Factory reset"; keywords: "wipe"; tutorialId: "FACTORY_RESET" }
        }
        SupportDbElement {
            id: guides
            title: "Guides"
            LeafSupportDbElement { title: "How to start"; keywords: "v1.2 setup"; tutorialId: "HOW_TO_START" }
            LeafSupportDbElement { title: "How to log in"; tutorialId: "HOW_TO_LOGIN" }
            LeafSupportDbElement { title: ""; tutorialId: "HOW_TO_AUTH" }
        }
    }

    // Its source is set once the process-wide index holds the fixture.
    SupportSearchModel { id: search }
    SignalSpy { id: resets; target: search; signalName: "modelReset" }

    RecentSearchesModel { id: recent }

    function titles(model) {
        var result = []
        for (var row = 0; row < model.rowCount(); ++row)
            result.push(model.data(model.index(row, 0), 0))
        return result
    }

    function initTestCase() {
        var index = reportsProbe.useProcessIndex(fixtureIndex)
        compare(index.ids, ["FACTORY_RESET", "HOW_TO_AUTH", "HOW_TO_LOGIN"])
        search.sourceModel = tree
    }

    function test_declaredTree() {
        compare(titles(tree), ["Quick help", "Guides"])
        compare(quick.childElements.length, 3)
        compare(quick.childSupportElements.length, 2)
        compare(titles(quick), ["Check the battery level"])
        compare(nfc.parentElement, quick)
        compare(tree.data(tree.index(0, 0), 258), quick)
        compare(quick.data(quick.index(0, 0), 259), "charge power")

        nfc.enabled = true
        compare(titles(quick), ["Check the battery level", "Turn on NFC"])
        nfc.enabled = false
        compare(titles(quick), ["Check the battery level"])

        var extra = Qt.createQmlObject('import brain; LeafSupportDbElement { title: "Extra" }', testCase)
        guides.add(extra)
        compare(extra.parentElement, guides)
        compare(titles(guides), ["How to start", "How to log in", "", "Extra"])
        extra.destroy()
        wait(0)
        compare(titles(guides), ["How to start", "How to log in", ""])
    }

    function test_search_data() {
        return [
            { tag: "empty text: every enabled entry with a title", text: "",
              found: ["Check the battery level", "How to start", "How to log in"] },
            { tag: "keyword", text: "power", found: ["Check the battery level"] },
            { tag: "a dot is a dot", text: "v1.2", found: ["How to start"] },
            { tag: "a dot is no wildcard", text: "o.l", found: [] },
            { tag: "blanks and letter case", text: "  HOW   to   LOG ", found: ["How to log in"] },
            { tag: "through the tutorial text", text: "Blinking", found: ["How to log in"] },
            { tag: "disabled group", text: "wipe", found: [] },
            { tag: "disabled leaf", text: "phone", found: [] },
            { tag: "nothing", text: "zebra", found: [] }
        ]
    }

    function test_search(data) {
        search.searchText = data.text
        compare(titles(search), data.found)
        compare(search.resultCount, data.found.length)
        if (data.found.length > 0)
            compare(search.data(search.index(0, 0), 258).title, data.found[0])
    }

    function test_sameTextRunsNoSearch() {
        search.searchText = "battery"
        resets.clear()
        search.searchText = "battery"
        compare(resets.count, 0)
        search.searchText = "charge"
        compare(resets.count, 1)
    }

    function test_recentSearches() {
        recent.add("   ")
        var before = recent.rowCount()
        recent.add(" \t ")
        compare(recent.rowCount(), before)
        for (var i = 1; i <= 20; ++i)
            recent.add("  search " + i + " ")
        compare(recent.rowCount(), 17)
        compare(recent.data(recent.index(0, 0), 257), "search 20")
        compare(recent.data(recent.index(16, 0), 257), "search 4")
        recent.add("same")
        recent.add("same")
        compare(recent.rowCount(), 17)
        compare(recent.data(recent.index(0, 0), 257), "same")
        compare(recent.data(recent.index(1, 0), 257), "same")
        verify(recent.data(recent.index(0, 0), 256) > recent.data(recent.index(1, 0), 256))
    }

    function test_tutorialIndexSeedsAndWrites() {
        reportsProbe.writeIndexFile("")
        var seeded = reportsProbe.loadIndex()
        compare(seeded.ids.length, 15)
        verify(seeded.ids.indexOf("XJ3_RECOVERY") >= 0)
        var written = JSON.parse(reportsProbe.readIndexFile())
        compare(Object.keys(written.tutorials).length, 15)

        // A usable copy is read and not written.
        reportsProbe.writeIndexFile('{"tutorials": {"ONLY": {"contents": "text", "timeStamp": 5}}}')
        compare(reportsProbe.loadIndex().ids, ["ONLY"])
        compare(reportsProbe.readIndexFile(), '{"tutorials": {"ONLY": {"contents": "text", "timeStamp": 5}}}')
    }

    function test_tutorialIndexReplacesUnusableCopies_data() {
        return [
            { tag: "array", text: "[1, 2]" },
            { tag: "no tutorials", text: '{"tutorials": {}}' },
            { tag: "not JSON", text: '{"tutorials": ' }
        ]
    }

    function test_tutorialIndexReplacesUnusableCopies(data) {
        reportsProbe.writeIndexFile(data.text)
        compare(reportsProbe.loadIndex().ids.length, 15)
        compare(Object.keys(JSON.parse(reportsProbe.readIndexFile()).tutorials).length, 15)
    }

    function test_tutorialIndexMissingTimeStamp() {
        reportsProbe.writeIndexFile('{"tutorials": {"A": {"contents": "x"}}}')
        var index = reportsProbe.loadIndex()
        compare(index.stamps["A"], 0)
        reportsProbe.syncIndex()
        compare(JSON.parse(reportsProbe.readIndexFile()).tutorials.A.timeStamp, 0)
    }

    function test_tutorialIndexSingleton() {
        compare(TutorialIndex.str("any key", "Text <b>as is</b>"), "Text <b>as is</b>")
        compare(TutorialIndex.str("", ""), "")
        TutorialIndex.refresh()
    }
}
