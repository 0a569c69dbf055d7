import QtQuick
import QtTest
import brain
import VaxonApp

// The secure-element update from the support's recovery entry on the real
// controller, with the bundle's secure-element stage prepared by a check (the
// "Stable" channel's own release is the ring's 2.8): the device list shows the
// virtual ring on its charger, a double click on its row starts one upload,
// and the run ends on the new version.
TestCase {
    id: testCase
    name: "SecureElementListEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 800

    Component {
        id: flowComponent
        SecureElementUpdateFlow { width: testCase.width; height: testCase.height; supportRecoverySelectionMode: true }
    }

    function test_doubleClickStartsOneUpload() {
        verify(maintenanceWorld.started())
        maintenanceWorld.putRingOnCharger(true)
        bundleUpdateController.enterFirmwareUpdateCheck()
        tryCompare(bundleUpdateController, "flowState", BundleUpdateController.TimeToUpdate, 60000)
        compare(bundleUpdateController.secureElementTargetVersion, "2.9")
        bundleUpdateController.secureElementRecoveryMode = true
        const flow = createTemporaryObject(flowComponent, testCase)
        tryVerify(function () { return flow.stackView.currentItem !== null })
        const page = flow.stackView.currentItem
        tryCompare(page, "state", "SearchingForRing", 60000)
        tryVerify(function () { return page.pairingInstructionsDialog.opened })
        findChild(page.pairingInstructionsDialog.contentItem, "dialogButton0").clicked()
        const list = page.contentLoader.item.list
        tryVerify(function () {
            for (let i = 0; i < list.count; ++i) {
                const row = list.itemAtIndex(i)
                if (row && row.ringName === "XJ3-0001" && row.ringConnectable)
                    return true
            }
            return false
        }, 30000, "the ring is listed and can be chosen")
        let row = null
        for (let i = 0; i < list.count; ++i) {
            if (list.itemAtIndex(i).ringName === "XJ3-0001")
                row = list.itemAtIndex(i)
        }
        const before = maintenanceWorld.secureElementUploads()
        row.clicked()
        row.clicked()
        tryCompare(page, "state", "UpdateSuccess", 120000)
        compare(maintenanceWorld.secureElementUploads(), before + 1, "one upload for two clicks")
        compare(maintenanceWorld.ringSecureElement(), "2.9")
        bundleUpdateController.secureElementRecoveryMode = false
    }
}
