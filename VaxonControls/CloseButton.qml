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

    implicitWidth: iconLabel.width + 14
    implicitHeight: iconLabel.height + 14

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
