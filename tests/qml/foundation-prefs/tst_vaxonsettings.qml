import QtQuick
import QtTest
import brain 1.0

TestCase {
    id: testCase
    name: "VaxonSettings"
    when: windowShown

    Component {
        id: pageSettings
        VaxonSettings {
            property int count: 3
            property string label: "first"
            property var list: [1, 2]
        }
    }

    Component {
        id: watchedSettings
        Item {
            id: holder
            property int writes: 0
            property alias settings: settings
            VaxonSettings {
                id: settings
                prefix: "watched"
                property int count: 5
                onCountChanged: holder.writes++
            }
        }
    }

    function makeSettings(prefix, ringSpecific) {
        const settings = createTemporaryObject(pageSettings, testCase,
                                               { prefix: prefix, ringSpecific: ringSpecific === true })
        verify(settings)
        return settings
    }

    function test_defaultsAreStoredAfterTheDebounce() {
        verify(!prefsProbe.has("qmlprefs.defaults.count"))
        const settings = makeSettings("defaults")
        const timer = prefsProbe.changeTimer(settings)
        verify(timer)
        verify(timer.active)
        verify(timer.singleShot)
        compare(timer.interval, 500)
        // Nothing is written before the timer expires.
        verify(!prefsProbe.has("qmlprefs.defaults.count"))

        prefsProbe.fire(timer)
        compare(prefsProbe.stored("qmlprefs.defaults.count"), 3)
        compare(prefsProbe.stored("qmlprefs.defaults.label"), "first")
        compare(prefsProbe.stored("qmlprefs.defaults.list"), [1, 2])
        // The element's own properties are never stored.
        verify(!prefsProbe.has("qmlprefs.defaults.prefix"))
        verify(!prefsProbe.has("qmlprefs.defaults.objectName"))
    }

    function test_writtenValueReadsBackInANewEngine() {
        const settings = makeSettings("roundTrip")
        const timer = prefsProbe.changeTimer(settings)
        prefsProbe.fire(timer)

        settings.count = 42
        verify(timer.active)
        settings.count = 43
        settings.label = "second"
        verify(timer.active)
        // Still the stored defaults until the debounce ends, then the latest values.
        compare(prefsProbe.stored("qmlprefs.roundTrip.count"), 3)
        prefsProbe.fire(timer)
        compare(prefsProbe.stored("qmlprefs.roundTrip.count"), 43)
        compare(prefsProbe.stored("qmlprefs.roundTrip.label"), "second")

        const qml = "import brain 1.0\nVaxonSettings { prefix: \"roundTrip\"; property int count: 3; property string label: \"first\" }"
        compare(prefsProbe.readInNewEngine(qml, "count"), 43)
        compare(prefsProbe.readInNewEngine(qml, "label"), "second")
    }

    function test_storedValuesAreConvertedOrIgnored_data() {
        return [
            { tag: "text holding a number", stored: "17", expected: 17, writes: 1 },
            { tag: "text that is no number", stored: "abc", expected: 5, writes: 0 },
            { tag: "equal value", stored: 5, expected: 5, writes: 0 },
            { tag: "other number", stored: 8, expected: 8, writes: 1 },
        ]
    }

    function test_storedValuesAreConvertedOrIgnored(data) {
        prefsProbe.store("qmlprefs.watched.count", data.stored)
        const holder = createTemporaryObject(watchedSettings, testCase)
        verify(holder)
        compare(holder.settings.count, data.expected)
        compare(holder.writes, data.writes)
    }

    function test_closingThePageWritesPendingChanges() {
        const settings = pageSettings.createObject(testCase, { prefix: "closing" })
        prefsProbe.fire(prefsProbe.changeTimer(settings))
        settings.count = 77
        settings.destroy()
        wait(0)
        compare(prefsProbe.stored("qmlprefs.closing.count"), 77)
    }

    function test_ringScopeClearingDropsKeysAndPendingChanges() {
        prefsProbe.store("ring_qmlprefs.ringPrefs.earlierRun", "kept")
        const settings = makeSettings("ringPrefs", true)
        const timer = prefsProbe.changeTimer(settings)
        prefsProbe.fire(timer)
        compare(prefsProbe.stored("ring_qmlprefs.ringPrefs.count"), 3)
        verify(!prefsProbe.has("qmlprefs.ringPrefs.count"))

        settings.count = 9
        verify(timer.active)
        prefsProbe.clearScope("ring")
        verify(!timer.active)
        verify(!prefsProbe.has("ring_qmlprefs.ringPrefs.count"))
        // The property keeps its value; nothing is written back later.
        compare(settings.count, 9)
        settings.sync()
        verify(!prefsProbe.has("ring_qmlprefs.ringPrefs.count"))
        // A key of an earlier run that this run never formed is not in the scope.
        compare(prefsProbe.stored("ring_qmlprefs.ringPrefs.earlierRun"), "kept")
    }

    // A change made before the key form switches belongs to the old form: it is
    // written there at once, and the element then shows what the new form holds.
    function test_switchingTheKeyFormWritesPendingChangesUnderTheOldOne_data() {
        return [
            { tag: "prefix", prefix: "beforeMove", property: "prefix", value: "afterMove",
              oldKey: "qmlprefs.beforeMove.count", newKey: "qmlprefs.afterMove.count" },
            { tag: "ring specific", prefix: "beforeRing", property: "ringSpecific", value: true,
              oldKey: "qmlprefs.beforeRing.count", newKey: "ring_qmlprefs.beforeRing.count" },
        ]
    }

    function test_switchingTheKeyFormWritesPendingChangesUnderTheOldOne(data) {
        const settings = makeSettings(data.prefix)
        const timer = prefsProbe.changeTimer(settings)
        prefsProbe.fire(timer)
        prefsProbe.store(data.newKey, 21)

        settings.count = 12
        verify(timer.active)
        settings[data.property] = data.value
        compare(prefsProbe.stored(data.oldKey), 12)
        compare(prefsProbe.stored(data.newKey), 21)
        compare(settings.count, 21)

        // What the new form lacked is stored there after the debounce; the old
        // form keeps the change.
        prefsProbe.fire(timer)
        compare(prefsProbe.stored(data.newKey), 21)
        compare(prefsProbe.stored(data.oldKey), 12)
        compare(prefsProbe.stored(data.newKey.replace(".count", ".label")), "first")
    }

    function test_valueAndSetValueUseAnyName() {
        const settings = makeSettings("free")
        settings.setValue("notDeclared", "now")
        compare(prefsProbe.stored("qmlprefs.free.notDeclared"), "now")
        compare(settings.value("notDeclared", "default"), "now")
        compare(settings.value("missing", 7), 7)
        settings.setValue("count", 11)
        compare(settings.value("count", 0), 11)
    }
}
