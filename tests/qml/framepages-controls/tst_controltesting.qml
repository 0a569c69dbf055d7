import QtQuick
import QtQuick.Controls
import QtTest
import brain
import "../mainwindow"

// The developer's control page, opened from the developer list of the real
// window: its popups and dialogs, the dialog hand-over through its own timer,
// the synchronise group and recent searches stored for real (read with sqlite3).
MainWindowCase {
    id: controlCase
    name: "ControlTesting"

    function openPage() {
        createWindow({}, { enableDiagPage: true })
        expectStack(["pageSelectorDebug"])
        const list = findChild(topPage(), "demoViewsList")
        const entry = list.itemAtIndex(0)
        compare(entry.text, "controlTestingView")
        mouseClick(entry)
        expectStack(["pageSelectorDebug", "controlTesting"])
        return topPage()
    }

    function popupOf(page, name) {
        // The page's popups are its own objects, not items of its body.
        const found = findChild(page, name)
        verify(found, name)
        return found
    }

    function scrollTo(page, item) {
        const flick = findChild(page, "controlTestingFlickable")
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(top - 50, flick.contentHeight - flick.height))
        waitForRendering(window.contentItem)
    }

    function click(page, name) {
        const button = findChild(page, name)
        verify(button, name)
        scrollTo(page, button)
        mouseClick(button)
    }

    function searches() {
        return storeShell.query("select search_text from recent_searches order by search_id")
    }

    function test_buttonsOpenTheirPopups_data() {
        return [
            { tag: "somePopup", button: "somePopupButton", popup: "somePopup" },
            { tag: "Message Dlg", button: "msgDlgButton", popup: "msgDlg" },
            { tag: "Drawer", button: "drawerButton", popup: "helpPopup" },
            { tag: "miniNoti", button: "miniNotiButton", popup: "miniNoti" },
            { tag: "testMsg", button: "testMsgButton", popup: "testMsg" },
        ]
    }

    function test_buttonsOpenTheirPopups(data) {
        const page = openPage()
        const popup = popupOf(page, data.popup)
        verify(!popup.visible)
        click(page, data.button)
        tryVerify(() => popup.visible, 5000, data.popup + " shown")
        popup.close()
        tryVerify(() => !popup.visible, 5000, data.popup + " closed")
    }

    function test_messageDialogTexts() {
        const page = openPage()
        const msg = popupOf(page, "testMsg")
        compare(msg.title, "Test dialog")
        compare(msg.text, "Test dialog text")
        const dlg = popupOf(page, "msgDlg")
        compare(dlg.title, "Pattern mismatch!")
        compare(dlg.buttons, ["Allow", "Deny"])
    }

    function test_messageDlg2HandsOverAfterItsTimer() {
        const page = openPage()
        const sheet = popupOf(page, "msgDlg2")
        const message = popupOf(page, "msgDlg3")
        const tmr2 = findChild(page, "tmr2")
        verify(tmr2)
        compare(tmr2.interval, 1000)
        compare(tmr2.repeat, false)
        for (let round = 0; round < 2; ++round) {
            click(page, "msgDlg2Button")
            tryVerify(() => sheet.opened, 5000, "sheet open")
            compare(findChild(sheet, "helpTitle").text, "Test dlg")
            compare(findChild(sheet, "helpBody").text, "Test dlg2")
            verify(tmr2.running, "timer started when the sheet opened")
            compare(DialogManager.currentDialog, sheet)
            verify(!message.visible)
            // The timer's second, now.
            tmr2.stop()
            tmr2.triggered()
            tryVerify(() => !sheet.visible, 5000, "sheet closed")
            tryVerify(() => message.opened, 5000, "message open")
            compare(findChild(message, "titleLabel").text, "Test dlg")
            compare(findChild(message, "descriptionLabel").text, "Test dlg3")
            verify(findChild(message.contentItem, "dialogButton0"))
            compare(findChild(message.contentItem, "dialogButton0").text, "OK")
            verify(!findChild(message.contentItem, "dialogButton1"), "one button only")
            mouseClick(findChild(message.contentItem, "dialogButton0"))
            tryVerify(() => !message.visible, 5000, "message closed")
        }
    }

    function test_synchronizeEnablesItsBoxes() {
        const page = openPage()
        const sync = findChild(page, "synchronizeBox")
        scrollTo(page, sync)
        verify(sync.checked)
        const boxes = ["emailBox", "calendarBox", "contactsBox"].map(n => findChild(page, n))
        verify(boxes.every(b => b.enabled))
        mouseClick(sync)
        verify(!sync.checked)
        verify(boxes.every(b => !b.enabled), "cleared: disabled")
        mouseClick(sync)
        verify(boxes.every(b => b.enabled), "ticked again: enabled")
    }

    function test_addStoresTheTimeAsARecentSearch() {
        const page = openPage()
        const list = findChild(page, "searchList")
        for (let i = 0; i < 2; ++i) {
            const before = searches()
            const earliest = Date.now()
            click(page, "addButton")
            const after = searches()
            compare(after.length, before.length + 1, "one row per click")
            const added = after.filter(text => !before.includes(text))
            compare(added.length, 1)
            verify(/^\d{13}$/.test(added[0]), "13 digits: " + added[0])
            verify(Number(added[0]) >= earliest && Number(added[0]) <= Date.now())
            tryVerify(() => list.count === after.length, 5000, "the list shows it")
        }
    }

    function test_progressBarsAndBack() {
        const page = openPage()
        const bar = findChild(page, "pbar")
        compare(bar.from, 0)
        compare(bar.to, 100)
        verify(findChild(page, "indeterminateBar").indeterminate)
        const start = bar.value
        tryVerify(() => bar.value !== start, 5000, "the bar runs")
        // A developer leaves with the window's back action.
        fakes.vaxonAppImpl.navigateBackTriggered()
        expectStack(["pageSelectorDebug"])
    }

    function test_frenchTexts() {
        verify(pageTranslations.setLanguage("fr_CA"))
        const page = openPage()
        compare(findChild(page, "synchronizeBox").text, "Synchroniser")
        compare(findChild(page, "emailBox").text, "Courriel")
        compare(popupOf(page, "msgDlg").buttons, ["Permettre", "Renier"])
        compare(popupOf(page, "msgDlg3").buttons, ["D'ACCORD"])
        verify(pageTranslations.setLanguage(""))
    }
}
