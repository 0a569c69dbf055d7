import QtQuick

// Header preset of the image button: the support link (question mark and the
// word Support), drawn at 92 x 24; it takes clicks only on its own area.
ToolBarBackButton {
    source: Qt.resolvedUrl("resources/buttons/SupportLink.png")
    iconWidth: 92
    iconHeight: 24
    mouseXMargin: 0
    mouseYMargin: 0
}
