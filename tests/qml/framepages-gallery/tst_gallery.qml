import QtQuick
import QtQuick.Controls
import QtTest
import "../shared/picturecheck.js" as Picture
import "../mainwindow"

// The frame pages drawn on the real window in English and in
// French: each grab must show the page; with VAXON_SCREENSHOT_DIR set the
// pictures are kept for a person to look at.
MainWindowCase {
    name: "FramePagesGallery"

    function shoot(fileName) {
        settle()
        wait(300) // popups' pop-in transitions
        waitForRendering(window.contentItem)
        const item = window.contentItem
        const image = grabImage(item)
        const wrong = Picture.pageProblem(image, item, { overlay: Picture.overlayOf(window), ink: pictureInk })
        verify(wrong === "", fileName + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/framepages-" + fileName + ".png")
    }

    function cleanup() {
        loginController.cancelLogin()
        verify(pageTranslations.setLanguage(""))
        if (window) {
            window.close()
            window.destroy()
            window = null
        }
    }

    function test_pages_data() {
        return [{ tag: "en", language: "" }, { tag: "fr", language: "fr_CA" }]
    }

    function test_pages(data) {
        verify(pageTranslations.setLanguage(data.language))
        createWindow({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true })
        fireSplashTimer()
        expectStack(["homePage"])
        topPage().notificationSettingsClicked()
        expectStack(["notificationPrefs"])
        shoot("notifications-" + data.tag)

        loginController.openLoginDialog()
        loginController.orgName = "Pendravale Demo"
        loginController.userName = "demo@example.com"
        loginController.password = "secret"
        tryVerify(() => findChild(window, "loginPopup").opened, 5000)
        shoot("login-" + data.tag)
        loginController.cancelLogin()
        tryVerify(() => !findChild(window, "loginPopup").visible, 5000)

        window.stackView.replace(window.demoViews[0][1], {}, StackView.Immediate)
        expectStack(["controlTesting"])
        shoot("controltesting-" + data.tag)
        const groupBox = findChild(topPage(), "syncBox")
        findChild(topPage(), "controlTestingFlickable").contentY = groupBox.y
        shoot("controltesting-lower-" + data.tag)
        findChild(topPage(), "controlTestingFlickable").contentY = 0
        mouseClick(findChild(topPage(), "msgDlg2Button"))
        tryVerify(() => findChild(topPage(), "msgDlg2").opened, 5000, "sheet open")
        shoot("controltesting-sheet-" + data.tag)
        findChild(topPage(), "tmr2").stop()
        findChild(topPage(), "tmr2").triggered()
        shoot("controltesting-message-" + data.tag)
        mouseClick(findChild(findChild(topPage(), "msgDlg3").contentItem, "dialogButton0"))

        window.stackView.replace("qrc:/qt/qml/VaxonApp/DireZodi.qml", {}, StackView.Immediate)
        expectStack(["direZodi"])
        shoot("ringpage-" + data.tag)
        topPage().tabBarVisible = false
        shoot("ringpage-nobar-" + data.tag)
    }
}
