import QtQuick

// A rounded surface whose interior and outline have their own colour and
// opacity, so a card can fade its fill without fading its edge.
Item {
    id: root

    property alias interiorOpacity: interiorBg.opacity
    property alias interiorColor: interiorBg.color
    property alias interiorGradient: interiorBg.gradient
    property real borderWidth: 1.0
    property alias borderRadius: frameBg.radius
    property color borderColor: "transparent"
    property alias borderOpacity: frameBg.opacity

    Rectangle {
        id: interiorBg
        anchors.fill: parent
        anchors.margins: root.borderWidth
        radius: root.borderRadius
    }

    Rectangle {
        id: frameBg
        anchors.fill: parent
        color: "transparent"
        border.width: root.borderWidth
        border.color: root.borderColor
    }
}
