import QtQuick
import QtQuick.Controls
import QtTest
import brain

// The splash, language, licence and result pages, each on the real window
// where it needs the window's scope.
MainWindowCase {
    name: "Pages"

    function splashOnWindow(world, properties) {
        createWindow(world)
        if (properties) {
            findChild(topPage(), "welcomeTimer").stop()
            window.stackView.replace(window.demoViews.find(v => v[0] === "splashPage")[1], properties,
                                     StackView.Immediate)
            settle()
        }
        return topPage()
    }

    function test_splash_data() {
        return [
            { tag: "paired", world: { paired: true, onboarded: true }, finished: 1 },
            { tag: "unpaired", world: {}, finished: 0 },
            { tag: "displaySplash false", world: { paired: true }, props: { displaySplash: false }, finished: 0 },
            { tag: "external release", world: {}, external: true, finished: 0 },
        ]
    }

    function test_splash(data) {
        rootContext.set("EXTERNAL_RELEASE", !!data.external)
        const splash = splashOnWindow(data.world, data.props)
        let finished = 0
        splash.splashFinished.connect(() => finished += 1)
        const button = findChild(splash, "letsGetStartedButton")
        const version = findChild(splash, "versionLine")
        const block = findChild(splash, "textBlock")
        const timer = findChild(splash, "welcomeTimer")
        if (data.props && data.props.displaySplash === false) {
            compare(splash.state, "LetsGetStarted")
            verify(!timer.running, "no timer")
            verify(button.visible)
            compare(block.y, 0, "text block at the very top")
        } else {
            compare(splash.state, "Startup")
            verify(timer.running)
            compare(timer.interval, 2000)
            verify(!button.visible && !findChild(splash, "illustration").visible)
            compare(version.opacity, 0)
            // isPaired is read when the timer fires, not before.
            fakes.app.isPaired = data.finished > 0
            timer.stop()
            timer.triggered()
            compare(finished, data.finished)
            if (data.finished > 0)
                return // the window has replaced the splash by the home page
            tryCompare(splash, "state", "LetsGetStarted")
            compare(block.y, 47)
            verify(button.visible && findChild(splash, "illustration").visible)
        }
        compare(version.text, "6.5.1")
        compare(version.opacity, data.external ? 0 : 1)
        compare(button.y + button.height, splash.height - settings.bottomSpacing)
        compare(version.y + version.height, button.y - 16)
        compare(button.text, "Let's Get Started!")
        compare(findChild(splash, "welcomeText").text, "Welcome to")
        compare(findChild(splash, "tagline").text, "Sign In Safely with\nYour Fingerprint")
        verify(fakes.app.hideSystemSplashCalls > 0)
    }

    function cleanupTestCase() {
        rootContext.set("EXTERNAL_RELEASE", false)
    }

    function test_splashStartButtonEveryClick() {
        const splash = splashOnWindow({}, { displaySplash: false })
        let clicks = 0
        splash.letsGetStartedClicked.connect(() => clicks += 1)
        mouseClick(findChild(splash, "letsGetStartedButton"))
        expectStack(["splashScreen", "languageOnboarding"])
        // Back under the same page: the page itself has no guard.
        window.stackView.pop(null, StackView.Immediate)
        mouseClick(findChild(splash, "letsGetStartedButton"))
        compare(clicks, 2)
    }

    // ---- language pages ----

    function test_languageOnboarding_data() {
        return [
            { tag: "stored French preselected", stored: "fr_CA", pick: "", expected: "fr_CA" },
            { tag: "empty shows English", stored: "", pick: "", expected: "en", shown: "en" },
            { tag: "pick French", stored: "en", pick: "fr_CA", expected: "fr_CA" },
        ]
    }

    function test_languageOnboarding(data) {
        createWindow({ eulaAccepted: true })
        settings.currentLanguage = data.stored
        clickButton(topPage(), "letsGetStartedButton")
        expectStack(["splashScreen", "languageOnboarding"])
        const selector = findChild(topPage(), "languageSelector")
        compare(selector.currentLanguage, data.shown || data.stored)
        if (data.pick !== "")
            mouseClick(findChild(selector, "languageButton_" + data.pick))
        compare(settings.currentLanguage, data.pick !== "" ? data.pick : data.stored)
        // Back does nothing here.
        fakes.vaxonAppImpl.navigateBackTriggered()
        settle()
        compare(topPage().objectName, "languageOnboarding")
        clickButton(topPage(), "continueButton")
        verify(settings.languageOnboardingCompleted)
        expectStack(["splashScreen", "languageOnboarding", "pairDeviceFlow"])
    }

    function test_languageChoiceIsStored() {
        createWindow({ eulaAccepted: true, paired: true, onboarded: true, language: "en" })
        fireSplashTimer()
        expectStack(["homePage"])
        topPage().languageSettingsClicked()
        expectStack(["languageSettings"])
        let changes = 0
        settings.currentLanguageChanged.connect(() => changes += 1)
        mouseClick(findChild(topPage(), "languageButton_en"))
        compare(changes, 0, "the selected language is not stored again")
        mouseClick(findChild(topPage(), "languageButton_fr_CA"))
        compare(settings.currentLanguage, "fr_CA")
        compare(changes, 1)
        // Back, close and the back key all return to a fresh home page.
        fakes.vaxonAppImpl.navigateBackTriggered()
        expectStack(["homePage"])
        settings.currentLanguage = "en"
    }

    // ---- licence page ----

    function eulaWindow(world) {
        createWindow(Object.assign({ onboarded: true }, world || {}))
        if (world && world.eulaAccepted) // the start sequence would skip the page
            window.stackView.push(window.demoViews.find(v => v[0] === "eulaPage")[1], { language: "en" })
        else
            clickButton(topPage(), "letsGetStartedButton")
        expectStack(["splashScreen", "eulaPage"])
        return topPage()
    }

    function test_licenceContinueNeedsBothBoxes() {
        const page = eulaWindow({ eulaAccepted: true })
        const licence = findChild(page, "licenceBox")
        const privacy = findChild(page, "privacyBox")
        const next = findChild(page, "continueButton")
        verify(licence.checked && !privacy.checked, "boxes show the stored flags")
        verify(!next.enabled)
        tickBox(page, "privacyBox")
        verify(fakes.app.tosAccepted)
        verify(next.enabled)
        tickBox(page, "licenceBox")
        verify(!fakes.app.eulaAccepted, "clearing withdraws at once")
        verify(!next.enabled)
        tickBox(page, "licenceBox")
        let continued = 0
        page.continueClicked.connect(() => continued += 1)
        mouseClick(next)
        compare(continued, 1)
        expectStack(["splashScreen", "eulaPage", "pairDeviceFlow"])
    }

    function test_licenceLanguage_data() {
        return [
            { tag: "fr_CA", language: "fr_CA", french: true },
            { tag: "en", language: "en", french: false },
            { tag: "fr", language: "fr", french: false },
            { tag: "empty", language: "", french: false },
        ]
    }

    function test_licenceLanguage(data) {
        const page = eulaWindow({ language: data.language })
        compare(page.language, data.language)
        const text = findChild(page, "eulaText").text
        compare(text, EulaReader.loadEula(data.french ? "fr_CA" : "en"))
        verify(text.length > 0)
        openedLinks.clear()
        findChild(page, "licenceBox").linkActivated(page.licenceAddress)
        findChild(page, "privacyBox").linkActivated(page.privacyAddress)
        const site = WebSite.baseUrl
        compare(openedLinks.urls.map(u => decodeURIComponent(u)),
                data.french ? [site + "/fr-ca/conditions-générales", site + "/fr-ca/politique-de-confidentialite"]
                            : [site + "/terms-conditions", site + "/privacy-policy/app"])
        verify(findChild(page, "licenceBox").text.indexOf(page.licenceAddress) > 0)
        verify(findChild(page, "privacyBox").text.indexOf(page.privacyAddress) > 0)
    }

    function test_licenceReadMore() {
        const page = eulaWindow()
        const button = findChild(page, "readMoreButton")
        const text = findChild(page, "eulaText")
        const flick = button.flick
        const stop = text.height - 300
        let expected = 0
        for (let i = 0; i < 50 && expected < stop; ++i) {
            compare(button.text, "Read more")
            mouseClick(button)
            expected = Math.min(expected + 200, stop)
            compare(flick.contentY, expected)
        }
        compare(button.text, "Back to top")
        mouseClick(button)
        compare(flick.contentY, 0)
    }

    function test_licenceBackGoesToSplashWithoutWelcome() {
        const page = eulaWindow()
        fakes.vaxonAppImpl.navigateBackTriggered()
        settle()
        compare(topPage(), page, "Back does nothing on the licence page")
        mouseClick(findChild(findChild(page, "eulaToolbar"), "goBackButton") || findChild(page, "eulaToolbar"))
        expectStack(["splashScreen", "splashScreen"])
        compare(topPage().state, "LetsGetStarted")
    }

    // ---- generic result page ----

    // A result page with no properties of the window's own set.
    function resultWith(properties) {
        window.stackView.replace(window.stackView.get(0), window.demoViews.find(v => v[0] === "ringConnectedScreen")[1],
                                 properties, StackView.Immediate)
        settle()
        waitForRendering(window.contentItem)
        return topPage()
    }

    function test_resultDefaults() {
        createWindow({})
        const page = resultWith({})
        compare(page.mainTitle, "Device Connected!")
        compare(page.buttonTitle, "Start Device Verification")
        compare(page.bottomReason, "We will ask you three times to indicate what pattern your device is displaying.")
        verify(page.topReason.indexOf("verify you’re connecting to the correct Vaxon device.") > 0)
        verify(String(page.middleIcon).endsWith("VaxonApp/resources/app/Type-Success.png"))
        verify(!findChild(page, "secondaryButton").visible)
        verify(!findChild(page, "extendedDescriptionBox").visible)
        verify(findChild(page, "middleIcon").status === Image.Ready)
    }

    function test_resultButtons_data() {
        return [
            { tag: "every click", once: false, clicks: 2, emitted: 2 },
            { tag: "once", once: true, clicks: 2, emitted: 1 },
        ]
    }

    function test_resultButtons(data) {
        createWindow({})
        const page = resultWith({ buttonClickableOnce: data.once, secondaryButtonTitle: "Second",
                                  extendedDescription: "Extra" })
        verify(findChild(page, "secondaryButton").visible)
        verify(findChild(page, "extendedDescriptionBox").visible)
        let main = 0, second = 0
        page.buttonClicked.connect(() => main += 1)
        page.secondaryButtonClicked.connect(() => second += 1)
        for (let i = 0; i < data.clicks; ++i)
            mouseClick(findChild(page, "mainButton"))
        compare(main, data.emitted)
        compare(second, 0)
        verify(findChild(page, "secondaryButton").enabled, "the other button stays enabled")
        page.buttonIsEnabled = false
        page.buttonIsEnabled = true
        compare(findChild(page, "mainButton").enabled, !data.once, "a used once-button stays disabled")
        page.buttonIsEnabled = false
        verify(!findChild(page, "secondaryButton").enabled)
    }
}
