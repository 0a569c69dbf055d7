import QtQuick
import QtTest
import VaxonControls 1.0

// The module's identity: its types resolve with and without a version, and
// the three singletons are called but cannot be instantiated.
TestCase {
    id: testCase
    name: "ControlsModule"

    function test_passwordHide_data() {
        return [
            { tag: "empty", text: "", masked: "" },
            { tag: "three", text: "abc", masked: "***" },
            { tag: "ten", text: "0123456789", masked: "012*******" },
        ]
    }

    function test_passwordHide(data) {
        compare(ControlHelpers.passwordHide(data.text), data.masked)
    }

    function test_singletonCannotBeInstantiated_data() {
        return ["ControlHelpers", "RingCircles", "ActionIcons"].map(name => ({ tag: name, name: name }))
    }

    // Creating a singleton as an object fails, and fails because it is a
    // singleton: a misspelt or missing type must not pass for one.
    function test_singletonCannotBeInstantiated(data) {
        let message = ""
        try {
            Qt.createQmlObject("import VaxonControls; " + data.name + " {}", testCase)
        } catch (error) {
            message = error.qmlErrors ? error.qmlErrors.map(e => e.message).join("; ") : String(error)
        }
        verify(/singleton|not creatable/i.test(message), data.name + ": " + message)
        verify(!/not a type|is not installed|unavailable/i.test(message), data.name + ": " + message)
    }

    // The module's own file lists its types; every one that is not a
    // singleton is created under each of the three import forms pages use.
    readonly property var qmldirLines: moduleResources.text(":/qt/qml/VaxonControls/qmldir")
                                       .split("\n").map(line => line.trim().split(/\s+/))
    readonly property var moduleTypes: qmldirLines.filter(f => f.length === 3 && f[2].endsWith(".qml"))
                                                  .map(f => f[0])
    readonly property var qmlSingletons: qmldirLines.filter(f => f[0] === "singleton" && f.length === 4)
                                                    .map(f => f[1])

    function test_moduleTypeCount() {
        compare(moduleTypes.length + qmlSingletons.length, 60, moduleTypes.join(" "))
        compare(qmlSingletons.sort(), ["ActionIcons", "RingCircles"])
    }

    function test_types_data() {
        return moduleTypes.map(name => ({ tag: name, name: name }))
    }

    function test_types(data) {
        for (const header of ["import VaxonControls 1.0", "import VaxonControls", "import VaxonControls as TC"]) {
            const type = header.endsWith("TC") ? "TC." + data.name : data.name
            const object = Qt.createQmlObject(header + "\n" + type + " {}", testCase)
            verify(object, header + " " + type)
            object.destroy()
        }
    }
}
