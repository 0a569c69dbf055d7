import QtQuick
import QtQuick.Layouts
import QtTest
import VaxonControls as TC
import VaxonStyle as TS

DialogsTestCase {
    id: testCase
    name: "BottomSheets"

    // A confirmation body like the pages' (title, text, two buttons).
    Component {
        id: sheetComponent
        TC.BaseDragPopup {
            id: sheet
            objectName: "unpairSheet"
            property real bodyHeight: 200
            popupBodyComponent: ColumnLayout {
                spacing: 16
                TS.Header2SemiM { text: "Unpair this ring?"; Layout.fillWidth: true; wrapMode: Text.WordWrap }
                TS.TextBodyMed1 {
                    text: "You can pair it again later from the device list."
                    Layout.fillWidth: true; wrapMode: Text.WordWrap
                }
                Item { Layout.preferredHeight: Math.max(0, sheet.bodyHeight - 200); Layout.fillWidth: true }
                TS.Button { objectName: "unpairButton"; text: "Unpair"; Layout.fillWidth: true; onClicked: sheet.close() }
                TC.PrimaryBlackButton { objectName: "cancelButton"; text: "Cancel"; Layout.fillWidth: true; onClicked: sheet.close() }
            }
        }
    }
    Component {
        id: holderComponent
        Item { width: 300; height: 600 }
    }
    Component {
        id: helpComponent
        TC.HelpPopup {
            objectName: "helpSheet"
            helpComponent: ColumnLayout {
                TS.Header2SemiM { text: "Not working?"; Layout.fillWidth: true }
                TS.TextBodyMed1 {
                    text: "Make sure the ring is charged and close to the computer, then try again."
                    wrapMode: Text.WordWrap; Layout.fillWidth: true
                }
            }
        }
    }
    Component {
        id: twoTextsComponent
        TC.HelpPopupWithTwoTexts {
            objectName: "twoTextsSheet"
            secondButtonText: "How to charge my device?"
            titleText: "Turn on Bluetooth"
            bodyText: TS.HtmlWrapper.wrapText("<ul><li>Open the system settings</li><li>Choose <b>Bluetooth</b></li><li>Switch it on</li></ul>")
            footerText: "Then come back here and press <i>Continue</i>."
        }
    }
    Component {
        id: supportSpy
        SignalSpy { signalName: "goToSupportClicked" }
    }

    function init() {
        dialogLog.clearEvents()
        mouseMove(testCase, 1, 1)
    }

    function openSheet(component, props, parentItem) {
        const sheet = createTemporaryObject(component, parentItem || stage, props || {})
        sheet.open()
        tryCompare(sheet, "opened", true, 1000)
        return sheet
    }

    function closeSheet(sheet) {
        if (sheet.visible)
            sheet.close()
        tryCompare(sheet, "visible", false, 1000)
    }

    function find(sheet, name) { return findChild(sheet.contentItem, name) }

    function rectInWindow(item) {
        const p = item.mapToItem(null, 0, 0)
        return { x: p.x, y: p.y, width: item.width, height: item.height }
    }

    function test_placement() {
        const sheet = openSheet(sheetComponent)
        const body = find(sheet, "sheetBody")
        compare(sheet.x, 0)
        compare(sheet.width, testCase.width)
        compare(sheet.height, body.implicitHeight + 88)
        compare(sheet.y + sheet.height, testCase.height, "bottom edge on the window's bottom edge")
        compare(body.width, testCase.width - 40)
        compare(body.mapToItem(null, 0, 0).x, 20)
        const strip = find(sheet, "handleStrip"), handle = find(sheet, "dragHandle")
        compare(strip.height, 48)
        compare(handle.status, Image.Ready)
        compare([handle.implicitWidth, handle.implicitHeight], [33, 4])
        compare(handle.mapToItem(strip, 0, 0).x, (strip.width - 33) / 2)
        compare(handle.mapToItem(strip, 0, 0).y, 22)
        compare(body.mapToItem(null, 0, 0).y, sheet.y + 48 + 24)
        closeSheet(sheet)
    }

    function test_followsParentAndBodySize() {
        const holder = createTemporaryObject(holderComponent, stage)
        const sheet = openSheet(sheetComponent, { parent: holder }, holder)
        compare(sheet.width, 300)
        compare(sheet.y + sheet.height, 600)
        holder.width = 250
        holder.height = 500
        compare(sheet.width, 250)
        tryCompare(sheet, "y", 500 - sheet.height)
        const before = sheet.height
        sheet.bodyHeight = 260
        tryCompare(sheet, "height", before + 60)
        compare(sheet.y + sheet.height, 500)
        closeSheet(sheet)
    }

    function test_onlyCodeOrBodyButtonsClose() {
        const sheet = openSheet(sheetComponent)
        const y = sheet.y
        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 100, 20)
        const handle = find(sheet, "handleStrip")
        mouseDrag(handle, handle.width / 2, 24, 0, 300)
        wait(200)
        compare(sheet.opened, true)
        compare(sheet.y, y, "not moved by the drag")
        mouseClick(find(sheet, "unpairButton"))
        tryCompare(sheet, "visible", false, 1000)
    }

    function test_dialogManagerReports() {
        const sheet = createTemporaryObject(sheetComponent, stage)
        sheet.open()
        compare(dialogManager.currentDialog, sheet)
        tryCompare(sheet, "opened", true, 1000)
        dialogManager.closeCurrentDialog()
        compare(sheet.visible, true, "fading out")
        compare(dialogLog.events, ["open unpairSheet"])
        tryCompare(sheet, "visible", false, 1000)
        compare(dialogLog.events, ["open unpairSheet", "closed unpairSheet"])
        compare(dialogManager.currentDialog, null)
    }

    // A body taller than the window: the sheet fills the window and its
    // content scrolls, so the buttons at the bottom stay reachable.
    function test_tallBodyScrolls() {
        const sheet = openSheet(sheetComponent, { bodyHeight: 1400 })
        compare(sheet.y, 0)
        compare(sheet.height, testCase.height)
        const scroller = sheet.contentItem
        verify(scroller.interactive)
        const button = find(sheet, "unpairButton")
        verify(button.mapToItem(null, 0, 0).y > testCase.height, "the button starts below the window")
        mouseWheel(scroller, scroller.width / 2, 200, 0, -120 * 20)
        tryVerify(() => scroller.atYEnd, 2000, "scrolled to the end")
        waitForRendering(scroller)
        const bottom = button.mapToItem(null, 0, button.height).y
        verify(bottom <= testCase.height, "button's bottom at " + bottom)

        // The scroll indicator stands in the sheet's right padding: inside the
        // sheet, beside the body, and over neither button.
        const indicator = findChild(scroller.parent, "sheetScrollIndicator")
        verify(indicator, "the sheet has a scroll indicator")
        verify(indicator.visible && indicator.size < 1, "it shows that the body scrolls")
        const bar = rectInWindow(indicator)
        verify(bar.width > 0 && bar.height > 0)
        verify(bar.x >= 0 && bar.x + bar.width <= testCase.width, "inside the sheet: " + JSON.stringify(bar))
        for (const name of ["unpairButton", "cancelButton"]) {
            const r = rectInWindow(find(sheet, name))
            verify(bar.x >= r.x + r.width || bar.x + bar.width <= r.x
                   || bar.y >= r.y + r.height || bar.y + bar.height <= r.y,
                   name + " " + JSON.stringify(r) + " is covered by the indicator " + JSON.stringify(bar))
        }
        savePicture("dialogs-sheet-scrolled")
        // Back at the top the bar starts below the rounded top-right corner:
        // no part of it stands outside the sheet's curve.
        scroller.contentY = 0
        const radius = findChild(sheet.background, "sheetBase").radius
        const top = indicator.mapToItem(sheet.background, indicator.width, 0)
        const fromCentre = Qt.point(top.x - (sheet.background.width - radius), top.y - radius)
        verify(fromCentre.x <= 0 || fromCentre.y >= 0
               || fromCentre.x * fromCentre.x + fromCentre.y * fromCentre.y <= radius * radius,
               "the bar's top " + JSON.stringify(top) + " lies outside the corner of radius " + radius)
        scroller.contentY = scroller.contentHeight - scroller.height
        waitForRendering(scroller)
        mouseClick(button)
        tryCompare(sheet, "visible", false, 1000)
    }

    function test_shortBodyDoesNotScroll() {
        const sheet = openSheet(sheetComponent)
        verify(!sheet.contentItem.interactive)
        closeSheet(sheet)
    }

    function test_helpWithOneButton() {
        const sheet = openSheet(helpComponent)
        const spy = createTemporaryObject(supportSpy, testCase, { target: sheet })
        const first = find(sheet, "firstButton"), second = find(sheet, "secondButton")
        compare(first.text, "Got it")
        compare(second.visible, false)
        compare(first.mapToItem(sheet.contentItem, first.width / 2, 0).x, sheet.contentItem.width / 2, "centred")
        mouseClick(first)
        tryCompare(sheet, "visible", false, 1000)
        wait(50)
        compare(spy.count, 0)
    }

    // The second button closes the sheet and asks for support once the
    // fade-out is over; a later close by "Got it" or by code asks nothing.
    function test_secondButton() {
        const sheet = openSheet(twoTextsComponent)
        const spy = createTemporaryObject(supportSpy, testCase, { target: sheet })
        const second = find(sheet, "secondButton")
        compare(second.visible, true)
        compare(second.text, "How to charge my device?")
        mouseClick(second)
        compare(sheet.supportButtonClicked, true)
        compare(spy.count, 0, "not before the sheet has closed")
        tryCompare(spy, "count", 1, 1000)
        compare(sheet.visible, false)
        compare(sheet.supportButtonClicked, false)

        sheet.open()
        tryCompare(sheet, "opened", true, 1000)
        mouseClick(find(sheet, "firstButton"))
        tryCompare(sheet, "visible", false, 1000)
        sheet.open()
        tryCompare(sheet, "opened", true, 1000)
        dialogManager.closeCurrentDialog()
        tryCompare(sheet, "visible", false, 1000)
        wait(50)
        compare(spy.count, 1)
    }

    // The second button is still on screen while the sheet fades out; a
    // click on it then does not turn a close by "Got it" or by code into a
    // request for support.
    function test_secondButtonDuringTheFadeOut_data() {
        return [
            { tag: "after Got it", closeByCode: false },
            { tag: "after a close by code", closeByCode: true },
        ]
    }

    function test_secondButtonDuringTheFadeOut(data) {
        const sheet = openSheet(twoTextsComponent)
        const spy = createTemporaryObject(supportSpy, testCase, { target: sheet })
        if (data.closeByCode)
            dialogManager.closeCurrentDialog()
        else
            mouseClick(find(sheet, "firstButton"))
        compare(sheet.visible, true, "fading out")
        mouseClick(find(sheet, "secondButton"))
        tryCompare(sheet, "visible", false, 1000)
        wait(50)
        compare(spy.count, 0)
        compare(sheet.supportButtonClicked, false)

        // Opened again, the second button asks for support as before.
        sheet.open()
        tryCompare(sheet, "opened", true, 1000)
        mouseClick(find(sheet, "secondButton"))
        tryCompare(spy, "count", 1, 1000)
    }

    function test_twoTextsLayout() {
        const sheet = openSheet(twoTextsComponent)
        const title = find(sheet, "helpTitle"), body = find(sheet, "helpBody"), footer = find(sheet, "helpFooter")
        waitForRendering(title)
        compare(body.y - (title.y + title.height), 45)
        compare(footer.y - (body.y + body.height), 21)
        compare(title.textFormat, Text.RichText)
        compare(title.font.pixelSize, 24)
        compare(body.font.pixelSize, 16)
        compare(footer.font.pixelSize, 16)
        verify(body.implicitHeight >= 3 * 19 && body.implicitHeight < 6 * 19,
               "the list renders one item a line: " + body.implicitHeight)
        savePicture("dialogs-help-two-texts")
        closeSheet(sheet)
    }

    function test_pictures() {
        const help = openSheet(helpComponent)
        wait(50)
        savePicture("dialogs-help-sheet")
        closeSheet(help)
        const sheet = openSheet(sheetComponent)
        wait(50)
        savePicture("dialogs-base-sheet")
        closeSheet(sheet)
        help.destroy()
        sheet.destroy()
        releasePictures()
    }

    function cleanupTestCase() { releasePictures() }
}
