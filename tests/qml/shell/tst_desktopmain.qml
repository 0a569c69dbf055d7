import QtQuick
import QtTest

// The root window component of the app module, created the way the engine does.
TestCase {
    name: "DesktopMain"

    function test_windowShape() {
        const component = Qt.createComponent("qrc:/qt/qml/VaxonApp/DesktopMain.qml")
        compare(component.status, Component.Ready, component.errorString())
        const window = component.createObject(null, { visible: false })
        verify(window)
        compare(window.title, "Vaxon")
        verify(window.minimumWidth <= window.width)
        verify(window.minimumHeight <= window.height)
        window.destroy()
    }
}
