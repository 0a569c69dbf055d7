import QtQuick
import QtTest
import VaxonApp

// The busy page on its own: the picture by device type, the owner's texts,
// and each way to cancel.
ResetPagesCase {
    name: "BusyPage"

    Component { id: spinnerComponent; FactoryResetSpinner {} }

    function init() { resetFakes() }

    function test_deviceType_data() {
        return [
            { tag: "active stick, ring serial", xj: 4, serial: "R123", type: 4 },
            { tag: "active ring, stick serial", xj: 3, serial: "K123", type: 3 },
            { tag: "xjVersion 0, lower-case k", xj: 0, serial: "k123", type: 4 },
            { tag: "xjVersion 0, lower-case r", xj: 0, serial: "r123", type: 3 },
            { tag: "xjVersion 0, other letter", xj: 0, serial: "X123", type: 3 },
            { tag: "no active device, no serial", xj: -1, serial: "", type: 3 },
            { tag: "no active device, K serial", xj: -1, serial: "K9", type: 4 },
        ]
    }

    function test_deviceType(data) {
        if (data.xj < 0)
            fakes.app.deviceManager.activeDevice = null
        else
            fakes.app.deviceManager.activeDevice.xjVersion = data.xj
        fakes.ring.serialNumber = data.serial
        const page = make(spinnerComponent)
        compare(page.deviceType, data.type)
        const picture = child(page, "chargerPicture")
        const expected = data.type === 4 ? "orvalet-charging.svg" : "connect-charger.png"
        verify(String(picture.source).endsWith("resources/app/" + expected), String(picture.source))
        tryCompare(picture, "status", Image.Ready)
        compare(picture.sourceSize.width, data.type === 4 ? 196 : 212)
    }

    function test_typeFollowsTheActiveDevice() {
        fakes.ring.serialNumber = "R1"
        const page = make(spinnerComponent)
        compare(page.deviceType, 3)
        fakes.app.deviceManager.activeDevice.xjVersion = 4
        compare(page.deviceType, 4)
    }

    function test_textsAndHints() {
        const page = make(spinnerComponent, { statusText: "Searching for the device",
                                              hintText: "<b>Please connect device<br/>to a charge cable</b>",
                                              hintText2: "" })
        compare(titleOf(page), "Searching for the device")
        compare(page.header.pageTitleAlignment, Text.AlignHCenter)
        const hint = child(page, "hintText")
        // Connector hints carry simple mark-up; the text style renders it.
        verify(hint.contentHeight > child(page, "hintText2").contentHeight)
        compare(child(page, "hintText2").text, "")
        verify(child(page, "busyIndicator").running)
        verify(!headerButton(page, "left"), "no back button")
        compare(child(page, "cancelButton").text, "Cancel")
    }

    function test_eachCancelEmitsOnce_data() {
        return [
            { tag: "Cancel button", act: (t, p) => t.press(p, "cancelButton") },
            { tag: "close button", act: (t, p) => t.clickClose(p) },
            { tag: "goBack", act: (t, p) => p.goBack() },
        ]
    }

    function test_eachCancelEmitsOnce(data) {
        const page = make(spinnerComponent, { statusText: "Busy" })
        const spy = createTemporaryObject(spyComponent, this, { target: page, signalName: "cancelReset" })
        data.act(this, page)
        compare(spy.count, 1)
        compare(titleOf(page), "Busy", "content kept")
    }

    Component { id: spyComponent; SignalSpy {} }
}
