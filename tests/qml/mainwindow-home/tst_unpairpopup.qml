import QtQuick
import QtQuick.Controls
import QtTest

// The unpair sheet in its two modes.
TestCase {
    id: testCase
    name: "UnpairPopup"
    when: windowShown
    width: 393
    height: 852

    Component {
        id: twoDevices
        ListModel {
            ListElement { xjVersion: 3; serialNumber: "R1230001"; batteryLevel: 64; batteryState: "CONNECTED"; isActive: true }
            ListElement { xjVersion: 4; serialNumber: "K4560002"; batteryLevel: 20; batteryState: "DISCONNECTED"; isActive: false }
        }
    }

    Component {
        id: manyDevices
        ListModel {
            Component.onCompleted: {
                for (let i = 0; i < 8; ++i)
                    append({ xjVersion: i === 5 ? 7 : 3, serialNumber: "R00" + i, batteryLevel: 50,
                             batteryState: "CONNECTED", isActive: i === 0 })
            }
        }
    }

    Component {
        id: popupComponent
        Loader { source: "qrc:/qt/qml/VaxonApp/UnpairRingPopup.qml" }
    }

    function openPopup(properties) {
        const loader = createTemporaryObject(popupComponent, testCase.parent)
        tryCompare(loader, "status", Loader.Ready)
        const popup = loader.item
        for (const key in properties)
            popup[key] = properties[key]
        popup.open()
        tryCompare(popup, "opened", true)
        return popup
    }

    function part(popup, name) {
        const item = findChild(popup.contentItem, name)
        verify(item, name)
        return item
    }

    function spies(popup) {
        const ring = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"unpairClicked\" }", testCase)
        const device = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"unpairDeviceClicked\" }", testCase)
        ring.target = popup
        device.target = popup
        return { ring: ring, device: device }
    }

    function test_singleMode() {
        const popup = openPopup({ hasMultipleDevices: false, pairedDevicesModel: null })
        const spy = spies(popup)
        verify(!part(popup, "selectionBlock").visible)
        verify(part(popup, "unpairQuestion").visible)
        const confirm = part(popup, "unpairConfirmButton")
        verify(confirm.enabled)
        compare(confirm.opacity, 1.0)
        // The close starts first, then the decision is reported.
        let visibleAtSignal = null
        popup.unpairClicked.connect(() => visibleAtSignal = popup.opened)
        mouseClick(confirm)
        compare(spy.ring.count, 1)
        compare(spy.device.count, 0)
        compare(visibleAtSignal, false, "closing had started")
        tryCompare(popup, "visible", false)
    }

    function test_selectionMode_data() {
        return [
            { tag: "one click", clicks: [1], index: 1, serial: "K4560002" },
            { tag: "last click wins", clicks: [1, 0], index: 0, serial: "R1230001" },
        ]
    }

    function test_selectionMode(data) {
        const popup = openPopup({ hasMultipleDevices: true, pairedDevicesModel: createTemporaryObject(twoDevices, testCase) })
        const spy = spies(popup)
        verify(part(popup, "selectionBlock").visible)
        verify(!part(popup, "unpairQuestion").visible)
        const confirm = part(popup, "unpairConfirmButton")
        verify(!confirm.enabled)
        compare(confirm.opacity, 0.5)
        mouseClick(confirm)
        compare(spy.device.count, 0, "nothing chosen: no report")

        const stick = part(popup, "deviceRow1")
        compare(stick.deviceName, "Vaxon Orvalet")
        verify(String(stick.deviceIconSource).endsWith("resources/app/QLN.svg"))
        compare(stick.serialNumber, "K4560002")
        compare(stick.batteryState, "DISCONNECTED")
        compare(stick.isActive, false)
        const ring = part(popup, "deviceRow0")
        compare(ring.deviceName, "Vaxon Ring")
        compare(ring.batteryLevel, 64)
        compare(ring.batteryState, "CONNECTED")
        compare(ring.isActive, true)
        for (const index of data.clicks)
            mouseClick(part(popup, "deviceRow" + index))
        compare(part(popup, "deviceRow" + data.index).isSelected, true)
        compare(part(popup, "deviceRow" + (1 - data.index)).isSelected, false)
        verify(confirm.enabled)
        compare(confirm.opacity, 1.0)
        mouseClick(confirm)
        compare(spy.device.count, 1)
        compare(spy.device.signalArguments[0][0], data.index)
        compare(spy.device.signalArguments[0][1], data.serial)
        compare(spy.ring.count, 0)
        tryCompare(popup, "visible", false)
    }

    function test_reopeningClearsTheChoice() {
        const popup = openPopup({ hasMultipleDevices: true, pairedDevicesModel: createTemporaryObject(twoDevices, testCase) })
        mouseClick(part(popup, "deviceRow1"))
        compare(popup.selectedDeviceIndex, 1)
        mouseClick(part(popup, "unpairCancelButton"))
        tryCompare(popup, "visible", false)
        popup.open()
        tryCompare(popup, "opened", true)
        compare(popup.selectedDeviceIndex, -1)
        compare(popup.selectedSerialNumber, "")
        verify(!part(popup, "unpairConfirmButton").enabled)
        verify(!part(popup, "deviceRow1").isSelected)
    }

    function test_selectionModeWithoutModelOffersOnlyCancel() {
        const popup = openPopup({ hasMultipleDevices: true, pairedDevicesModel: null })
        const spy = spies(popup)
        verify(!part(popup, "selectionBlock").visible)
        verify(!part(popup, "unpairQuestion").visible)
        const confirm = part(popup, "unpairConfirmButton")
        verify(!confirm.enabled)
        mouseClick(confirm)
        verify(popup.opened, "a disabled confirm does not close")
        mouseClick(part(popup, "unpairCancelButton"))
        tryCompare(popup, "visible", false)
        compare(spy.ring.count + spy.device.count, 0)
    }

    function test_longListScrollsInsideTheSheet() {
        const popup = openPopup({ hasMultipleDevices: true, pairedDevicesModel: createTemporaryObject(manyDevices, testCase) })
        const list = part(popup, "deviceList")
        compare(list.height, 200)
        verify(list.contentHeight > 200)
        verify(list.clip)
        // A type that is neither ring nor stick shows as a ring.
        list.positionViewAtIndex(5, ListView.Contain)
        const odd = part(popup, "deviceRow5")
        compare(odd.deviceName, "Vaxon Ring")
        verify(String(odd.deviceIconSource).endsWith("resources/app/XJ3.svg"))
    }

    function test_frenchTexts() {
        verify(pageTranslations.setLanguage("fr_CA"))
        const popup = openPopup({ hasMultipleDevices: false, pairedDevicesModel: null })
        compare(part(popup, "unpairTitle").text, "Désappariez votre appareil")
        compare(part(popup, "unpairQuestion").text, "Êtes-vous certain de vouloir désapparier votre appareil ?")
        verify(part(popup, "unpairExplanation").text.indexOf("Déconnecter votre appareil de votre téléphone.") >= 0)
        compare(part(popup, "unpairConfirmButton").text, "Désapparier mon appareil")
        compare(part(popup, "unpairCancelButton").text, "Annuler")
        pageTranslations.setLanguage("en")
    }
}
