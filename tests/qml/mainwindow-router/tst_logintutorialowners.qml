import QtQuick
import QtTest
import "../mainwindow"

// The login tutorial's owners on the real window: the developer list's entry
// and the home page (through the getting-started tutorial's loginTutorial
// signal). Closing on the tutorial's intro ends it (finished); goToSupport
// leaves it; each owner decides where to go.
MainWindowCase {
    name: "LoginTutorialOwners"

    function openFromDeveloperList(paired) {
        createWindow({ paired: paired, onboarded: true, eulaAccepted: true, tosAccepted: true },
                     { enableDiagPage: true })
        expectStack(["pageSelectorDebug"])
        window.stackView.push(window.demoViews.find(v => v[0] === "loginTutorialForReg")[1])
        expectStack(["pageSelectorDebug", "loginTutorial"])
    }

    function openFromHomePage() {
        createWindow({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true })
        fireSplashTimer()
        expectStack(["homePage"])
        topPage().ringTab.openQuickTip(0)
        expectStack(["homePage", "registrationTutorial"])
        topPage().loginTutorial()
        // The getting-started tutorial is replaced, not kept under it.
        expectStack(["homePage", "loginTutorial"])
    }

    function test_owners_data() {
        return [
            { tag: "developer list, close", open: () => openFromDeveloperList(true), how: "close",
              expected: ["homePage"], supportTab: false },
            { tag: "developer list, support, paired", open: () => openFromDeveloperList(true), how: "support",
              expected: ["homePage"], supportTab: true },
            { tag: "developer list, support, unpaired", open: () => openFromDeveloperList(false), how: "support",
              expected: ["supportTab"] },
            { tag: "home page, close", open: () => openFromHomePage(), how: "close", expected: ["homePage"],
              supportTab: false },
            { tag: "home page, support", open: () => openFromHomePage(), how: "support", expected: ["homePage"],
              supportTab: false },
        ]
    }

    function test_owners(data) {
        data.open()
        const flow = topPage()
        tryVerify(() => flow.stackView.currentItem && flow.stackView.currentItem.objectName === "loginIntro")
        if (data.how === "close")
            mouseClick(findChild(flow.stackView.currentItem.header, "rightButtonLoader").item)
        else
            flow.goToSupport()
        expectStack(data.expected)
        if (data.supportTab !== undefined)
            compare(topPage().entryTabIndex === 1, data.supportTab, "support tab shown")
    }
}
