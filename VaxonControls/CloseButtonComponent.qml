import QtQuick

// Header preset of the image button; its hit area reaches 10 px beyond the icon.
ToolBarBackButton {
    source: Qt.resolvedUrl("resources/buttons/HeaderClose.png")
    iconWidth: 24
    iconHeight: 24
    mouseXMargin: -10
    mouseYMargin: -10
}
