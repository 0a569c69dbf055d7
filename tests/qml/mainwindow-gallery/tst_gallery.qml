import QtQuick
import QtQuick.Controls
import QtTest
import "../mainwindow"
import "../shared/picturecheck.js" as Picture

// Every page of the window in each of its states, drawn on the real window:
// each grab must show the page (size, more than one colour) and pass the
// layout check; with VAXON_SCREENSHOT_DIR set the pictures are kept for a
// person to look at.
MainWindowCase {
    name: "Gallery"

    // What the layout check finds where the pages are drawn so on purpose.
    readonly property var knownProblems: [
        { match: /^tileTitle ".*" (overlaps label|runs into the picture image head_chat_bot.png)/,
          why: "the support tab's chat button floats over the list's bottom-right corner" },
        { match: /^tileName "Comment commencer .*" runs into the picture tilePicture/,
          why: "a quick-tips title that needs more lines than fit below the picture grows up over it" },
        { match: /^(Header2SemiL "Comment pouvons-nous|label "Légende des lumières|unpairQuestion "Êtes-vous certain).* is elided$/,
          why: "the support header, the category buttons' titles and the unpair question stay on one line, elided" },
    ]

    function shoot(fileName) {
        settle()
        waitForRendering(window.contentItem)
        const item = window.contentItem
        const image = grabImage(item)
        // Key/value rows share their width and elide what does not fit (the
        // French key and the finger name beside it).
        const wrong = Picture.pageProblem(image, item, { overlay: Picture.overlayOf(window), ink: pictureInk,
            elides: ["keyLabel", "valueLabel"], known: knownProblems })
        verify(wrong === "", fileName + ": " + wrong)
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

    // ---- home page, device tab, unpair sheet, about ----

    Component {
        id: galleryDevice
        QtObject {
            property int xjVersion: 3
            property string serialNumber: "R1230001"
            property string firmwareVersion: "2.4.1"
            property string firmwareRevision: ""
            property string fidoVersion: "1.3"
            property string fidoRevision: "1.2"
            property string bootloaderVersion: "1.0.7"
            property string hardwareRevision: "C2"
            function scanFingerName() { return "Left Index" }
            property QtObject battery: QtObject {
                property int level: 64
                property string lastSync: "3:04 PM, Dec 13, 2026"
                property string currentState: "CONNECTED"
            }
        }
    }
    Component {
        id: galleryRegistry
        QtObject {
            property QtObject activeDevice: null
            property int deviceCount: 1
            property int activeDeviceIndex: 0
            function indexOfDevice(serial) { return 0 }
        }
    }
    Component {
        id: galleryTwoDevices
        ListModel {
            ListElement { xjVersion: 3; serialNumber: "R1230001"; batteryLevel: 64; batteryState: "CONNECTED"; isActive: true }
            ListElement { xjVersion: 4; serialNumber: "K4560002"; batteryLevel: 20; batteryState: "DISCONNECTED"; isActive: false }
        }
    }

    function homeWith(device, world) {
        const registry = createTemporaryObject(galleryRegistry, this, { activeDevice: device })
        createWindow({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true, deviceManager: registry })
        fakes.app.hasMultipleDevices = !!world.two
        fakes.app.pairedDevicesModel = world.two ? createTemporaryObject(galleryTwoDevices, this) : null
        fakes.app.canAddDevice = !world.two
        fakes.bundleUpdateController.bgFotaManager.state = world.banner ? 2 : 0
        fakes.bundleUpdateController.bgFotaManager.updateTargetSerial = world.banner ? device.serialNumber : ""
        fireSplashTimer()
        expectStack(["homePage"])
        return topPage()
    }

    function scrollTabTo(home, rowName) {
        const flick = findChild(home, "ringTabFlickable")
        const row = findChild(home, rowName)
        flick.contentY = Math.max(0, Math.min(row.mapToItem(flick.contentItem, 0, 0).y - 40,
                                              flick.contentHeight - flick.height))
    }

    function test_homePages_data() {
        return [
            { tag: "connected", state: "CONNECTED" },
            { tag: "charging", state: "CHARGING" },
            { tag: "disconnected", state: "DISCONNECTED" },
            { tag: "invalid", state: "INVALID" },
            { tag: "banner", state: "CONNECTED", banner: true },
            { tag: "two-devices", state: "CONNECTED", two: true },
            { tag: "stick", state: "CHARGING", stick: true },
            { tag: "fr_CA", state: "CONNECTED", banner: true, french: true },
        ]
    }

    function test_homePages(data) {
        pageTranslations.setLanguage(data.french ? "fr_CA" : "en")
        const device = createTemporaryObject(galleryDevice, this,
                                             data.stick ? { xjVersion: 4, serialNumber: "K4560002" } : {})
        device.battery.currentState = data.state
        const home = homeWith(device, data)
        shoot("home-" + data.tag)
        scrollTabTo(home, data.two ? "deviceChips" : "quickTips")
        shoot("home-" + data.tag + "-middle")
        scrollTabTo(home, "detailsPane")
        shoot("home-" + data.tag + "-details")
        scrollTabTo(home, "notificationsRow")
        shoot("home-" + data.tag + "-settings")
        pageTranslations.setLanguage("en")
    }

    function test_homeSheetsAndTabs_data() {
        return [
            { tag: "en", french: false },
            { tag: "fr_CA", french: true },
        ]
    }

    function test_homeSheetsAndTabs(data) {
        pageTranslations.setLanguage(data.french ? "fr_CA" : "en")
        const suffix = data.french ? "-fr_CA" : ""
        const home = homeWith(createTemporaryObject(galleryDevice, this), {})
        const popup = findChild(home, "tabUnpairPopup")
        popup.open()
        tryCompare(popup, "opened", true)
        shoot("unpair-single" + suffix)
        popup.close()
        tryCompare(popup, "visible", false)
        popup.hasMultipleDevices = true
        popup.pairedDevicesModel = createTemporaryObject(galleryTwoDevices, this)
        popup.open()
        tryCompare(popup, "opened", true)
        shoot("unpair-selection" + suffix)
        mouseClick(findChild(popup.contentItem, "deviceRow1"))
        shoot("unpair-selection-chosen" + suffix)
        popup.close()
        tryCompare(popup, "visible", false)
        mouseClick(findChild(home, "aboutTabButton"))
        shoot("about" + suffix)
        mouseClick(findChild(home, "supportTabButton"))
        shoot("support-tab" + suffix)
        pageTranslations.setLanguage("en")
    }
}
