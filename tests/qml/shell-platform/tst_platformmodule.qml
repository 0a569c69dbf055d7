import QtQuick
import QtTest
import VaxonPlatform as TP
import brain

// The platform module: the toast, the notice dialog that reports to the
// dialog registry, and the input-method state.
TestCase {
    id: testCase
    name: "PlatformModule"
    when: windowShown
    width: 420
    height: 800

    Component {
        id: notifierComponent
        TP.MiniNotifier {}
    }

    Component {
        id: noticeComponent
        TP.DravikNotifyDialog { objectName: "notice" }
    }

    SignalSpy { id: aboutToShow; signalName: "aboutToShow" }

    function findChild(item, name) {
        for (let i = 0; i < item.contentData.length; ++i)
            if (item.contentData[i].objectName === name)
                return item.contentData[i]
        return null
    }

    function test_toastStaysThreeSecondsAfterTheLastCall() {
        const toast = createTemporaryObject(notifierComponent, testCase, { text: "Ring connected" })
        aboutToShow.target = toast
        aboutToShow.clear()
        const timer = findChild(toast, "closeTimer")
        verify(timer)
        compare(timer.interval, 3000)
        compare(timer.repeat, false)

        toast.openView()
        tryCompare(toast, "opened", true)
        verify(timer.running)
        // Calls while it shows restart the timer and never run the entry again.
        toast.openView()
        toast.openView()
        compare(aboutToShow.count, 1)
        verify(timer.running)

        timer.triggered()
        tryCompare(toast, "visible", false)
        verify(!timer.running)
        compare(toast.y, 100)
        compare(toast.modal, false)
    }

    // What the dialog registry recorded, one entry per change.
    property var registry: []
    Connections {
        target: DialogManager
        function onCurrentDialogChanged() {
            testCase.registry.push(DialogManager.currentDialog ? DialogManager.currentDialog.objectName : "none")
        }
    }

    function test_noticeReplacesTheShownOneAndReportsBoth() {
        const notice = createTemporaryObject(noticeComponent, testCase)
        registry = []
        notice.displayNotification("First", "One")
        tryCompare(notice, "visible", true)
        notice.displayNotification("Second", "Two")
        tryCompare(notice, "visible", true)
        compare(notice.title, "Second")
        compare(notice.text, "Two")
        compare(registry, ["notice", "none", "notice"])
        verify(DialogManager.currentDialog === notice)
        verify(dialogManager === DialogManager)
        notice.close()
        compare(registry[3], "none")
    }

    Component {
        id: fieldComponent
        Item {
            TP.ImHelper.applyPlatformFixes: true
            property bool fixes: TP.ImHelper.applyPlatformFixes
        }
    }

    function test_inputMethodStateOnTheDesktop() {
        const helper = TP.InputMethodHelper
        verify(!helper.shouldHideHeader)
        verify(!helper.shouldHideFooter)
        verify(!helper.keyboardVisible)
        compare(helper.applicationBottomMargin, 0)

        const reader = Qt.createQmlObject("import QtQuick; import VaxonPlatform; QtObject { property real half: InputMethodHelper.screenHeight / 2 }",
                                          testCase, "reader")
        helper.screenHeight = 800
        compare(reader.half, 400)
        helper.screenHeight = 800
        compare(reader.half, 400)
        reader.destroy()

        const field = createTemporaryObject(fieldComponent, testCase)
        verify(field.fixes)
    }
}
