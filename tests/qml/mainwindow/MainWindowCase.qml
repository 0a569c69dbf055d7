import QtQuick
import QtQuick.Controls
import QtTest

// Creates the real root window on the fake root objects, with the stored
// first-run settings and the fakes reset for each test.
TestCase {
    id: testCase
    when: windowShown

    property var window: null
    property var quits: 0

    function resetWorld(world) {
        const w = world || {}
        fakes.app.isPaired = !!w.paired
        fakes.app.eulaAccepted = !!w.eulaAccepted
        fakes.app.tosAccepted = !!w.tosAccepted
        fakes.app.deviceManager = w.deviceManager || null
        fakes.app.hasMultipleDevices = false
        fakes.app.canAddDevice = true
        fakes.app.pairedDevicesModel = null
        fakes.bundleUpdateController.bgFotaManager.state = 0
        fakes.bundleUpdateController.bgFotaManager.updateTargetSerial = ""
        fakes.ringPairController.pendingUnifiedUpdateAfterPair = !!w.pendingUpdate
        fakes.ringPairController.calls = []
        fakes.bluetoothStateManager.bluetoothState = w.bluetoothOff ? 2 : 4
        fakes.bundleUpdateController.flowState = 0
        fakes.bundleUpdateController.secureElementFlowState = 0
        fakes.bundleUpdateController.secureElementRecoveryMode = false
        fakes.bundleUpdateController.finishCalls = 0
        settings.languageOnboardingCompleted = !!w.onboarded
        settings.currentLanguage = w.language !== undefined ? w.language : "en"
    }

    function createWindow(world, properties) {
        resetWorld(world)
        quits = 0
        const component = Qt.createComponent("qrc:/qt/qml/VaxonApp/DesktopMain.qml")
        compare(component.status, Component.Ready, component.errorString())
        const props = Object.assign({ quitApplication: function () { testCase.quits += 1 } }, properties || {})
        window = component.createObject(null, props)
        verify(window)
        window.show()
        waitForRendering(window.contentItem)
        return window
    }

    function cleanup() {
        if (window) {
            window.close()
            window.destroy()
            window = null
        }
    }

    function stackNames() {
        const stack = window.stackView
        const names = []
        for (let i = 0; i < stack.depth; ++i)
            names.push(stack.get(i).objectName)
        return names
    }

    function settle() {
        tryVerify(() => !window.stackView.busy, 5000, "stack transition ends")
    }

    function expectStack(expected, message) {
        tryVerify(() => JSON.stringify(stackNames()) === JSON.stringify(expected), 5000,
                  (message || "") + ": expected " + JSON.stringify(expected) + ", got " + JSON.stringify(stackNames()))
        settle()
    }

    function topPage() { return window.stackView.currentItem }

    function fireSplashTimer() {
        const timer = findChild(topPage(), "welcomeTimer")
        verify(timer, "splash timer")
        timer.stop()
        timer.triggered()
    }

    // A check box is ticked on its box: its text carries a link.
    function tickBox(item, name) {
        const box = findChild(item, name)
        verify(box, name)
        mouseClick(box, 12, box.height / 2)
    }

    function clickButton(item, name) {
        // The splash page's start button shows once its welcome has ended.
        const timer = name === "letsGetStartedButton" ? findChild(item, "welcomeTimer") : null
        if (timer && timer.running)
            fireSplashTimer()
        const button = findChild(item, name)
        verify(button, name)
        tryVerify(() => button.visible && button.enabled, 5000, name + " clickable")
        mouseClick(button)
    }
}
