import QtQuick
import QtTest
import brain
import VaxonApp

// Leaving the staged update in the middle of the bootloader write: the page
// asks first, "Leave" closes the flow and leaves the ring in update mode, and
// the next run brings the ring onto the new versions.
TestCase {
    id: testCase
    name: "LeaveMidWriteEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 800

    Component { id: flowComponent; OtaFlow { width: testCase.width; height: testCase.height } }
    SignalSpy { id: closeSpy; signalName: "closeFlow" }

    function openAndStart() {
        const flow = createTemporaryObject(flowComponent, testCase)
        closeSpy.clear()
        closeSpy.target = flow
        tryVerify(function () { return flow.stackView.currentItem !== null })
        const page = flow.stackView.currentItem
        tryCompare(page, "state", "TimeToUpdate", 60000)
        findChild(page, "button1").clicked()
        return flow
    }

    function test_leaveThenRecover() {
        verify(maintenanceWorld.started())
        let flow = openAndStart()
        let page = flow.stackView.currentItem
        tryVerify(function () { return maintenanceWorld.chunksWritten() > 5 }, 120000, "the bootloader write runs")
        compare(page.state, "BootloaderUpdateInProgress")
        verify(page.updateSessionRunning)
        const close = findChild(page, "rightButtonLoader").item
        verify(close, "the close button shows during the write")
        close.clicked()
        tryVerify(function () { return page.leaveDialog.opened })
        compare(closeSpy.count, 0, "nothing left before the answer")
        findChild(page.leaveDialog.contentItem, "dialogButton1").clicked()
        compare(closeSpy.count, 1)
        flow.destroy()
        tryCompare(bundleUpdateController, "flowState", BundleUpdateController.Nothing)
        tryVerify(function () { return maintenanceWorld.ringInUpdateMode() }, 20000, "the ring waits in update mode")
        compare(maintenanceWorld.ringBootloader(), "2.1.9")

        flow = openAndStart()
        page = flow.stackView.currentItem
        tryCompare(page, "state", "UpdateSuccess", 280000)
        verify(!maintenanceWorld.ringInUpdateMode())
        compare(maintenanceWorld.ringFirmware(), "6.5.0")
        compare(maintenanceWorld.ringBootloader(), "2.2.0")
        compare(maintenanceWorld.ringSecureElement(), "2.9")
    }
}
