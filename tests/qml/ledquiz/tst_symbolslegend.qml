import QtQuick
import QtTest
import VaxonStyle as TS
import VaxonTutorials
import "../shared/picturecheck.js" as Picture

// The symbols legend: its four lists as rows (an empty title or explanation
// takes no room, the row without a symbol shows none) and its three ways to close.
TestCase {
    id: testCase
    name: "SymbolsLegend"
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
        SymbolsLegend { width: testCase.width; height: testCase.height }
    }
    Component { id: spyComponent; SignalSpy {} }

    function makeLegend() {
        const legend = createTemporaryObject(legendComponent, testCase)
        verify(legend)
        waitForRendering(legend)
        return legend
    }

    // The rows of one list, top to bottom, as [title, explanation, symbol width].
    function rows(legend, name) {
        const column = findChild(legend, name)
        const found = []
        for (let i = 0; i < column.children.length; ++i) {
            const row = column.children[i]
            if (row.titleText === undefined)
                continue
            const title = findChild(row, "legendTitle"), explanation = findChild(row, "legendExplanation")
            // An empty label is hidden and so takes no room in the row's column.
            compare(title.visible, row.titleText !== "")
            compare(explanation.visible, row.subTitleText !== "")
            found.push([row.titleText, row.subTitleText, findChild(row, "legendSymbol").width])
        }
        return found
    }

    function test_rows_data() {
        return [
            { tag: "light colors", list: "lightColorRows", rows: [
                ["Rainbow pattern", "", 84], ["White", "", 41], ["Blue", "", 41], ["Purple", "", 41],
                ["Red", "", 41], ["Orange", "", 41], ["Yellow", "", 41], ["Green", "", 41]] },
            { tag: "behaviours", list: "behaviourRows", rows: [
                ["Solid light", "Continuous solid light", 41],
                ["Blink", "One blink or a set of short blinks", 41],
                ["Pulsing light", "Repeatedly blinking or cycling light.", 41],
                ["", "<font color=\"" + TS.VaxonStyleDefs.neutralWhite + "\">A letter inside</font> the circle is a first letter of the displayed color.", 40]] },
            { tag: "each behaviour", list: "eachBehaviourRows", rows: [
                ["Each behavior can:", "", 0], ["repeat X times", "", 87], ["continuing behavior for Y seconds", "", 87]] },
            { tag: "user actions", list: "userActionRows", rows: [
                ["", "tap your finger against a the fingerprint sensor", 41],
                ["", "tap your finger against a the fingerprint sensor X times", 41 + 8 + 13 + 8 + 41]] }
        ]
    }

    function test_rows(data) {
        const legend = makeLegend()
        compare(rows(legend, data.list), data.rows)
    }

    function test_closes_data() {
        return [
            { tag: "close button", how: "close" },
            { tag: "Next", how: "nextButton" },
            { tag: "goBack", how: "goBack" }
        ]
    }

    function test_closes(data) {
        const legend = makeLegend()
        const close = createTemporaryObject(spyComponent, testCase, { target: legend, signalName: "close" })
        compare(legend.header.pageTitle, "Symbols legend")
        verify(!findChild(legend.header, "leftButtonLoader").item)
        if (data.how === "close") {
            mouseClick(findChild(legend.header, "rightButtonLoader"))
        } else if (data.how === "goBack") {
            legend.goBack()
        } else {
            const flickable = findChild(legend, "flickable")
            flickable.contentY = flickable.contentHeight - flickable.height
            waitForRendering(legend)
            mouseClick(findChild(legend, data.how))
        }
        compare(close.count, 1)
        verify(legend.visible)
    }

    function test_picture() {
        const legend = makeLegend()
        const image = grabImage(legend)
        const wrong = Picture.pageProblem(image, legend, { ink: pictureInk })
        verify(wrong === "", wrong)
        if (screenshotDir) {
            image.save(screenshotDir + "/ledquiz-symbolslegend.png")
            const flickable = findChild(legend, "flickable")
            flickable.contentY = flickable.contentHeight - flickable.height
            waitForRendering(legend)
            grabImage(legend).save(screenshotDir + "/ledquiz-symbolslegend-end.png")
        }
    }
}
