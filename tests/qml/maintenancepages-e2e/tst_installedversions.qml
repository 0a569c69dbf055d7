import QtQuick
import QtTest
import VaxonApp

// The installed-versions page on the real controller: a read reaches the
// virtual ring and shows its live versions.
TestCase {
    id: testCase
    name: "InstalledVersionsEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 800

    Component { id: flowComponent; BundleUpdateFlow { width: testCase.width; height: testCase.height } }

    function test_liveVersions() {
        verify(maintenanceWorld.started())
        const flow = createTemporaryObject(flowComponent, testCase)
        tryVerify(function () { return flow.stackView.currentItem !== null })
        const page = flow.stackView.currentItem
        const button = findChild(page, "button1")
        compare(button.text, "Get Device Info")
        button.clicked()
        tryCompare(bundleUpdateController.bundleDeviceInfo, "loading", false, 40000)
        tryCompare(findChild(page, "versionList"), "visible", true)
        compare(findChild(page, "sourceRow").text, "Source: Live device")
        compare(findChild(page, "statusRow").text, "Installed versions read successfully")
        compare(findChild(page, "firmwareRow").text, "Firmware: 6.4.0")
        compare(findChild(page, "bootloaderRow").text, "Bootloader: 2.1.9")
        compare(findChild(page, "fidoRow").text, "FIDO: 2.8")
        compare(button.text, "Refresh Device Info")
    }
}
