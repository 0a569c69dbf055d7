import QtQuick

// Outlines an area in red and prints its size; a layout debugging aid.
Rectangle {
    id: root

    color: "transparent"
    border.width: 1
    border.color: "red"

    Text {
        color: "white"
        text: "W=" + root.width + " H=" + root.height
    }
}
