import QtQuick
import QtQuick.Controls
import QtTest
import VaxonApp

// The set-up pages on their own: their texts, the device-type rule, the
// platform texts, timers, warnings and help. Stand-ins below take the place
// of the root-context objects the pages read ("settings", "ring", "app",
// "ringPairController"), so each row sets exactly what it needs.
TestCase {
    id: testCase
    name: "PairingPages"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true

    // Frees the pictures drawn here while the window still exists.
    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }
    // Wide enough for the PIN help's largest size.
    width: 600
    height: 800

    QtObject {
        id: settings
        property bool isDesktopApp: true
        property bool isAndroid: false
        property bool isIOS: false
        property bool isMacOS: false
        property int gutterSize: 20
        property int bottomSpacing: 16
        property bool useDevPopsEndpoint: false
        property var devPopsWrites: []
        onUseDevPopsEndpointChanged: devPopsWrites = devPopsWrites.concat([useDevPopsEndpoint])
    }
    QtObject {
        id: ringPairController
        property int selectedXj: 0
    }
    QtObject {
        id: ring
        property string serialNumber: ""
    }
    QtObject {
        id: app
        property QtObject deviceManager: QtObject { property QtObject activeDevice: null }
    }
    QtObject {
        id: main
        property int supportCalls: 0
        function launchUnpairedSupportPage() { supportCalls += 1 }
    }
    Component { id: activeDeviceComponent; QtObject { property int xjVersion: 0 } }

    Component { id: notificationComponent; NotificationPermissionPage { width: testCase.width; height: testCase.height } }
    Component { id: typeComponent; RingTypeSelectionPage { width: testCase.width; height: testCase.height } }
    Component { id: introComponent; PathSelectionIntro { width: testCase.width; height: testCase.height } }
    Component { id: pathComponent; PathSelectionPage { width: testCase.width; height: testCase.height } }
    Component { id: pinComponent; FindingYourPin { width: testCase.width; height: testCase.height } }
    Component { id: chargerComponent; PlaceRingOnCharger { width: testCase.width; height: testCase.height } }
    Component { id: instructionsComponent; PairingYourRing { width: testCase.width; height: testCase.height } }

    function init() {
        settings.isDesktopApp = true
        settings.isAndroid = false
        settings.isIOS = false
        settings.isMacOS = false
        settings.devPopsWrites = []
        settings.useDevPopsEndpoint = false
        settings.devPopsWrites = []
        ringPairController.selectedXj = 0
        ring.serialNumber = ""
        app.deviceManager.activeDevice = null
        main.supportCalls = 0
        pairingWorld.setExternalRelease(false)
    }

    function make(component, properties) {
        const page = createTemporaryObject(component, testCase, properties || {})
        verify(page)
        // Layouts place their items when the frame is drawn; the header's
        // loaders settle a frame later.
        waitForRendering(page)
        wait(50)
        waitForRendering(page)
        return page
    }

    function counter(page, signalName) {
        const count = { n: 0 }
        page[signalName].connect(() => count.n += 1)
        return count
    }

    // ---- notification permission ----

    function test_notificationPage() {
        const page = createTemporaryObject(notificationComponent, testCase)
        const clicks = counter(page, "permissionButtonClicked")
        compare(findChild(page, "title").text, "Want to get most from your Vaxon experience?")
        compare(findChild(page, "explanation").text, "We need permission to display security notifications and app updates.")
        const next = findChild(page, "nextButton")
        compare(next.text, "Next")
        mouseClick(next)
        compare(clicks.n, 0)
        const timer = findChild(page, "enableTimer")
        compare(timer.interval, 100)
        timer.stop()
        timer.triggered()
        mouseClick(next)
        mouseClick(next)
        compare(clicks.n, 2)
        verify(typeof page.goBack === "undefined")
    }

    // ---- device type selection ----

    function test_typeSelection() {
        const page = make(typeComponent)
        const selected = counter(page, "ringTypeSelected")
        const back = counter(page, "goBackClicked")
        compare(findChild(page, "heading").text, "Let’s get started!")
        const ringOption = findChild(page, "ringOption")
        const stickOption = findChild(page, "stickOption")
        verify(!ringOption.checked && !stickOption.checked)
        mouseClick(ringOption)
        compare(ringPairController.selectedXj, 3)
        mouseClick(ringOption)
        verify(ringOption.checked)
        mouseClick(stickOption)
        compare(ringPairController.selectedXj, 4)
        verify(stickOption.checked && !ringOption.checked)
        mouseClick(findChild(page, "continueButton"))
        compare(selected.n, 1)
        page.goBack()
        mouseClick(findChild(page, "goBackButton"))
        compare(back.n, 2)
        compare(ringPairController.selectedXj, 4)
        mouseClick(findChild(page, "needHelpButton"))
        compare(main.supportCalls, 1)
    }

    function test_devPopsSwitch_data() {
        return [ { tag: "internal", external: false }, { tag: "external", external: true } ]
    }

    function test_devPopsSwitch(data) {
        pairingWorld.setExternalRelease(data.external)
        const page = make(typeComponent)
        const box = findChild(page, "devPopsSwitch")
        compare(box.visible, !data.external)
        if (data.external)
            return
        verify(!box.checked)
        mouseClick(box)
        mouseClick(box)
        compare(settings.devPopsWrites, [true, false])
    }

    // ---- symbols ----

    function test_symbols() {
        const page = make(introComponent)
        const next = counter(page, "nextClicked")
        const back = counter(page, "backClicked")
        compare(page.activePage, 1)
        const gotIt = findChild(page, "gotItButton")
        mouseClick(gotIt)
        compare(next.n, 1)
        page.goBack()
        compare(back.n, 1)
        for (const name of ["tapIcon", "onceIcon", "secondsIcon"]) {
            compare(findChild(page, name).implicitWidth, 41, name)
            compare(findChild(page, name).implicitHeight, 40, name)
        }
        compare(findChild(page, "timesIcon").implicitWidth, 15)
        compare(findChild(page, "holdIcon").implicitWidth, 22)
        compare(findChild(page, "introProgress").divisionSteps, 0)
        page.activePage = 2
        verify(!gotIt.visible)
    }

    // ---- path selection ----

    function test_pathSelection_data() {
        return [
            { tag: "new", clicks: ["newDeviceOption"], newRing: 1, existing: 0 },
            { tag: "registered", clicks: ["registeredDeviceOption"], newRing: 0, existing: 1 },
            { tag: "new then registered", clicks: ["newDeviceOption", "registeredDeviceOption"], newRing: 0, existing: 1 },
            { tag: "chosen twice", clicks: ["newDeviceOption", "newDeviceOption"], newRing: 1, existing: 0 },
        ]
    }

    function test_pathSelection(data) {
        const page = make(pathComponent)
        const newRing = counter(page, "newRingChosen")
        const existing = counter(page, "existingRingChosen")
        compare(page.selectedPath, -1)
        // The frames' own clicks (the mouse path runs in the flow's tests).
        for (const name of data.clicks)
            findChild(page, name).clicked()
        verify(findChild(page, "newDeviceOption").checked === (data.newRing === 1))
        verify(findChild(page, "registeredDeviceOption").checked === (data.existing === 1))
        mouseClick(findChild(page, "continueButton"))
        compare(newRing.n, data.newRing)
        compare(existing.n, data.existing)
    }

    function test_pathBackAndHelp() {
        const page = make(pathComponent)
        const back = counter(page, "back")
        mouseClick(findChild(page, "newDeviceOption"))
        page.goBack()
        compare(back.n, 1)
        dialogManager.dialogOwner = testCase
        mouseClick(findChild(page, "notSureButton"))
        let sheet = null
        tryVerify(() => (sheet = findChild(testCase, "pathHelpSheet")) && sheet.opened, 3000, "help sheet opens")
        compare(sheet.titleText, "You can choose one of two paths for set-up:")
        verify(sheet.bodyText.indexOf("<li>you conducted a factory reset.</li></ul><br/>Path 2:") >= 0)
        verify(!findChild(sheet, "secondButton") || !findChild(sheet, "secondButton").visible)
        sheet.close()
        // Its modal shade must be gone before the next test clicks.
        tryVerify(() => !findChild(testCase, "pathHelpSheet"), 3000, "help sheet closed and gone")
        dialogManager.dialogOwner = null
    }

    // ---- finding the PIN ----

    function test_findingYourPin() {
        const page = make(pinComponent)
        const gotIt = counter(page, "gotItClicked")
        const back = counter(page, "goBackClicked")
        compare(findChild(page, "barcodePicture").sourceSize.width, 350)
        compare(findChild(page, "qrPicture").sourceSize.height, 163)
        mouseClick(findChild(page, "unsureButton"))
        tryVerify(() => page.helpDialog.opened)
        compare(page.helpDialog.title, "Can't find it?")
        mouseClick(findChild(page.helpDialog.contentItem, "dialogGotItButton"))
        tryVerify(() => !page.helpDialog.visible)
        compare(gotIt.n, 0)
        mouseClick(findChild(page, "gotItButton"))
        compare(gotIt.n, 1)
        page.goBack()
        compare(back.n, 1)
    }

    function test_pinHelpSize_data() {
        return [
            { tag: "large", width: 600, height: 800, dialogWidth: 400, dialogHeight: 300 },
            { tag: "narrow", width: 400, height: 800, dialogWidth: 320, dialogHeight: 300 },
        ]
    }

    function test_pinHelpSize(data) {
        const page = make(pinComponent)
        page.width = data.width
        page.height = data.height
        page.helpDialog.open()
        tryVerify(() => page.helpDialog.opened)
        compare(page.helpDialog.width, Math.min(0.8 * page.availableWidth, 400))
        compare(page.helpDialog.height, Math.min(0.6 * page.availableHeight, 300))
        compare(page.helpDialog.width, data.dialogWidth)
        page.helpDialog.close()
    }

    // The open dialog follows the page when the page changes size.
    function test_pinHelpFollowsTheResizedPage() {
        const page = make(pinComponent)
        page.width = 600
        page.height = 800
        page.helpDialog.open()
        tryVerify(() => page.helpDialog.opened)
        compare(page.helpDialog.width, 400)
        page.width = 400
        page.height = 400
        compare(page.helpDialog.width, 320)
        compare(page.helpDialog.height, 0.6 * page.availableHeight)
        page.helpDialog.close()
        tryVerify(() => !page.helpDialog.visible)
        page.width = 600
        page.helpDialog.open()
        tryVerify(() => page.helpDialog.opened)
        compare(page.helpDialog.width, 400)
        page.helpDialog.close()
    }

    // ---- charger ----

    function test_deviceTypeRule_data() {
        return [
            { tag: "chosen ring", xj: 3, orvalet: false },
            { tag: "chosen stick", xj: 4, orvalet: true },
            { tag: "active stick", active: 4, orvalet: true },
            { tag: "active ring over a K serial", active: 3, serial: "K1", orvalet: false },
            { tag: "k serial", serial: "k12345678", orvalet: true },
            { tag: "R serial", serial: "R12345678", orvalet: false },
            { tag: "nothing known", orvalet: false },
        ]
    }

    function test_deviceTypeRule(data) {
        ringPairController.selectedXj = data.xj || 0
        ring.serialNumber = data.serial || ""
        if (data.active)
            app.deviceManager.activeDevice = createTemporaryObject(activeDeviceComponent, testCase, { xjVersion: data.active })
        const page = make(chargerComponent)
        compare(page.isOrvalet, data.orvalet)
        compare(findChild(page, "doneButton").text, data.orvalet ? "Done" : "Continue")
        compare(findChild(page, "orvaletBlock").visible, data.orvalet)
        compare(findChild(page, "ringBlock").visible, !data.orvalet)
    }

    function test_chargerFollowsTheTypeAndSignals() {
        const page = make(chargerComponent)
        const done = counter(page, "doneClicked")
        const back = counter(page, "backClicked")
        compare(findChild(page, "step1").text, "Rainbow lights indicate the Ring is connected and will begin charging.")
        verify(!findChild(page, "importantBox").enabled)
        compare(findChild(page, "chargerPicture").sourceSize.width, 212)
        ringPairController.selectedXj = 4
        compare(findChild(page, "orvaletText").text, "Connect your Orvalet to the USB port.")
        verify(findChild(page, "orvaletBlock").visible)
        compare(findChild(page, "doneButton").text, "Done")
        mouseClick(findChild(page, "doneButton"))
        page.goBack()
        compare(done.n, 1)
        compare(back.n, 1)
    }

    // ---- pairing instructions ----

    function test_instructions_data() {
        return [
            { tag: "desktop", flags: {}, picture: "android_bluetooth.png",
              line1: "<b>With your ring connected to power, navigate to your computer's Bluetooth settings.</b>",
              line2: "<b>Select your Vaxon Ring from the list of “Other Devices”</b>" },
            { tag: "android phone", flags: { isDesktopApp: false, isAndroid: true }, picture: "android_bluetooth.png",
              line1: "<b>With your ring connected to power, navigate to your phone’s Bluetooth settings.</b>",
              line2: "<b>Select “Pair new device” and select your Vaxon Ring.</b>" },
            { tag: "ios", flags: { isDesktopApp: false, isIOS: true }, picture: "ios_bluetooth.png",
              line1: "<b>With your ring connected to power, navigate to your phone’s Bluetooth settings.</b>",
              line2: "<b>Select your Vaxon Ring from the list of “Other Devices”</b>" },
            { tag: "mac", flags: { isMacOS: true }, picture: "ios_bluetooth.png",
              line1: "<b>With your ring connected to power, navigate to your computer's Bluetooth settings.</b>",
              line2: "<b>Select your Vaxon Ring from the list of “Other Devices”</b>" },
        ]
    }

    function test_instructions(data) {
        for (const key in data.flags)
            settings[key] = data.flags[key]
        const page = make(instructionsComponent)
        compare(findChild(page, "line1").text, data.line1)
        compare(findChild(page, "line2").text, data.line2)
        verify(String(findChild(page, "picture").source).endsWith(data.picture))
        compare(findChild(page, "line3").text, "<b>You will be prompted to enter your PIN</b>")
        compare(findChild(page, "line4").text, "<b>After doing so, return to the app and select “I Have Paired My Ring”</b>")
    }

    function test_instructionsSignals() {
        const page = make(instructionsComponent)
        const settingsClicks = counter(page, "openSettingsClicked")
        const paired = counter(page, "gotItClicked")
        const back = counter(page, "goBackClicked")
        mouseClick(findChild(page, "settingsButton"))
        mouseClick(findChild(page, "settingsButton"))
        mouseClick(findChild(page, "pairedButton"))
        page.goBack()
        compare([settingsClicks.n, paired.n, back.n], [2, 1, 1])
    }
}
