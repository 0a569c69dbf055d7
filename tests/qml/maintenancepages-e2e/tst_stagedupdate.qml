import QtQuick
import QtTest
import brain
import VaxonApp

// The staged update end to end: the real controller, the virtual ring and the
// local release service. The page runs through the three stages with their
// titles and a total that climbs from stage to stage, and ends on success
// with the ring on the new versions.
TestCase {
    id: testCase
    name: "StagedUpdateEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 800

    Component { id: flowComponent; OtaFlow { width: testCase.width; height: testCase.height } }
    SignalSpy { id: closeSpy; signalName: "closeFlow" }

    function test_threeStagesToSuccess() {
        verify(maintenanceWorld.started())
        const flow = createTemporaryObject(flowComponent, testCase)
        closeSpy.target = flow
        tryVerify(function () { return flow.stackView.currentItem !== null })
        const page = flow.stackView.currentItem
        const seen = []
        page.stateChanged.connect(function () { seen.push(page.state) })
        tryCompare(page, "state", "TimeToUpdate", 60000)
        verify(seen.indexOf("DownloadingImage") >= 0, "the download has its own state: " + seen)
        compare(findChild(page.contentLoader.item, "heading").text, "Planned update: 2.2.0 (Bootloader) + 6.5.0 (Firmware)\nSecure Element: 2.9")
        compare(findChild(page.contentLoader.item, "stageSummary").text,
                "Selected stages run in order: bootloader, firmware, then Secure Element.")
        const start = findChild(page, "button1")
        compare(start.text, "Update and reset the device")

        // Progress per stage title, as the page showed it.
        const byTitle = {}
        function note() {
            const title = page.pageTitle
            if (!byTitle[title])
                byTitle[title] = []
            byTitle[title].push(page.updateProgress)
        }
        page.updateProgressChanged.connect(note)
        page.pageTitleChanged.connect(note)
        start.clicked()
        tryCompare(page, "state", "UpdateSuccess", 280000)
        const bootloader = byTitle["Updating Bootloader"], firmware = byTitle["Updating Firmware"],
              secureElement = byTitle["Updating Secure Element"]
        verify(bootloader && firmware && secureElement, JSON.stringify(byTitle))
        verify(Math.max.apply(null, bootloader) <= 34 && Math.max.apply(null, bootloader) >= 30, "bootloader " + bootloader)
        verify(Math.min.apply(null, firmware) >= 33 && Math.max.apply(null, firmware) >= 60, "firmware " + firmware)
        verify(Math.min.apply(null, secureElement) >= 66, "secure element " + secureElement)
        compare(page.updateProgress, 100)
        compare(page.updateVersion, "2.2.0 (Bootloader) + 6.5.0 (Firmware) + Secure Element 2.9")
        compare(maintenanceWorld.bootloaderCompletions(), 1)
        compare(maintenanceWorld.ringFirmware(), "6.5.0")
        compare(maintenanceWorld.ringBootloader(), "2.2.0")
        compare(maintenanceWorld.ringSecureElement(), "2.9")
        findChild(page, "button1").clicked()
        compare(closeSpy.count, 1)
        flow.destroy()
        tryCompare(bundleUpdateController, "flowState", BundleUpdateController.Nothing)
        compare(maintenanceWorld.keepAwakeLocks(), 0)
    }
}
