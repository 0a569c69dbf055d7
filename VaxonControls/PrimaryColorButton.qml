import QtQuick
import VaxonStyle as TS

// An outlined pill whose border, interior and label take the page's colours;
// pressing fills the interior with the tint at the pressed opacity.
TS.Button {
    id: control

    property color tintColor: TS.VaxonStyleDefs.primaryMain
    property real primaryButtonReleasedOpacity: 0.0
    property color textColor: TS.VaxonStyleDefs.neutralWhite

    font.family: TS.VaxonStyleDefs.urbanistFont.font.family
    // No style name (not even an inherited one): the weight picks the face
    // of that weight, see VaxonStyleDefs.urbanistFont.
    font.styleName: ""
    font.weight: 600
    font.pixelSize: 18

    background: TS.RectangleWithCustomBorder {
        id: frame

        // Animated here, as the interior opacity itself is an alias.
        property real fillOpacity: control.pressed ? control.primaryButtonPressedOpacity
                                                   : control.primaryButtonReleasedOpacity

        implicitWidth: 109
        implicitHeight: 58
        borderWidth: 1
        borderColor: control.tintColor
        borderRadius: 40
        borderOpacity: 1.0
        interiorColor: control.tintColor
        interiorOpacity: fillOpacity

        Behavior on fillOpacity {
            NumberAnimation { duration: 100; easing.type: Easing.Linear }
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        lineHeight: 21
        lineHeightMode: Text.FixedHeight
        color: control.textColor
        opacity: control.enabled && !control.hovered && !control.down ? 1.0 : 0.7
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight

        Behavior on opacity {
            NumberAnimation { duration: 100; easing.type: Easing.Linear }
        }
    }
}
