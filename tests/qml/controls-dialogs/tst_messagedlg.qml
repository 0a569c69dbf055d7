import QtQuick
import QtTest
import VaxonControls as TC

DialogsTestCase {
    id: testCase
    name: "MessageDialog"

    Component {
        id: dialogComponent
        TC.MessageDlg {
            objectName: "offlineDialog"
            title: "No internet connection"
            description: "Check your connection to continue."
            buttons: ["OK"]
        }
    }
    Component {
        id: spyComponent
        SignalSpy { signalName: "buttonClicked" }
    }

    function init() {
        dialogLog.clearEvents()
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
    }

    function button(dialog, index) { return findChild(dialog.contentItem, "dialogButton" + index) }

    function openDialog(props) {
        const dialog = createTemporaryObject(dialogComponent, stage, props || {})
        dialog.open()
        tryCompare(dialog, "opened", true, 1000)
        return dialog
    }

    function closeAndWait(dialog) {
        if (dialog.visible)
            dialog.close()
        tryCompare(dialog, "visible", false, 1000)
    }

    // Entry 0 stands at the right end; each next entry 8 px to the left of
    // the one before, and a click reports the entry's position in `buttons`.
    function test_buttonOrderAndIndexes_data() {
        return [
            { tag: "one", buttons: ["OK"], click: 0 },
            { tag: "Cancel, Proceed: Proceed", buttons: ["Cancel", "Proceed"], click: 1 },
            { tag: "Cancel, Proceed: Cancel", buttons: ["Cancel", "Proceed"], click: 0 },
            { tag: "three", buttons: ["Try again", "Cancel", "Details"], click: 2 },
        ]
    }

    function test_buttonOrderAndIndexes(data) {
        const dialog = openDialog({ buttons: data.buttons })
        const spy = createTemporaryObject(spyComponent, testCase, { target: dialog })
        const column = dialog.contentItem
        waitForRendering(column)
        let rightEdge = column.width
        for (let i = 0; i < data.buttons.length; ++i) {
            const b = button(dialog, i)
            compare(b.text, data.buttons[i])
            const left = b.mapToItem(column, 0, 0).x
            fuzzyCompare(left + b.width, rightEdge, 0.5, data.buttons[i] + "'s right edge")
            rightEdge = left - 8
        }
        compare(button(dialog, data.buttons.length), null)
        mouseClick(button(dialog, data.click))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], data.click)
        closeAndWait(dialog)
    }

    // The manager sees the dialog open, still sees it while the page handles
    // the click (the dialog is fading out), and sees it closed 150 ms later.
    function test_dialogManagerSeesOpenThenClose() {
        const dialog = createTemporaryObject(dialogComponent, stage)
        let duringHandler = null
        dialog.buttonClicked.connect(() => duringHandler = {
            visible: dialog.visible, current: dialogManager.currentDialog === dialog })
        dialog.open()
        compare(dialogLog.events, ["open offlineDialog"])
        compare(dialogManager.currentDialog, dialog)
        tryCompare(dialog, "opened", true, 1000)
        mouseClick(button(dialog, 0))
        compare(duringHandler, { visible: true, current: true })
        compare(dialogLog.events, ["open offlineDialog"])
        tryCompare(dialog, "visible", false, 1000)
        compare(dialogLog.events, ["open offlineDialog", "closed offlineDialog"])
        compare(dialogManager.currentDialog, null)
    }

    // The buttons stay on screen while the dialog fades out; a second click
    // then (a double click, or another button) must not answer again, and
    // neither may a click after the page closed the dialog by code.
    function test_oneAnswerPerOpening_data() {
        return [
            { tag: "double click", closeByCode: false, clicks: [0, 0], answers: [0] },
            { tag: "another button during the fade", closeByCode: false, clicks: [1, 0], answers: [1] },
            { tag: "click after a close by code", closeByCode: true, clicks: [0], answers: [] },
        ]
    }

    function test_oneAnswerPerOpening(data) {
        const dialog = openDialog({ buttons: ["I understand", "Cancel"] })
        const spy = createTemporaryObject(spyComponent, testCase, { target: dialog })
        if (data.closeByCode)
            dialogManager.closeCurrentDialog()
        for (const index of data.clicks) {
            compare(dialog.visible, true, "still fading out")
            mouseClick(button(dialog, index))
        }
        compare(spy.signalArguments.map(args => args[0]), data.answers)
        tryCompare(dialog, "visible", false, 1000)

        // The next opening answers again.
        dialog.open()
        tryCompare(dialog, "opened", true, 1000)
        mouseClick(button(dialog, 1))
        compare(spy.signalArguments.map(args => args[0]), data.answers.concat([1]))
        closeAndWait(dialog)
    }

    function test_handlerOpensTheNextDialog() {
        const first = openDialog({ objectName: "firstDialog", buttons: ["Try again", "Cancel"] })
        const second = createTemporaryObject(dialogComponent, stage, { objectName: "secondDialog" })
        first.buttonClicked.connect(() => second.open())
        mouseClick(button(first, 0))
        compare(dialogManager.currentDialog, second)
        tryCompare(first, "visible", false, 1000)
        compare(dialogManager.currentDialog, second, "the first dialog's late report leaves the second current")
        // The manager ignores (and does not log) the close of a popup it no longer records.
        compare(dialogLog.events, ["open firstDialog", "open secondDialog"])
        closeAndWait(second)
    }

    // Pages keep one declared dialog and set new texts and buttons before
    // each open(); the row is rebuilt and the manager hears every opening.
    function test_reopenWithOtherButtons() {
        const dialog = openDialog()
        const spy = createTemporaryObject(spyComponent, testCase, { target: dialog })
        mouseClick(button(dialog, 0))
        tryCompare(dialog, "visible", false, 1000)
        dialog.buttons = ["Try again", "Cancel"]
        dialog.open()
        tryCompare(dialog, "opened", true, 1000)
        compare(button(dialog, 1).text, "Cancel")
        mouseClick(button(dialog, 1))
        compare(spy.signalArguments.map(args => args[0]), [0, 1])
        tryCompare(dialog, "visible", false, 1000)
        compare(dialogLog.events, ["open offlineDialog", "closed offlineDialog", "open offlineDialog", "closed offlineDialog"])
    }

    function test_onlyButtonsOrCodeClose() {
        const dialog = openDialog()
        const spy = createTemporaryObject(spyComponent, testCase, { target: dialog })
        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 5, 5)
        wait(200)
        compare(dialog.visible, true)
        compare(dialog.opened, true)

        dialogManager.closeCurrentDialog()
        tryCompare(dialog, "visible", false, 1000)
        compare(spy.count, 0, "closing by code reports no button")
        compare(dialogManager.currentDialog, null)
    }

    function test_withoutButtons() {
        const dialog = openDialog({ buttons: [] })
        compare(button(dialog, 0), null)
        closeAndWait(dialog)
        const unset = openDialog({ buttons: undefined })
        compare(button(unset, 0), null)
        closeAndWait(unset)
    }

    function test_geometry() {
        const dialog = openDialog()
        compare(dialog.width, testCase.width - 64)
        compare(dialog.modal, true)
        compare(dialog.closePolicy, 0)
        compare(dialog.background.radius, 28)
        compare(dialog.background.color, Qt.color("#2B2930"))
        const topLeft = dialog.contentItem.mapToItem(null, 0, 0)
        fuzzyCompare(topLeft.x, 32 + 24, 1)
        fuzzyCompare(dialog.y + dialog.height / 2, testCase.height / 2, 0.5)
        const column = findChild(dialog.contentItem, "crossIcon").parent
        compare(dialog.contentHeight, column.implicitHeight)
        compare(dialog.height, column.implicitHeight + 48)
        closeAndWait(dialog)
    }

    // Empty texts keep their line: 28.8 px for the title and 16.8 for the
    // description, with their margins.
    function test_emptyTextsKeepTheirPlace() {
        const full = openDialog()
        const empty = openDialog({ title: "", description: "" })
        const title = findChild(empty.contentItem, "titleLabel")
        const description = findChild(empty.contentItem, "descriptionLabel")
        fuzzyCompare(title.height, 28.8, 0.5)
        fuzzyCompare(description.height, 16.8, 0.5)
        compare(empty.height, full.height)
        closeAndWait(full)
        closeAndWait(empty)
    }

    function test_longTextsGrowTheDialog() {
        const shortDialog = openDialog()
        const shortHeight = shortDialog.height
        closeAndWait(shortDialog)
        const dialog = openDialog({
            title: "Your device could not be paired because the connection was lost",
            description: "Keep the ring close to the computer and on its charger, then try again. If it keeps failing, restart Bluetooth." })
        const title = findChild(dialog.contentItem, "titleLabel")
        const description = findChild(dialog.contentItem, "descriptionLabel")
        verify(title.lineCount > 1)
        verify(description.lineCount > 1)
        compare(title.horizontalAlignment, Text.AlignHCenter)
        compare(description.horizontalAlignment, Text.AlignLeft)
        verify(dialog.height > shortHeight + 28)
        compare(dialog.width, testCase.width - 64)
        savePicture("dialogs-message-dialog-long")
        closeAndWait(dialog)
    }

    function test_buttonLooks_data() {
        return [
            { tag: "rest", hover: false, press: false, textColor: "#D0BCFF", background: false },
            { tag: "hovered", hover: true, press: false, textColor: "#F9FAFB", background: true, fill: "#2B2930", opacity: 1.0 },
            { tag: "pressed", hover: true, press: true, textColor: "#F9FAFB", background: true, fill: "#B5A1F4", opacity: 0.1 },
        ]
    }

    function test_buttonLooks(data) {
        const dialog = openDialog()
        const b = button(dialog, 0)
        if (data.hover)
            mouseMove(b, b.width / 2, b.height / 2)
        if (data.press)
            mousePress(b, b.width / 2, b.height / 2)
        compare(b.contentItem.color, Qt.color(data.textColor))
        compare(b.contentItem.font.pixelSize, 14)
        compare(b.background.visible, data.background)
        if (data.background) {
            compare(b.background.color, Qt.color(data.fill))
            fuzzyCompare(b.background.opacity, data.opacity, 0.001)
        }
        compare([b.topPadding, b.bottomPadding, b.leftPadding, b.rightPadding], [10, 10, 12, 12])
        if (data.press)
            mouseRelease(b, b.width / 2, b.height / 2)
        closeAndWait(dialog)
    }

    function test_picture() {
        const dialog = openDialog({
            title: "Device already paired",
            description: "This ring is already paired with this computer. Unpair it first to set it up again.",
            buttons: ["Try again", "Cancel"] })
        wait(300)
        savePicture("dialogs-message-dialog")
        closeAndWait(dialog)
        dialog.destroy()
        releasePictures()
    }

    function cleanupTestCase() { releasePictures() }
}
