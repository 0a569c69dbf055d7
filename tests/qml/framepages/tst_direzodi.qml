import QtQuick
import QtQuick.Controls
import QtTest

// The static ring page on its own (nothing in the window opens it): tabs that
// only move their highlight, French tab texts over an English body, and the
// foot bar hidden on request.
Item {
    id: root
    width: 393
    height: 852

    TestCase {
        id: ringCase
        name: "DireZodi"
        when: windowShown

        property var page: null

        function init() {
            const component = Qt.createComponent("qrc:/qt/qml/VaxonApp/DireZodi.qml")
            compare(component.status, Component.Ready, component.errorString())
            page = component.createObject(root, { width: root.width, height: root.height })
            verify(page)
            waitForRendering(page)
        }

        function cleanup() {
            verify(pageTranslations.setLanguage(""))
            page.destroy()
            page = null
        }

        function texts() {
            return ["title", "generation", "batteryHint", "placeholderText"].map(n => findChild(page, n).text)
        }

        function tabTexts() {
            return ["ringTabButton", "supportTabButton", "aboutTabButton"].map(n => findChild(page, n).text)
        }

        function test_texts_data() {
            return [
                { tag: "English", language: "", tabs: ["Ring", "Support", "About"] },
                { tag: "French", language: "fr_CA", tabs: ["Bague", "Assistance", "À propos"] },
            ]
        }

        function test_texts(data) {
            verify(pageTranslations.setLanguage(data.language))
            compare(tabTexts(), data.tabs)
            compare(texts(), ["Vaxon Ring", "GEN2", "Wear your ring and knock once to check battery level",
                              "illustration placeholder"], "the body stays English")
        }

        function test_pictures() {
            const logo = findChild(page, "logo")
            tryCompare(logo, "status", Image.Ready)
            compare(logo.sourceSize.height, 28)
            compare(logo.fillMode, Image.PreserveAspectFit)
            verify(Math.abs(logo.implicitWidth - 228 * 28 / 64) <= 1, "228 x 64 at a height of 28: " + logo.implicitWidth)
            for (const name of ["ringTabButton", "supportTabButton", "aboutTabButton"])
                verify(String(findChild(page, name).icon.source).endsWith(".png"))
        }

        function test_tabBarVisible() {
            const bar = findChild(page, "direZodiTabBar")
            const body = findChild(page, "direZodiFlickable")
            verify(bar.visible)
            verify(body.y + body.height <= bar.y + 0.5, "body above the bar")
            page.tabBarVisible = false
            verify(!bar.visible)
            tryCompare(page.contentItem, "height", page.height, 5000, "body reaches the bottom")
            compare(body.mapToItem(page, 0, body.height).y, page.height)
        }

        function test_tabsMoveOnlyTheirHighlight() {
            const bar = findChild(page, "direZodiTabBar")
            const before = texts()
            for (const [index, name] of [[1, "supportTabButton"], [2, "aboutTabButton"], [0, "ringTabButton"]]) {
                mouseClick(findChild(page, name))
                compare(bar.currentIndex, index)
                compare(texts(), before)
            }
            // A click on the frame only presses it.
            mouseClick(findChild(page, "placeholderFrame"))
            compare(texts(), before)
            compare(bar.currentIndex, 0)
        }
    }
}
