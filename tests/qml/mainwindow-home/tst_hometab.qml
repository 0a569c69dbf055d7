import QtQuick
import QtTest

// The home page's device tab on its own, with a stand-in device (the real ring
// model needs a radio) handed over as the registry's active device.
TestCase {
    id: testCase
    name: "HomeDeviceTab"
    when: windowShown
    width: 393
    height: 2400

    property var tab: null
    property var device: null

    Component {
        id: deviceComponent
        QtObject {
            property int xjVersion: 3
            property string serialNumber: "R1230001"
            property string firmwareVersion: "2.4.1"
            property string firmwareRevision: "fw-rev-9"
            property string fidoVersion: "1.3"
            property string fidoRevision: "1.2"
            property string bootloaderVersion: "1.0.7"
            property string hardwareRevision: "C2"
            // Hand and finger as the device model names them in its own context.
            property string hand: ""
            property string finger: ""
            function scanFingerName() {
                const unselected = qsTranslate("vaxon::Ring", "Unselected")
                return (hand || unselected) + " " + (finger || unselected)
            }
            property QtObject battery: QtObject {
                property int level: 64
                property string lastSync: "3:04 PM, Dec 13, 2026"
                property string currentState: "CONNECTED"
            }
        }
    }

    Component {
        id: registryComponent
        QtObject {
            property QtObject activeDevice: null
        }
    }

    Component {
        id: devicesModel
        ListModel {
            ListElement { xjVersion: 3; serialNumber: "R1230001"; batteryLevel: 64; batteryState: "CONNECTED"; isActive: true }
            ListElement { xjVersion: 4; serialNumber: "K4560002"; batteryLevel: 20; batteryState: "DISCONNECTED"; isActive: false }
        }
    }

    Component {
        id: tabComponent
        Loader { source: "qrc:/qt/qml/VaxonApp/HomePageRingTab.qml"; width: 353 }
    }

    function makeTab(deviceProperties, world) {
        const w = world || {}
        device = deviceComponent.createObject(testCase, deviceProperties || {})
        if (w.batteryState !== undefined)
            device.battery.currentState = w.batteryState
        const registry = registryComponent.createObject(testCase, { activeDevice: device })
        fakes.app.deviceManager = registry
        fakes.app.isPaired = w.paired !== undefined ? w.paired : true
        fakes.app.canAddDevice = w.canAddDevice !== undefined ? w.canAddDevice : true
        fakes.app.hasMultipleDevices = !!w.model
        fakes.bundleUpdateController.bgFotaManager.state = w.fotaState || 0
        fakes.bundleUpdateController.bgFotaManager.updateTargetSerial = w.targetSerial || ""
        rootContext.set("EXTERNAL_RELEASE", !!w.externalRelease)
        const loader = createTemporaryObject(tabComponent, testCase.parent)
        tryCompare(loader, "status", Loader.Ready)
        tab = loader.item
        if (w.model)
            tab.pairedDevicesModel = createTemporaryObject(devicesModel, testCase)
        waitForRendering(tab)
        return tab
    }

    function cleanup() {
        tab = null
        pageTranslations.setLanguage("en")
        rootContext.set("EXTERNAL_RELEASE", false)
        fakes.app.deviceManager = null
        fakes.app.hasMultipleDevices = false
        fakes.clipboard.text = ""
    }

    function child(name) {
        const item = findChild(tab, name)
        verify(item, name)
        return item
    }

    function valueOf(rowName) { return findChild(child(rowName), "valueLabel").text }

    function test_deviceType_data() {
        return [
            { tag: "xjVersion 4 wins over a ring serial", xj: 4, serial: "R1230001", stick: true },
            { tag: "xjVersion 3 wins over a stick serial", xj: 3, serial: "K4560002", stick: false },
            { tag: "no version, serial k…", xj: 0, serial: "k4560002", stick: true },
            { tag: "no version, serial R…", xj: 0, serial: "R1230001", stick: false },
            { tag: "no version, UNPAIRED", xj: 0, serial: "UNPAIRED", stick: false },
            { tag: "no version, no serial", xj: 0, serial: "", stick: false },
        ]
    }

    function test_deviceType(data) {
        makeTab({ xjVersion: data.xj, serialNumber: data.serial })
        compare(tab.deviceType === 4, data.stick)
        compare(child("deviceName").text, data.stick ? "Vaxon Orvalet" : "Vaxon Ring")
        verify(String(child("devicePicture").source).endsWith(data.stick ? "QLN-Home-Logo.png" : "XJ3-Home-Logo.png"))
        compare(child("devicePicture").status, Image.Ready)
        compare(valueOf("serialNumberRow"), data.serial)
    }

    function test_updateBanner_data() {
        return [
            { tag: "update available for this device", state: 2, target: "R1230001", shown: true },
            { tag: "update available for another device", state: 2, target: "R1230002", shown: false },
            { tag: "serial differs only in case", state: 2, target: "r1230001", shown: false },
            { tag: "checking", state: 1, target: "R1230001", shown: false },
            { tag: "retry wait", state: 3, target: "R1230001", shown: false },
        ]
    }

    function test_updateBanner(data) {
        makeTab({}, { fotaState: data.state, targetSerial: data.target })
        compare(child("updateBanner").visible, data.shown)
        if (!data.shown)
            return
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"bundleUpdateClicked\" }", testCase)
        spy.target = tab
        mouseClick(child("bannerUpdateButton"))
        mouseClick(child("detailsUpdateButton"))
        compare(spy.count, 2, "both buttons ask for the update")
    }

    function test_batteryStates_data() {
        return [
            { tag: "INVALID", state: "INVALID", text: "Disconnected", icon: "plug_slash.png", pill: false, hint: true },
            { tag: "DISCONNECTED", state: "DISCONNECTED", text: "Disconnected", icon: "plug_slash.png", pill: false, hint: false },
            { tag: "CHARGING", state: "CHARGING", text: "Charging", icon: "charging.png", pill: true, hint: false },
            { tag: "CONNECTED", state: "CONNECTED", text: "Connected", icon: "antenna-signal.png", pill: true, hint: false },
        ]
    }

    function test_batteryStates(data) {
        // From another state, so entering the row's state is what sets the texts.
        makeTab({}, { batteryState: data.state === "CONNECTED" ? "INVALID" : "CONNECTED" })
        device.battery.currentState = data.state
        const row = child("batteryRow")
        const connection = child("connectionPill")
        compare(child("statusText").text, data.text)
        verify(String(child("statusIcon").source).endsWith(data.icon), String(child("statusIcon").source))
        compare(child("statusIcon").status, Image.Ready)
        compare(child("levelPill").visible, data.pill)
        waitForRendering(tab)
        if (data.pill) {
            compare(child("levelLabel").text, "<b>64%</b>")
            compare(child("batteryControl").chargePercent, 64)
            compare(connection.x + connection.width, row.width, "connection pill at the right")
            compare(row.width, child("levelPill").width + connection.width + 32)
        } else {
            fuzzyCompare(connection.x + connection.width / 2, row.width / 2, 0.5, "connection pill centred")
        }
        compare(child("syncLine").text, data.hint
                ? "Connect your device to a charge cable or tap the fingerprint sensor once to view battery levels in the app."
                : "Last sync: 3:04 PM, Dec 13, 2026")
    }

    function test_unknownBatteryStateKeepsTheLastStatus() {
        makeTab({}, { batteryState: "CHARGING" })
        device.battery.currentState = "SOMETHING_NEW"
        compare(child("statusText").text, "Charging")
        verify(String(child("statusIcon").source).endsWith("charging.png"))
        verify(!child("levelPill").visible)
    }

    function test_savedFingerprints_data() {
        return [
            { tag: "both unselected, English", language: "en", hand: "", finger: "", shown: false },
            { tag: "both unselected, French", language: "fr_CA", hand: "", finger: "", shown: false },
            { tag: "hand chosen, English", language: "en", hand: "Left", finger: "", shown: true,
              value: "Left Unselected" },
            { tag: "hand chosen, French", language: "fr_CA", hand: "Gauche", finger: "", shown: true,
              value: "Gauche Non sélectionné" },
            { tag: "both chosen", language: "en", hand: "Right", finger: "Index", shown: true, value: "Right Index" },
        ]
    }

    function test_savedFingerprints(data) {
        verify(pageTranslations.setLanguage(data.language), "catalogue loaded")
        makeTab({ hand: data.hand, finger: data.finger })
        const row = child("savedFingerprintsRow")
        compare(row.visible, data.shown)
        // The row's line goes with it: the first visible item of the pane's
        // column is a row, never a line.
        const column = row.parent
        let first = null
        for (let i = 0; i < column.children.length && !first; ++i)
            if (column.children[i].visible)
                first = column.children[i]
        compare(first.objectName, data.shown ? "savedFingerprintsRow" : "serialNumberRow")
        if (data.shown)
            compare(findChild(row, "valueLabel").text, data.value)
        if (data.language === "fr_CA")
            compare(findChild(row, "keyLabel").text, "Empreintes numériques enregistrées")
    }

    function test_versions_data() {
        return [
            { tag: "firmware version", fw: "2.4.1", fwRev: "fw-rev-9", fwShown: "2.4.1",
              fido: "1.3", fidoRev: "1.2", fidoShown: "1.3" },
            { tag: "empty firmware version: revision", fw: "", fwRev: "fw-rev-9", fwShown: "fw-rev-9",
              fido: "", fidoRev: "1.2", fidoShown: "1.2" },
            { tag: "FIDO version equal to revision", fw: "2.4.1", fwRev: "", fwShown: "2.4.1",
              fido: "1.2", fidoRev: "1.2", fidoShown: "1.2" },
        ]
    }

    function test_versions(data) {
        makeTab({ firmwareVersion: data.fw, firmwareRevision: data.fwRev, fidoVersion: data.fido, fidoRevision: data.fidoRev })
        compare(valueOf("firmwareVersionRow"), data.fwShown)
        compare(valueOf("fidoVersionRow"), data.fidoShown)
        compare(valueOf("bootloaderVersionRow"), "1.0.7")
        compare(valueOf("hardwareRevisionRow"), "C2")
    }

    // Values from the device are text, not markup.
    function test_deviceValuesAreShownAsPlainText() {
        const serial = "<b>R1</b><img src=\"x\">"
        makeTab({ serialNumber: serial, hardwareRevision: "<i>C2</i>" })
        for (const [rowName, value] of [["serialNumberRow", serial], ["hardwareRevisionRow", "<i>C2</i>"]]) {
            const label = findChild(child(rowName), "valueLabel")
            compare(label.text, value)
            const metrics = Qt.createQmlObject("import QtQuick; TextMetrics {}", testCase)
            metrics.font = label.font
            metrics.text = value
            fuzzyCompare(label.contentWidth, metrics.advanceWidth, 1, rowName + " draws every character")
            metrics.destroy()
        }
    }

    function test_logIdOnlyInInternalBuilds_data() {
        return [
            { tag: "internal", externalRelease: false },
            { tag: "external", externalRelease: true },
        ]
    }

    function test_logIdOnlyInInternalBuilds(data) {
        makeTab({}, { externalRelease: data.externalRelease })
        const row = child("logIdRow")
        compare(row.visible, !data.externalRelease)
        compare(findChild(row, "keyLabel").text, "Log ID (INT)")
        compare(findChild(row, "valueLabel").text, "log-0001")
        // Externally the update button follows the hardware row, with no line between.
        const column = row.parent
        const visible = []
        for (let i = 0; i < column.children.length; ++i)
            if (column.children[i].visible && column.children[i].height > 0)
                visible.push(column.children[i].objectName || "line")
        compare(visible.slice(-3), data.externalRelease
                ? ["line", "hardwareRevisionRow", "detailsUpdateButton"]
                : ["line", "logIdRow", "detailsUpdateButton"])
    }

    function test_devices_data() {
        return [
            { tag: "one device", model: false },
            { tag: "two devices", model: true },
        ]
    }

    function test_devices(data) {
        makeTab({}, { model: data.model, canAddDevice: !data.model })
        const chips = child("deviceChips")
        compare(chips.visible, data.model)
        compare(child("addSecondDeviceRow").visible, !data.model)
        if (!data.model) {
            compare(chips.height, 0, "the hidden chip row takes no height")
            return
        }
        compare(chips.height, 56)
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"switchDeviceClicked\" }", testCase)
        spy.target = tab
        const active = child("deviceChip0")
        const other = child("deviceChip1")
        compare(active.border.width, 2)
        compare(other.border.width, 1)
        compare(findChild(active, "chipLabel").text, "Ring")
        compare(findChild(other, "chipLabel").text, "Orvalet")
        compare(String(findChild(active, "chipDot").color), "#4ade80")
        compare(String(findChild(other, "chipDot").color), "#9ca3af")
        mouseClick(active)
        compare(spy.count, 0, "the active chip emits nothing")
        mouseClick(other)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 1)
    }

    function test_addSecondDeviceRow_data() {
        return [
            { tag: "paired, room for one more", paired: true, canAdd: true, shown: true },
            { tag: "registry full", paired: true, canAdd: false, shown: false },
            { tag: "not paired", paired: false, canAdd: true, shown: false },
        ]
    }

    function test_addSecondDeviceRow(data) {
        makeTab({}, { paired: data.paired, canAddDevice: data.canAdd })
        compare(child("addSecondDeviceRow").visible, data.shown)
    }

    function test_settingsRowsEmitTheirSignals_data() {
        return [
            { tag: "notifications", row: "notificationsRow", signal: "notificatioSettingsClicked" },
            { tag: "language", row: "languageRow", signal: "languageSettingsClicked" },
            { tag: "factory reset", row: "factoryResetRow", signal: "factoryResetClicked" },
            { tag: "add second device", row: "addSecondDeviceRow", signal: "addSecondDeviceClicked" },
            { tag: "learn more", row: "learnMore", signal: "checkBatteryLevelTutorialClicked" },
        ]
    }

    function test_settingsRowsEmitTheirSignals(data) {
        makeTab()
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy {}", testCase)
        spy.target = tab
        spy.signalName = data.signal
        mouseClick(child(data.row))
        compare(spy.count, 1)
    }

    function test_learnMoreArrowTakesNoClicks() {
        makeTab()
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"checkBatteryLevelTutorialClicked\" }", testCase)
        spy.target = tab
        mouseClick(child("learnMoreArrow"))
        compare(spy.count, 0)
    }

    function test_passkeyRowHiddenOnThisSystem() {
        makeTab()
        compare(child("passkeyRow").visible, settings.isWindows || settings.isAndroid || settings.isIOS || settings.isMacOS)
    }

    function test_unpairRowConfirmsTheActiveDevice() {
        makeTab()
        const ringSpy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"unpairRingClicked\" }", testCase)
        const deviceSpy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"unpairDeviceClicked\" }", testCase)
        ringSpy.target = tab
        deviceSpy.target = tab
        mouseClick(child("unpairRow"))
        const popup = child("tabUnpairPopup")
        tryCompare(popup, "opened", true)
        const confirm = findChild(popup.contentItem, "unpairConfirmButton")
        verify(confirm.enabled)
        mouseClick(confirm)
        compare(ringSpy.count, 1)
        compare(deviceSpy.count, 0)
        tryCompare(popup, "visible", false)
    }

    function test_copyPopupCopiesTheSerialNumber() {
        makeTab()
        const row = child("serialNumberRow")
        mouseClick(row, row.width - 10, row.height / 2)
        const popup = findChild(row, "copyPopup")
        verify(popup, "copy popup made over the row")
        tryCompare(popup, "opened", true)
        compare(popup.copySource, "R1230001")
        compare(popup.x, Math.min(row.width - popup.width, row.width - 10), "at the click")
        mouseClick(findChild(popup.contentItem, "copyButton"))
        compare(fakes.clipboard.text, "R1230001")
    }

    function test_frenchTexts() {
        verify(pageTranslations.setLanguage("fr_CA"))
        makeTab({}, { batteryState: "CONNECTED", fotaState: 2, targetSerial: "R1230001" })
        compare(child("statusText").text, "Connecté")
        compare(child("syncLine").text, "Dernière synchronisation\u00a0: 3:04 PM, Dec 13, 2026")
        compare(child("learnMore").text, "<b>En savoir plus</b>")
        compare(findChild(child("serialNumberRow"), "keyLabel").text, "Numéro de série")
        compare(findChild(child("unpairRow"), "settingsLabel").text, "Dissocier l'appareil")
        compare(findChild(child("addSecondDeviceRow"), "settingsLabel").text, "Add second device")
        compare(child("bannerUpdateButton").text, "Vérifier les mises à jour")
    }
}
