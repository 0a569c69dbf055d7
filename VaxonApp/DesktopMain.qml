import QtQuick
import QtQuick.Controls

// The root window. It stays an empty window until the page router lands.
ApplicationWindow {
    id: window
    objectName: "desktopMain"
    title: "Vaxon"
    width: 420
    height: 800
    minimumWidth: 360
    minimumHeight: 600
    visible: true
}
