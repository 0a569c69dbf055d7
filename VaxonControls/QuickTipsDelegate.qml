import QtQuick
import VaxonStyle as TS

// A tutorial tile for a horizontal strip: a small picture at the top left and
// a wrapped title at the bottom on a translucent purple card. Its border
// lights up while the pointer is over it or presses it.
Rectangle {
    id: tile

    property string itemName: ""
    property string itemContentIcon: ""
    property alias font: nameLabel.font

    signal clicked()

    implicitWidth: 220
    implicitHeight: 164
    radius: 16
    clip: true
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#406C47E2" }
        GradientStop { position: 1.0; color: "#0D6C47E2" }
    }
    border.color: pointerArea.containsMouse || pointerArea.pressed
                  ? TS.VaxonStyleDefs.primary100
                  : Qt.rgba(TS.VaxonStyleDefs.primary100.r, TS.VaxonStyleDefs.primary100.g,
                            TS.VaxonStyleDefs.primary100.b, 0.20)

    Item {
        anchors.fill: parent
        anchors.topMargin: 32
        anchors.rightMargin: 16
        anchors.bottomMargin: 24
        anchors.leftMargin: 16

        Image {
            objectName: "tilePicture"
            anchors.top: parent.top
            anchors.left: parent.left
            width: 88
            height: 40
            source: tile.itemContentIcon
        }

        TS.SButtonSemi {
            id: nameLabel
            objectName: "tileName"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            text: tile.itemName
            color: TS.VaxonStyleDefs.neutralWhite
            wrapMode: Text.WordWrap
        }
    }

    MouseArea {
        id: pointerArea
        objectName: "tileArea"
        anchors.fill: parent
        hoverEnabled: settings.isDesktopApp
        onClicked: tile.clicked()
    }
}
