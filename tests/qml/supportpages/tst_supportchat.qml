import QtQuick
import QtQuick.Controls
import QtTest
import VaxonTutorials
import "../mainwindow"
import "../shared/picturecheck.js" as Picture

// The support chat page on the real window: opened from the router's
// developer list entry, with its own controller over a fresh store.
MainWindowCase {
    id: chatCase
    name: "SupportChat"

    function openChat() {
        createWindow({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true })
        fireSplashTimer()
        expectStack(["homePage"])
        window.stackView.push(window.demoViews.find(v => v[0] === "supportChat")[1], {}, StackView.Immediate)
        expectStack(["homePage", "supportChat"])
        return topPage()
    }

    function rows(page) {
        const model = page.controller.model
        const result = []
        for (let row = 0; row < model.rowCount(); ++row)
            result.push([model.data(model.index(row, 0), 259), model.data(model.index(row, 0), 258)])
        return result
    }

    function bubbleTexts(page) {
        const list = findChild(page, "chatList")
        const texts = []
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const text = findChild(list.contentItem.children[i], "chatBubbleText")
            if (text)
                texts.push(text.text)
        }
        return texts
    }

    function typingShown(page) {
        const loader = findChild(page, "typingLoader")
        return loader.active && loader.item !== null
    }

    function typeInto(field, text) {
        field.forceActiveFocus()
        field.text = ""
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    // Checks the window's picture and layout, and saves the picture when the
    // run names a screenshot folder.
    function snap(page, name) {
        waitForRendering(page)
        const image = grabImage(window.contentItem)
        const wrong = Picture.pageProblem(image, window.contentItem,
                                          { overlay: Picture.overlayOf(window), ink: pictureInk })
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/supportchat-" + name + ".png")
    }

    function init() {
        verify(supportProbe.removeChatStore())
    }

    function test_welcomeRule() {
        const page = openChat()
        compare(rows(page).length, 0, "the welcome follows 100 ms after activation")
        verify(findChild(page.controller, "welcomeTimer"))
        snap(page, "empty")
        tryVerify(() => rows(page).length === 1, 2000, "welcome after activation")
        compare(rows(page), [[SupportChatController.MsgWelcome, "Hey! How can I help you?"]])

        // A page pushed above and popped again: the newest row is the welcome.
        window.stackView.push(window.demoViews.find(v => v[0] === "symbolsLegend")[1], {}, StackView.Immediate)
        expectStack(["homePage", "supportChat", "symbolsLegend"])
        window.stackView.pop(StackView.Immediate)
        expectStack(["homePage", "supportChat"])
        wait(300)
        compare(rows(page).length, 1, "no second welcome")

        // After a message and its reply, the next activation greets again.
        verify(page.controller.sendMessage("hi"))
        tryVerify(() => rows(page).length === 3, 3000, "reply")
        window.stackView.push(window.demoViews.find(v => v[0] === "symbolsLegend")[1], {}, StackView.Immediate)
        window.stackView.pop(StackView.Immediate)
        tryVerify(() => rows(page).length === 4, 3000, "second welcome")
        compare(rows(page)[3], [SupportChatController.MsgWelcome, "Hey! How can I help you?"])
    }

    function test_messageTypingReply() {
        const page = openChat()
        tryVerify(() => rows(page).length === 1, 2000, "welcome")
        const field = findChild(page, "chatInput")
        typeInto(field, "Where is my ring?")
        // The reply is held until the pending state has been checked: on a
        // slow run its 500 ms would otherwise pass while the test types.
        supportProbe.holdTimers(page.controller)
        keyClick(Qt.Key_Return)
        const replyTimer = findChild(page.controller, "replyTimer")
        verify(replyTimer)
        compare(replyTimer.interval, 500)
        verify(replyTimer.active)
        compare(field.text, "", "cleared once stored")
        compare(rows(page)[1], [SupportChatController.MsgFromUser, "Where is my ring?"])
        verify(page.controller.busyTyping)
        tryVerify(() => typingShown(page), 2000, "typing row")
        snap(page, "typing")

        // While the reply is pending, Return keeps the text in the field.
        typeInto(field, "hello?")
        keyClick(Qt.Key_Return)
        compare(field.text, "hello?")
        compare(rows(page).length, 2)
        verify(page.controller.busyTyping)

        supportProbe.releaseTimers()
        tryVerify(() => !page.controller.busyTyping, 3000, "reply arrived")
        tryVerify(() => !typingShown(page), 2000, "typing row gone")
        compare(rows(page)[2], [SupportChatController.MsgToUser, "Sorry. This function is not yet available"])
        tryVerify(() => bubbleTexts(page).indexOf("Sorry. This function is not yet available") >= 0, 2000)
        keyClick(Qt.Key_Return)
        compare(field.text, "")
        compare(rows(page)[3], [SupportChatController.MsgFromUser, "hello?"])
        tryVerify(() => rows(page).length === 5, 3000, "second reply")
        snap(page, "conversation")
    }

    function test_blankTextOnlyByButton() {
        const page = openChat()
        tryVerify(() => rows(page).length === 1, 2000, "welcome")
        const field = findChild(page, "chatInput")
        typeInto(field, "   ")
        keyClick(Qt.Key_Return)
        compare(field.text, "   ", "Return sends nothing")
        compare(rows(page).length, 1)

        const send = findChild(page, "sendButton")
        mouseClick(send)
        tryVerify(() => rows(page).length === 2, 2000, "the button sends it")
        compare(rows(page)[1], [SupportChatController.MsgFromUser, "   "])
        compare(field.text, "")
        tryVerify(() => send.enabled, 2000, "button enabled again")
        verify(field.activeFocus, "the field keeps the focus")
        tryVerify(() => !page.controller.busyTyping, 3000)

        // An empty field: nothing stored, the button stays usable.
        mouseClick(send)
        wait(50)
        compare(rows(page).length, 3)
        verify(send.enabled)
    }

    // What the user types is shown as typed: markup loads nothing.
    function test_messagesArePlainText() {
        const page = openChat()
        tryVerify(() => rows(page).length === 1, 2000, "welcome")
        const typed = "<img src=file:///etc/hostname><b>bold</b>"
        verify(page.controller.sendMessage(typed))
        tryVerify(() => bubbleTexts(page).indexOf(typed) >= 0, 2000)
        const list = findChild(page, "chatList")
        let shown = null
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const text = findChild(list.contentItem.children[i], "chatBubbleText")
            if (text && text.text === typed)
                shown = text
        }
        verify(shown)
        compare(shown.textFormat, Text.PlainText)
        verify(shown.contentWidth > 150, "the tag's characters are drawn")
    }

    // A word longer than the bubble breaks inside the bubble: none of it is
    // cut off.
    function test_longWordWrapsInTheBubble() {
        const page = openChat()
        tryVerify(() => rows(page).length === 1, 2000, "welcome")
        const word = "x".repeat(120)
        verify(page.controller.sendMessage(word))
        const list = findChild(page, "chatList")
        let shown = null
        tryVerify(() => {
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const text = findChild(list.contentItem.children[i], "chatBubbleText")
                if (text && text.text === word)
                    shown = text
            }
            return shown !== null
        }, 2000)
        // The bubble's width reaches the text through the layout's polish,
        // which a loaded run may not have done at the next frame.
        tryVerify(() => shown.lineCount > 1, 5000, "broken over lines")
        waitForRendering(page)
        verify(shown.contentWidth <= shown.width + 1, shown.contentWidth + " drawn in " + shown.width)
        verify(shown.mapToItem(list, shown.width, 0).x <= list.width + 1, "inside the list")
        snap(page, "long-word")
    }

    // The row could not be stored: the text stays in the field.
    function test_failedStoreKeepsTheText() {
        const page = openChat()
        tryVerify(() => rows(page).length === 1, 2000, "welcome")
        compare(supportProbe.sqlite3(supportProbe.chatStorePath(), "DROP TABLE support_chats;"), "")
        const field = findChild(page, "chatInput")
        typeInto(field, "keep me")
        keyClick(Qt.Key_Return)
        compare(field.text, "keep me")
        verify(!page.controller.busyTyping)
        mouseClick(findChild(page, "sendButton"))
        wait(50)
        compare(field.text, "keep me")
        compare(rows(page).length, 1)
    }

    function test_unopenableStoreShowsTheErrorView() {
        verify(supportProbe.makeChatStoreUnopenable())
        const page = openChat()
        verify(!page.controller.storeAvailable)
        const error = findChild(page, "chatStoreError")
        verify(error.visible)
        compare(findChild(page, "chatStoreErrorText").text, "The chat history could not be opened.")
        const field = findChild(page, "chatInput")
        verify(!field.enabled)
        verify(!findChild(page, "sendButton").enabled)
        wait(300)
        compare(page.controller.model.rowCount(), 0, "no welcome without a store")
        snap(page, "error")
        // The page still closes.
        mouseClick(findChild(page, "closeChatButton"))
        expectStack(["homePage"])
        verify(supportProbe.removeChatStore())
    }

    function test_closeAndBack() {
        const page = openChat()
        page.goBack()
        expectStack(["homePage"])
        const again = (function () {
            window.stackView.push(window.demoViews.find(v => v[0] === "supportChat")[1], {}, StackView.Immediate)
            expectStack(["homePage", "supportChat"])
            return topPage()
        })()
        mouseClick(findChild(again, "closeChatButton"))
        expectStack(["homePage"])
    }
}
