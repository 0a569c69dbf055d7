import QtQuick
import QtTest
import "../mainwindow"

// The router's handlers and navigation functions on the real window, each with
// the stack it leaves (bottom first).
MainWindowCase {
    name: "Router"

    Component {
        id: twoDevices
        QtObject {
            property int deviceCount: 2
            property int activeDeviceIndex: 0
            property var serials: ["XJ3-0001", "XJ3-0002"]
            function indexOfDevice(serial) { return serials.indexOf(serial) }
        }
    }

    function homeWindow(world) {
        createWindow(Object.assign({ paired: true, onboarded: true, eulaAccepted: true, tosAccepted: true },
                                   world || {}))
        fireSplashTimer()
        expectStack(["homePage"])
        return topPage()
    }

    function test_unpairOnlyDevice() {
        homeWindow().unpairRingClicked()
        expectStack(["ringUnpairedPage"])
        compare(fakes.ringPairController.calls, ["unpair"])
        verify(!fakes.app.tosAccepted)
        verify(fakes.app.eulaAccepted, "the licence acceptance stays")
        compare(topPage().mainTitle, "Device unpaired")
        compare(topPage().buttonTitle, "Got it")
        fakes.app.isPaired = false
        clickButton(topPage(), "mainButton")
        expectStack(["splashScreen"])
        fireSplashTimer()
        tryVerify(() => findChild(topPage(), "letsGetStartedButton").visible)
        // The licence was accepted before: straight to the pairing flow.
        clickButton(topPage(), "letsGetStartedButton")
        expectStack(["splashScreen", "pairDeviceFlow"])
    }

    function test_unpairBySerial_data() {
        return [
            { tag: "last of its devices", countAfter: 0, expected: ["ringUnpairedPage"], tos: false },
            { tag: "one of two", countAfter: 1, expected: ["homePage"], tos: true },
            { tag: "no device manager", countAfter: -1, expected: ["homePage"], tos: true },
        ]
    }

    function test_unpairBySerial(data) {
        const devices = data.countAfter >= 0 ? createTemporaryObject(twoDevices, this) : null
        const home = homeWindow({ deviceManager: devices })
        if (devices)
            devices.deviceCount = data.countAfter
        home.unpairDeviceClicked(1, "XJ3-0002")
        expectStack(data.expected)
        compare(fakes.ringPairController.calls, ["unpairDeviceBySerial XJ3-0002"])
        compare(fakes.app.tosAccepted, data.tos)
    }

    function test_factoryResetOfDevice_data() {
        return [
            { tag: "serial wins over index", index: 0, serial: "XJ3-0002", active: 1 },
            { tag: "unknown serial keeps index", index: 1, serial: "XJ3-0099", active: 1 },
            { tag: "index out of range", index: 5, serial: "", active: 0 },
        ]
    }

    function test_factoryResetOfDevice(data) {
        const devices = createTemporaryObject(twoDevices, this)
        const home = homeWindow({ deviceManager: devices })
        home.factoryResetDeviceClicked(data.index, data.serial)
        expectStack(["factoryResetFlow"])
        compare(devices.activeDeviceIndex, data.active)
    }

    function test_homeHandlers_data() {
        return [
            { tag: "switch device", act: h => h.switchDeviceClicked(1), expected: ["homePage"] },
            { tag: "second device", act: h => h.addSecondDeviceClicked(), expected: ["homePage", "pairDeviceFlow"],
              calls: ["beginFlowForSecondDevice", "beginFlow"] },
            { tag: "firmware update", act: h => h.firmwareUpdateClicked(), expected: ["otaFlow"] },
            { tag: "installed versions", act: h => h.bundleUpdateClicked(), expected: ["bundleUpdateFlow"] },
            { tag: "factory reset", act: h => h.factoryResetClicked(), expected: ["factoryResetFlow"] },
            { tag: "notifications", act: h => h.notificationSettingsClicked(), expected: ["notificationPrefs"] },
            { tag: "language", act: h => h.languageSettingsClicked(), expected: ["languageSettings"] },
            { tag: "passkeys", act: h => h.passkeyManagementClicked(), expected: ["passkeyManagement"] },
        ]
    }

    function test_homeHandlers(data) {
        const devices = createTemporaryObject(twoDevices, this)
        data.act(homeWindow({ deviceManager: devices }))
        expectStack(data.expected)
        if (data.calls)
            compare(fakes.ringPairController.calls, data.calls)
        if (data.tag === "switch device")
            compare(devices.activeDeviceIndex, 1)
    }

    function test_settingsPagesReturnToFreshHome() {
        const home = homeWindow()
        home.languageSettingsClicked()
        expectStack(["languageSettings"])
        fakes.vaxonAppImpl.navigateBackTriggered()
        expectStack(["homePage"])
        verify(topPage() !== home, "a new home page")
        compare(topPage().entryTabIndex, 0)
    }

    function test_navigationFunctions_data() {
        return [
            { tag: "support, paired", paired: true, act: w => w.launchSupportPage(), expected: ["homePage"], tab: 1 },
            { tag: "support, unpaired", paired: false, act: w => w.launchSupportPage(), expected: ["supportTab"] },
            { tag: "support chat", paired: true, act: w => w.openSupportChat(), expected: ["homePage", "jiraWidget"] },
            { tag: "shipping mode", paired: true, act: w => w.openShipingMode(), expected: ["homePage", "powerOff"] },
            { tag: "ring logs", paired: true, act: w => w.openRingLoggingPage(), expected: ["zoraRiraru"] },
            { tag: "ring logs closed, unpaired", paired: false,
              act: w => { w.openRingLoggingPage(); w.closeRingLoggingPage() }, expected: ["supportTab"] },
            { tag: "factory reset closed, unpaired", paired: false,
              act: w => { w.enterFactoryResetFlow(); w.doCloseFactorResetFlow() }, expected: ["splashScreen"] },
        ]
    }

    function test_navigationFunctions(data) {
        homeWindow()
        fakes.app.isPaired = data.paired
        data.act(window)
        expectStack(data.expected)
        if (data.tab !== undefined)
            compare(topPage().entryTabIndex, data.tab)
    }

    function test_tutorialChain_data() {
        return [
            { tag: "closed at the fingerprint step", steps: ["wentNext", "closed"],
              expected: ["allDonePage", "batteryCheckTutorial", "fingerprintVerificationTutorial", "allSetPage"],
              backVisible: false },
            { tag: "finished", steps: ["wentNext", "wentNext", "wentNext"],
              expected: ["allDonePage", "batteryCheckTutorial", "fingerprintVerificationTutorial",
                         "fidoAuthenticatorTutorial", "allSetPage"],
              backVisible: true },
            { tag: "back from the fingerprint step", steps: ["wentNext", "wentBack"],
              expected: ["allDonePage", "batteryCheckTutorial"] },
        ]
    }

    function test_tutorialChain(data) {
        createWindow({ onboarded: true, eulaAccepted: true })
        window.stackView.replace(window.stackView.get(0), window.demoViews.find(v => v[0] === "allDonePage")[1])
        expectStack(["allDonePage"])
        clickButton(topPage(), "secondaryButton")
        expectStack(["allDonePage", "batteryCheckTutorial"])
        for (const step of data.steps) {
            topPage()[step]()
            settle()
        }
        expectStack(data.expected)
        if (data.backVisible !== undefined) {
            compare(topPage().backButtonVisible, data.backVisible)
            topPage().finished()
            expectStack(["homePage"])
        }
    }

    // How the factory reset flow's end leads on: a paired device left goes
    // home, none left is a fresh start on the splash page.
    function test_factoryResetFlowEnds_data() {
        return [
            { tag: "user logged out", paired: false, act: f => f.userLoggedOut(), expected: ["splashScreen"], tos: false },
            { tag: "closed, paired", paired: true, act: f => f.closeFlow(), expected: ["homePage"], tos: true },
            { tag: "closed, unpaired", paired: false, act: f => f.closeFlow(), expected: ["splashScreen"], tos: false },
            { tag: "support, paired", paired: true, act: f => f.supportClicked(), expected: ["homePage"], tos: true },
        ]
    }

    function test_factoryResetFlowEnds(data) {
        homeWindow()
        window.enterFactoryResetFlow()
        expectStack(["factoryResetFlow"])
        fakes.app.isPaired = data.paired
        data.act(topPage())
        expectStack(data.expected)
        compare(fakes.app.tosAccepted, data.tos)
        verify(fakes.app.eulaAccepted, "the licence acceptance stays")
    }

    function test_recoveryAsksForSecureElementStage() {
        homeWindow()
        window.openXJ3RecoveryPage()
        expectStack(["homePage", "xJ3RecoveryMode"])
        topPage().requestSecureElementStage()
        expectStack(["homePage", "secureElementUpdateFlow"])
        verify(topPage().supportRecoverySelectionMode, "support variant")
        verify(!topPage().autoStartWhenReady)
        verify(fakes.bundleUpdateController.secureElementRecoveryMode)
        topPage().closeFlow()
        expectStack(["homePage"])
        verify(!window.secureElementSupportRecoveryMode)
        verify(!fakes.bundleUpdateController.secureElementRecoveryMode)
    }

    function test_bluetoothGateAbort_data() {
        return [
            { tag: "factory reset, unpaired", enter: w => w.enterFactoryResetFlow(), expected: ["splashScreen"] },
            { tag: "secure element, unpaired", enter: w => w.doEnterSecureElementUpdateFlow(false, true),
              expected: ["supportTab"] },
            { tag: "update", enter: w => w.doEnterOtaFlow(), expected: ["homePage"] },
            { tag: "installed versions", enter: w => w.enterBundleUpdateFlow(), expected: ["homePage"] },
        ]
    }

    function test_bluetoothGateAbort(data) {
        homeWindow({ bluetoothOff: true })
        data.enter(window)
        expectStack(["bluetoothAccessScreen"])
        fakes.app.isPaired = data.tag === "update" || data.tag === "installed versions"
        topPage().bluetoothAbort()
        expectStack(data.expected)
    }

    function test_developerList() {
        createWindow({}, { enableDiagPage: true })
        expectStack(["pageSelectorDebug"])
        compare(window.demoViews.length, 53)
        compare(window.demoViews[0][0], "controlTestingView")
        compare(window.demoViews[8][0], "factoryResetSpinner")
        compare(window.demoViews[51][0], "secureElementUpdateFlow")
        compare(window.demoViews[52][0], "bundleUpdateFlow")
        verify(fakes.app.hideSystemSplashCalls > 0)
        // The first page is declared in the window; the others are named by
        // their files, which load without error.
        for (const [name, page] of window.demoViews) {
            const component = typeof page === "string" ? Qt.createComponent(page) : page
            verify(component && component.status === Component.Ready,
                   name + (component ? ": " + component.errorString() : ""))
        }
    }
}
