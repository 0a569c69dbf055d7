import QtQuick
import QtTest
import VaxonControls as TC

DialogsTestCase {
    id: testCase
    name: "CopyPopupAndRegistrationNotice"

    // Cleared by the engine when the watched popup is destroyed.
    property QtObject watchedPopup: null
    property QtObject lastRow: null

    Component {
        id: copyComponent
        TC.CopyPopup {}
    }

    // The device tab's wiring: a click on a row opens a copy popup there.
    Component {
        id: rowComponent
        TC.PropertyListRow {
            x: 20; y: 300; width: 353
            itemKey: "Serial number"
            itemValue: "VX-3-0042-1187"
            onTextClicked: (mouse) => {
                const popup = copyComponent.createObject(this, { copySource: itemValue })
                testCase.watchedPopup = popup
                popup.openWithEvent(mouse)
            }
        }
    }
    Component {
        id: rowSpy
        SignalSpy { signalName: "textClicked" }
    }
    Component {
        id: registrationComponent
        TC.AppRegistrationUi {}
    }

    function init() {
        clipboard.reset()
        dialogLog.clearEvents()
        watchedPopup = null
    }

    function openOn(row, x, y) {
        mouseClick(row, x, y)
        verify(watchedPopup, "a copy popup was created")
        tryCompare(watchedPopup, "opened", true, 1000)
        return watchedPopup
    }

    function closeAndForget(popup) {
        if (popup)
            popup.close()
        tryCompare(testCase, "watchedPopup", null, 1000)
    }

    function test_placement_data() {
        return [
            { tag: "near the left edge: at the click", clickX: 30, expectX: 30 },
            { tag: "far right: flush with the row's right edge", clickX: 350, expectX: -1 },
        ]
    }

    function test_placement(data) {
        const row = createTemporaryObject(rowComponent, stage)
        const popup = openOn(row, data.clickX, 5)
        const expected = data.expectX < 0 ? row.width - popup.width : data.expectX
        compare(popup.x, expected)
        const button = popup.contentItem.children[0]
        const topLeft = button.mapToItem(row, 0, 0)
        fuzzyCompare(topLeft.x, expected, 1, "drawn where it was placed")
        compare(popup.height, button.height, "the popup is exactly its button")
        closeAndForget(popup)
    }

    function test_copyPutsTheValueOnTheClipboard_data() {
        return [
            { tag: "value", value: "VX-3-0042-1187" },
            { tag: "empty value", value: "" },
        ]
    }

    function test_copyPutsTheValueOnTheClipboard(data) {
        const row = createTemporaryObject(rowComponent, stage, { itemValue: data.value })
        const popup = openOn(row, 30, 5)
        const button = popup.contentItem.children[0]
        compare(button.text, "Copy")
        mouseClick(button)
        compare(clipboard.setTextCount, 1)
        compare(clipboard.text, data.value)
        tryCompare(testCase, "watchedPopup", null, 1000)
        compare(dialogLog.events, [], "the copy popup does not report to the dialog manager")
    }

    function test_escapeClosesWithoutCopying() {
        const row = createTemporaryObject(rowComponent, stage)
        const popup = openOn(row, 30, 5)
        keyClick(Qt.Key_Escape)
        tryCompare(testCase, "watchedPopup", null, 1000)
        compare(clipboard.setTextCount, 0)
    }

    function test_pressesAroundThePopup() {
        const row = createTemporaryObject(rowComponent, stage)
        const spy = createTemporaryObject(rowSpy, testCase, { target: row })
        const popup = openOn(row, 30, 5)
        compare(spy.count, 1)
        // Inside the row, beside the popup: the popup stays, the row hears nothing.
        mouseClick(row, 300, 5)
        wait(200)
        compare(watchedPopup, popup)
        compare(popup.visible, true)
        compare(spy.count, 1)
        // Outside the row: the popup closes and goes away.
        mouseClick(testCase, 200, 100)
        tryCompare(testCase, "watchedPopup", null, 1000)
        compare(spy.count, 1)
        compare(clipboard.setTextCount, 0)
    }

    // A value at the window's edge: the popup placed by the row alone would
    // reach out of the window; it opens fully inside the window instead, at
    // its full size.
    function test_staysInsideTheWindow_data() {
        return [
            { tag: "narrow row at the left edge", rowX: 0, rowY: 400, rowWidth: 40, clickX: 5 },
            { tag: "row at the top edge", rowX: 100, rowY: 0, rowWidth: 253, clickX: 5 },
            { tag: "row reaching past the right edge", rowX: 300, rowY: 400, rowWidth: 200, clickX: 50 },
        ]
    }

    function test_staysInsideTheWindow(data) {
        const row = createTemporaryObject(rowComponent, stage, {
            x: data.rowX, y: data.rowY, width: data.rowWidth, itemKey: "S", itemValue: "1" })
        const popup = openOn(row, data.clickX, 5)
        const button = popup.contentItem.children[0]
        compare(button.height, 58)
        compare(button.width, button.implicitWidth)
        const topLeft = button.mapToItem(null, 0, 0)
        verify(topLeft.x >= 0 && topLeft.y >= 0, "top-left at " + topLeft.x + "," + topLeft.y)
        verify(topLeft.x + button.width <= testCase.width + 0.5, "right edge at " + (topLeft.x + button.width))
        verify(topLeft.y + button.height <= testCase.height + 0.5, "bottom edge at " + (topLeft.y + button.height))
        mouseClick(button)
        compare(clipboard.text, "1")
        tryCompare(testCase, "watchedPopup", null, 1000)
    }

    function test_picture() {
        const row = createTemporaryObject(rowComponent, stage)
        const popup = openOn(row, 200, 5)
        wait(250)
        savePicture("dialogs-copy-popup")
        closeAndForget(popup)
        row.destroy()
        releasePictures()
    }

    function notifierOf(item) { return findChild(item, "registrationNotifier") }

    function test_registrationFinishedShowsTheToast() {
        const item = createTemporaryObject(registrationComponent, stage)
        verify(!notifierOf(item), "made with the first finished check")
        registrationController.registrationFinished()
        const notifier = notifierOf(item)
        verify(notifier)
        tryCompare(notifier, "opened", true, 1000)
        compare(notifier.text, "Configuration updated")
        compare(notifier.y, 100)
        compare(notifier.x, (testCase.width - notifier.width) / 2)
        savePicture("dialogs-registration-toast")
        notifier.close()
        tryCompare(notifier, "visible", false, 1000)
    }

    // A second end of a check while the toast shows keeps the one toast and
    // starts its 3 s again.
    function test_twoFinishesShowOneToast() {
        const item = createTemporaryObject(registrationComponent, stage)
        registrationController.registrationFinished()
        const notifier = notifierOf(item)
        const timer = findChild(notifier, "closeTimer")
        compare(timer.interval, 3000)
        tryCompare(notifier, "opened", true, 1000)
        compare(timer.running, true)
        let showings = 0, closings = 0, timerStarts = 0
        notifier.aboutToShow.connect(() => ++showings)
        notifier.closed.connect(() => ++closings)
        timer.runningChanged.connect(() => { if (timer.running) ++timerStarts })
        registrationController.registrationFinished()
        compare(timerStarts, 1, "the close timer started again")
        compare(timer.running, true)
        compare([showings, closings], [0, 0], "one toast, still open")
        timer.interval = 50
        tryCompare(notifier, "visible", false, 1000)
        compare([showings, closings], [0, 1])
    }

    // A finish that arrives while the toast fades out at the end of its 3 s
    // brings the toast back for its full time instead of vanishing with it.
    function test_finishDuringTheFadeOutShowsTheToastAgain() {
        const item = createTemporaryObject(registrationComponent, stage)
        registrationController.registrationFinished()
        const notifier = notifierOf(item)
        const timer = findChild(notifier, "closeTimer")
        tryCompare(notifier, "opened", true, 1000)
        timer.interval = 50
        tryCompare(notifier, "opened", false, 1000)
        compare(notifier.visible, true, "fading out")
        timer.interval = 3000
        registrationController.registrationFinished()
        tryCompare(notifier, "opened", true, 1000)
        wait(200)
        compare(notifier.visible, true, "shown again after the fade would have ended")
        compare(timer.running, true, "its close timer runs again")
        notifier.close()
        tryCompare(notifier, "visible", false, 1000)
    }

    function test_registrationErrorShowsNothing() {
        const item = createTemporaryObject(registrationComponent, stage)
        registrationController.registrationError("network", "timeout")
        wait(100)
        verify(!notifierOf(item), "no toast made")
        compare(dialogLog.events, [])
    }

    function cleanupTestCase() { releasePictures() }
}
