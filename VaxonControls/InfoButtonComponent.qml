import QtQuick

// Header preset of the image button: the 21 x 21 info sign centred in a
// 24 x 24 button; its hit area reaches 10 px beyond the button.
ToolBarBackButton {
    source: Qt.resolvedUrl("resources/buttons/info.png")
    iconWidth: 21
    iconHeight: 21
    mouseXMargin: -10
    mouseYMargin: -10
    implicitWidth: 24
    implicitHeight: 24
}
