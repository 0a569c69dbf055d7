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

    function test_singletonCannotBeInstantiated(data) {
        let failed = false
        try {
            Qt.createQmlObject("import VaxonControls; " + data.name + " {}", testCase)
        } catch (error) {
            failed = true
        }
        verify(failed, data.name + " is a singleton")
    }

    function test_types_data() {
        return ["ToolBarBackButton", "BackButtonComponent", "CloseButtonComponent", "SearchButtonComponent",
                "InfoButtonComponent", "SupportButtonComponent", "CloseButton", "ToolBarButtons",
                "ToolBarWithTitle", "CommonToolbar", "ViewTileText", "ViewDescriptionText",
                "CentralScalableImage", "VaxonDebugRect", "PrimaryBlackButton", "PrimaryColorButton",
                "TabBarButton", "SettingsButton"].map(name => ({ tag: name, name: name }))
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
