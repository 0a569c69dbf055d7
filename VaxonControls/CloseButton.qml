import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import VaxonStyle as TS

// A small cross with 7 px of room on each side; its colour never changes.
Item {
    id: root

    property url source: Qt.resolvedUrl("resources/buttons/header_close.png")
    property string text: ""

    signal clicked()

    // 7 px around the 10 x 10 icon box: 24 x 24. The box, not the drawn
    // picture, sets the size: the 13 x 12 cross scales to 10 x 9 inside it,
    // and the item must still be square with the cross at its centre.
    implicitWidth: 10 + 14
    implicitHeight: 10 + 14

    IconLabel {
        id: iconLabel
        anchors.centerIn: parent
        icon.source: root.source
        icon.width: 10
        icon.height: 10
        icon.color: TS.VaxonStyleDefs.primary100
        color: TS.VaxonStyleDefs.primary100
        spacing: 8
        display: T.AbstractButton.TextBesideIcon
        text: root.text
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: settings.isDesktopApp
        onClicked: root.clicked()
    }
}
