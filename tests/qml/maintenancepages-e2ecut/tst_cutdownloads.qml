import QtQuick
import QtTest
import brain
import VaxonApp

// Downloads the release service cuts short (it announces the whole length and
// closes early), on the real controller, the virtual ring and the local
// release service, through the pages as a person opens them: the secure
// element's script fetched by release id, the staged update's firmware
// fetched by the manifest's hash, and by release id when the manifest names
// no hash. Each is cut after its first byte, halfway and one byte before its
// end, with the connection closed or with the body ended in good form. The page shows the failure with "Try again", nothing reaches the ring
// and nothing short is kept in the firmware cache.
TestCase {
    id: testCase
    name: "CutDownloads"
    when: windowShown
    visible: true
    width: 393
    height: 800

    Component { id: stagedUpdate; OtaFlow { width: testCase.width; height: testCase.height } }
    Component { id: secureElementUpdate; SecureElementUpdateFlow { width: testCase.width; height: testCase.height } }

    function cleanup() {
        maintenanceWorld.stopCutting()
        // Each cut starts from the first byte, not from what an earlier one left.
        maintenanceWorld.forgetPartialDownloads()
    }

    // The secure element's script is release 428 ("Stable", model 4) and the
    // firmware by id release 265 (6.5.0 for the ring's model), in the world's
    // catalogue; data types 25 and 17.
    function test_cutTransfer_data() {
        const cuts = [{ name: "after one byte", bytes: 1 }, { name: "halfway", bytes: -1 },
                      { name: "one byte short", bytes: 1e12 }]
        const kinds = [{ name: "script by id", flow: "secureElement", release: 428, type: 25 },
                       { name: "firmware by hash", flow: "staged", release: 0, type: 17 },
                       { name: "firmware by id", flow: "staged", release: 265, type: 17 }]
        // The connection closed early (the network layer may or may not call
        // it an error), or the body ended early in good form (no error at all).
        const ways = [{ name: "closed", unnoticed: false }, { name: "ended in good form", unnoticed: true }]
        const rows = []
        for (const kind of kinds) {
            for (const way of ways) {
                for (const cut of cuts)
                    rows.push({ tag: kind.name + ", " + way.name + " " + cut.name, kind: kind.name, flow: kind.flow,
                                release: kind.release, type: kind.type, bytes: cut.bytes, unnoticed: way.unnoticed })
            }
        }
        return rows
    }

    function test_cutTransfer(data) {
        verify(maintenanceWorld.started())
        if (data.kind === "firmware by id")
            maintenanceWorld.offerBundleWithoutHash()
        const path = data.kind === "firmware by hash" ? maintenanceWorld.firmwareByHashPath()
                                                      : maintenanceWorld.imageByIdPath()
        maintenanceWorld.cutTransfers(path, data.bytes, data.unnoticed)
        const requestsBefore = maintenanceWorld.requestsTo(path)
        const uploadsBefore = maintenanceWorld.secureElementUploads()

        const flow = createTemporaryObject(data.flow === "staged" ? stagedUpdate : secureElementUpdate, testCase)
        tryVerify(function () { return flow.stackView.currentItem !== null })
        const page = flow.stackView.currentItem
        tryCompare(page, "state", "ConnectionLost", 90000)
        verify(maintenanceWorld.requestsTo(path) > requestsBefore, "the cut answer was served")
        compare(page.pageTitle, "We lost connection")
        const tryAgain = findChild(page, "button1")
        verify(tryAgain && tryAgain.visible)
        compare(tryAgain.text, "Try again")

        compare(maintenanceWorld.chunksWritten(), 0)
        verify(!maintenanceWorld.ringInUpdateMode())
        compare(maintenanceWorld.secureElementUploads(), uploadsBefore)
        if (data.release > 0)
            compare(maintenanceWorld.cachedImages(data.release, data.type), 0)

        bundleUpdateController.finishFirmwareUpdateCheck()
        flow.destroy()
        tryCompare(bundleUpdateController, "flowState", BundleUpdateController.Nothing)
    }
}
