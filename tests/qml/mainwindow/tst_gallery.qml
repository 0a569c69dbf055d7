import QtQuick
import QtQuick.Controls
import QtTest
import "../shared/picturecheck.js" as Picture

// Every page of the window in each of its states, drawn on the real window:
// each grab must show the page (size, more than one colour); with
// VAXON_SCREENSHOT_DIR set the pictures are kept for a person to look at.
MainWindowCase {
    name: "Gallery"

    function shoot(fileName) {
        settle()
        waitForRendering(window.contentItem)
        const item = window.contentItem
        const image = grabImage(item)
        verify(Picture.problem(image, item) === "", fileName + ": " + Picture.problem(image, item))
        if (screenshotDir !== "")
            image.save(screenshotDir + "/mainwindow-" + fileName + ".png")
    }

    function open(name, properties) {
        window.stackView.replace(window.stackView.get(0), window.demoViews.find(v => v[0] === name)[1],
                                 properties || {}, StackView.Immediate)
        settle()
        return topPage()
    }

    function test_pages() {
        createWindow({ onboarded: false, eulaAccepted: true })
        shoot("splash-welcome")
        fireSplashTimer()
        tryCompare(topPage(), "state", "LetsGetStarted")
        shoot("splash-start")
        clickButton(topPage(), "letsGetStartedButton")
        expectStack(["splashScreen", "languageOnboarding"])
        shoot("language-onboarding")
        fakes.app.eulaAccepted = false
        clickButton(topPage(), "continueButton")
        expectStack(["splashScreen", "languageOnboarding", "eulaPage"])
        shoot("licence-top")
        mouseClick(findChild(topPage(), "readMoreButton"))
        shoot("licence-read-more")
        fakes.app.eulaAccepted = true
        fakes.app.tosAccepted = true
        shoot("licence-accepted")
        for (const name of ["ringUnpairedPage", "ringConnectionErrorScreen", "fingerprintSavedPage",
                            "ringConnectedScreen", "allDonePage", "languageSettingsPage", "homePage"]) {
            open(name)
            shoot(name)
        }
    }

    function test_developerList() {
        createWindow({}, { enableDiagPage: true })
        shoot("developer-list")
    }

    function test_frenchLicence() {
        createWindow({ onboarded: true, language: "fr_CA" })
        clickButton(topPage(), "letsGetStartedButton")
        expectStack(["splashScreen", "eulaPage"])
        shoot("licence-fr_CA")
    }
}
