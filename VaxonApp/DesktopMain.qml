import QtQuick
import brain

// The root window: the page router plus the stored window geometry and an
// empty menu bar.
Main {
    id: root
    objectName: "desktopMain"

    VaxonSettings {
        id: windowGeometry
        objectName: "windowGeometry"
        prefix: "desktopWindow"
        property alias x: root.x
        property alias y: root.y
        property alias width: root.width
        property alias height: root.height
    }

    menuBar: DesktopAppMenu {}
}
