import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import VaxonStyle as TS

// The module's image button: a tinted icon with a hit area that may reach
// beyond the item (negative margins). The icon turns white while the hit area
// is pressed or hovered.
Item {
    id: root

    property url source: Qt.resolvedUrl("resources/buttons/BackButton.png")
    property string text: ""
    property int iconWidth: 24
    property int iconHeight: 24
    property int mouseXMargin: 0
    property int mouseYMargin: 0

    signal clicked()

    implicitWidth: iconLabel.implicitWidth
    implicitHeight: iconLabel.implicitHeight

    IconLabel {
        id: iconLabel
        anchors.centerIn: parent
        icon.source: root.source
        icon.width: root.iconWidth
        icon.height: root.iconHeight
        icon.color: hitArea.containsPress || hitArea.containsMouse ? "white" : TS.VaxonStyleDefs.primary100
        text: root.text
        color: TS.VaxonStyleDefs.primary100
        spacing: 8
        display: T.AbstractButton.TextBesideIcon
    }

    MouseArea {
        id: hitArea
        anchors.fill: parent
        anchors.leftMargin: root.mouseXMargin
        anchors.rightMargin: root.mouseXMargin
        anchors.topMargin: root.mouseYMargin
        anchors.bottomMargin: root.mouseYMargin
        hoverEnabled: settings.isDesktopApp
        onClicked: root.clicked()
    }
}
