import QtQuick
import QtTest
import VaxonApp

// The update preferences page: what shows by flavour and bundle choice, the
// enable rules, one refresh on opening and one exit on leaving, and boxes
// that show the controller's own values.
TestCase {
    id: testCase
    name: "OtaPreferences"
    when: windowShown
    visible: true
    width: 393
    height: 1000

    readonly property QtObject c: bundleUpdateController

    Component { id: prefsComponent; OtaPreferences { width: testCase.width; height: testCase.height } }

    function init() {
        c.bundleUpdateSelected = true
        c.bootloaderUpdateSelected = true
        c.firmwareUpdateSelected = true
        c.secureElementUpdateSelected = true
        c.channelRefreshPending = false
        c.mfgImageAvailable = false
        c.skipSafetyChecks = false
        c.mfgUpdate = false
        c.metaLoader.useDevKeys = false
        for (const m of [c.firmwareChannels, c.bundleChannels, c.bootloaderChannels, c.secureElementChannels]) {
            m.refreshingModel = false
            m.refreshCalls = 0
            m.onlyRanked = true
            m.onlyRankedWrites = []
        }
        c.clearCalls()
        rootContext.set("EXTERNAL_RELEASE", false)
    }
    function cleanup() { rootContext.set("EXTERNAL_RELEASE", true) }

    function shown(page) {
        const names = ["bundleBox", "bootloaderBox", "firmwareBox", "secureElementBox", "bundleComboBox", "firmwareComboBox",
                       "bootloaderComboBox", "secureElementComboBox", "safetyChecksBox", "mfgBox", "devKeysBox"]
        return names.filter(n => findChild(page, n).visible)
    }

    function test_visibility_data() {
        return [
            { tag: "internal, bundle", external: false, bundle: true,
              shown: ["bundleBox", "bundleComboBox", "safetyChecksBox", "devKeysBox"] },
            { tag: "internal, stages", external: false, bundle: false,
              shown: ["bundleBox", "bootloaderBox", "firmwareBox", "secureElementBox", "firmwareComboBox", "bootloaderComboBox",
                      "secureElementComboBox", "safetyChecksBox", "devKeysBox"] },
            { tag: "external, bundle", external: true, bundle: true, shown: ["bundleComboBox", "safetyChecksBox", "devKeysBox"] },
            { tag: "external, stages", external: true, bundle: false,
              shown: ["firmwareComboBox", "bootloaderComboBox", "safetyChecksBox", "devKeysBox"] },
        ]
    }
    function test_visibility(data) {
        rootContext.set("EXTERNAL_RELEASE", data.external)
        c.bundleUpdateSelected = data.bundle
        const page = createTemporaryObject(prefsComponent, testCase)
        compare(shown(page), data.shown)
        compare(c.secureElementChannels.refreshCalls, data.external ? 0 : 1)
        compare(findChild(page, "hint").text, data.bundle
                ? "Bundle update is selected. Deselect it to choose individual stages and channels."
                : "Select the update stages and channels, then continue.")
    }

    function test_enableRules() {
        c.bundleUpdateSelected = false
        const page = createTemporaryObject(prefsComponent, testCase)
        const update = findChild(page, "updateButton")
        verify(update.enabled)
        verify(!findChild(page, "firmwareBox").enabled, "firmware waits for the bootloader")
        verify(findChild(page, "firmwareBox").checked, "and keeps its tick")
        c.bootloaderUpdateSelected = false
        verify(findChild(page, "firmwareBox").enabled)
        c.firmwareUpdateSelected = false
        c.secureElementUpdateSelected = false
        verify(!update.enabled, "no stage")
        c.secureElementUpdateSelected = true
        verify(update.enabled)
        c.bootloaderChannels.refreshingModel = true
        compare(findChild(page, "hint").text, "Checking for update. Please place your ring on its charger.")
        verify(!update.enabled)
        verify(!findChild(page, "rankedOnly").enabled)
        verify(!findChild(page, "bundleBox").enabled)
        verify(findChild(page, "devKeysBox").enabled, "dev keys stay usable")
        c.bootloaderChannels.refreshingModel = false
        c.channelRefreshPending = true
        verify(!update.enabled)
        c.channelRefreshPending = false
        verify(update.enabled)
    }

    function test_oneRefreshAndOneExit_data() {
        return [ { tag: "back" }, { tag: "update" }, { tag: "goBack" } ]
    }
    function test_oneRefreshAndOneExit(data) {
        const page = createTemporaryObject(prefsComponent, testCase)
        compare(c.calls, ["refreshPreferences"])
        for (const m of [c.bundleChannels, c.firmwareChannels, c.bootloaderChannels, c.secureElementChannels])
            compare(m.refreshCalls, 1)
        const back = signalSpy.createObject(testCase, { target: page, signalName: "clickedBack" })
        const start = signalSpy.createObject(testCase, { target: page, signalName: "clickedStart" })
        if (data.tag === "back")
            findChild(page, "leftButtonLoader").item.clicked()
        else if (data.tag === "update")
            findChild(page, "updateButton").clicked()
        else
            page.goBack()
        compare(back.count + start.count, 1)
        compare(start.count, data.tag === "update" ? 1 : 0)
        page.destroy()
        tryVerify(function () { return c.calls.length === 2 })
        compare(c.calls, ["refreshPreferences", "exitPreferences"])
        back.destroy(); start.destroy()
    }
    Component { id: signalSpy; SignalSpy {} }

    function test_rankedRadioWritesAllThree() {
        const page = createTemporaryObject(prefsComponent, testCase)
        verify(findChild(page, "rankedOnly").checked)
        const all = findChild(page, "allChannels")
        mousePress(all)
        // The write happens on the press, before the release.
        compare(c.firmwareChannels.onlyRankedWrites, [false])
        mouseRelease(all)
        for (const m of [c.bundleChannels, c.firmwareChannels, c.bootloaderChannels])
            compare(m.onlyRankedWrites, [false])
        compare(c.secureElementChannels.onlyRankedWrites, [], "no ranked filter there")
        verify(findChild(page, "allChannels").checked)
    }

    // Each box shows what it controls: an ignored write springs back, and
    // the dev-keys box starts from the loader's flag.
    function test_boxesShowTheControllersValues() {
        c.metaLoader.useDevKeys = true
        c.bundleUpdateSelected = false
        c.mfgImageAvailable = true
        const page = createTemporaryObject(prefsComponent, testCase)
        const devKeys = findChild(page, "devKeysBox")
        verify(devKeys.checked, "starts as the flag is")
        mouseClick(devKeys)
        verify(!c.metaLoader.useDevKeys)
        verify(!devKeys.checked)
        mouseClick(devKeys)
        verify(c.metaLoader.useDevKeys)
        // The controller keeps these false whatever is written: model that.
        const safety = findChild(page, "safetyChecksBox")
        c.skipSafetyChecksChanged.connect(function () { c.skipSafetyChecks = false })
        mouseClick(safety)
        verify(!safety.checked, "the controller ignored the write")
        const bundle = findChild(page, "bundleBox")
        mouseClick(bundle)
        verify(c.bundleUpdateSelected)
        verify(bundle.checked)
        c.bundleUpdateSelected = false
        verify(!bundle.checked, "follows the controller after a toggle")
        c.metaLoader.useDevKeys = false
    }

    function test_channelCombos() {
        c.bundleUpdateSelected = true
        c.bundleChannels.append({ channelDisplayName: "Stable (6.5.0)" })
        c.bundleChannels.append({ channelDisplayName: "Beta (6.6.0)" })
        c.bundleChannels.selectedChannelIndex = -1
        const page = createTemporaryObject(prefsComponent, testCase)
        const combo = findChild(page, "bundleComboBox")
        compare(combo.currentIndex, -1)
        combo.activated(1)
        compare(c.bundleChannels.selectedChannelIndex, 1)
        c.bundleChannels.selectedChannelIndex = 0
        compare(combo.currentIndex, 0)
        c.bundleChannels.refreshingModel = true
        verify(!combo.enabled)
        c.bundleChannels.refreshingModel = false
        c.bundleChannels.clear()
        c.bundleChannels.selectedChannelIndex = -1
    }
}
