import QtQuick
import QtTest
import VaxonApp
import brain

// The recovery page end to end: the page's own recovery controller brings a
// ring out of its recovery loader with the local release service's
// bootloader and firmware; the update page shows the two halves.
TestCase {
    id: testCase
    name: "RecoveryEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 800

    Component { id: pageComponent; XJ3RecoveryMode { width: testCase.width; height: testCase.height } }
    Component { id: spyComponent; SignalSpy {} }

    property var page: null
    property var closeSpy: null
    property var samples: []

    function cleanup() {
        if (page) {
            page.destroy()
            page = null
        }
        wait(0)
    }

    function open() {
        verify(recoveryWorld.prepare(), "the ring waits in its recovery loader")
        page = pageComponent.createObject(testCase)
        verify(page)
        recoveryWorld.prepareController(page.recoveryController)
        closeSpy = createTemporaryObject(spyComponent, this, { target: page, signalName: "closePage" })
        compare(page.stackView.currentItem.objectName, "recoveryWelcomePage")
    }

    function letsDoIt() {
        mouseClick(findChild(page.stackView.currentItem, "letsDoItButton"))
        tryVerify(() => !page.stackView.busy)
    }

    function updatePage() {
        const ota = page.stackView.currentItem
        compare(ota.objectName, "otaForRecoveryScreen")
        return ota
    }

    // Each progress the update page shows, with the stage it counts it in.
    function record(ota) {
        samples = []
        ota.updateProgressChanged.connect(() => {
            samples.push({ stage: ota.currentStage, percent: ota.updateProgress, state: ota.localUpdateState })
        })
    }

    function waitForState(ota, state, timeout) {
        tryVerify(() => ota.state === state, timeout || 120000, "page state " + state + ", now " + ota.state)
    }

    function test_ringBroughtBack() {
        open()
        letsDoIt()
        const ota = updatePage()
        record(ota)
        waitForState(ota, "UpdateSuccess")
        compare(ota.updateProgress, 100)
        compare(ota.updateVersion, "2.1.9 (Bootloader) + 6.4.0 (Firmware)")
        const bootloaderHalf = samples.filter(s => s.stage === ota.stageBootloader)
        const firmwareHalf = samples.filter(s => s.stage === ota.stageFirmware && s.state !== XJ3RecoveryController.Success)
        verify(bootloaderHalf.length > 0 && firmwareHalf.length > 0, JSON.stringify(samples))
        verify(bootloaderHalf.every(s => s.percent >= 0 && s.percent <= 50), JSON.stringify(bootloaderHalf))
        verify(firmwareHalf.every(s => s.percent >= 50 && s.percent <= 100), JSON.stringify(firmwareHalf))
        verify(bootloaderHalf.some(s => s.percent > 0 && s.percent < 50), "the bootloader half moves")
        verify(firmwareHalf.some(s => s.percent > 50 && s.percent < 100), "the firmware half moves")
        compare(recoveryWorld.firmwareOnRing(), "6.4.0")
        // The controller's return timer closes the page after success.
        compare(closeSpy.count, 0)
        tryCompare(closeSpy, "count", 1, 15000)
    }

    function test_tryAgainAfterDownloadFailed() {
        open()
        recoveryWorld.failNextMetadata()
        letsDoIt()
        const ota = updatePage()
        waitForState(ota, "GeneralFailure", 60000)
        verify(ota.generalFailureReason !== "")
        ota.startUpdateClicked()
        waitForState(ota, "UpdateSuccess")
        compare(recoveryWorld.firmwareOnRing(), "6.4.0")
    }

    function test_tryAgainAfterFailure() {
        open()
        recoveryWorld.failNextBootloaderStage(true)
        letsDoIt()
        const ota = updatePage()
        waitForState(ota, "UpdateFailed")
        const requests = recoveryWorld.releaseLog().length
        recoveryWorld.failNextBootloaderStage(false)
        // A failure does not close the page.
        wait(300)
        compare(closeSpy.count, 0)
        ota.startUpdateClicked()
        waitForState(ota, "UpdateSuccess")
        compare(recoveryWorld.releaseLog().length, requests, "no new downloads")
    }

    function test_bluetoothOffThenOn() {
        open()
        recoveryWorld.setAdapterOn(false)
        tryVerify(() => bluetoothStateManager.bluetoothState !== BluetoothStateManager.PoweredOn, 5000)
        letsDoIt()
        tryVerify(() => page.stackView.currentItem.objectName === "bluetoothAccessScreen")
        compare(page.recoveryController.updateState, XJ3RecoveryController.Nothing)
        recoveryWorld.setAdapterOn(true)
        tryVerify(() => page.stackView.currentItem.objectName === "otaForRecoveryScreen" && !page.stackView.busy, 10000)
        verify(page.recoveryController.updateState !== XJ3RecoveryController.Nothing, "started once")
        waitForState(page.stackView.currentItem, "UpdateSuccess")
    }
}
