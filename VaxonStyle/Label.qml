import QtQuick
import QtQuick.Templates as T

// The general label: the variable font, the palette's link colour, and the one
// text style that fades while disabled.
T.Label {
    id: control

    color: VaxonStyleDefs.neutralWhite
    font.family: VaxonStyleDefs.urbanistFont.font.family
    // No style name (not even an inherited one): the weight picks the face
    // of that weight, see VaxonStyleDefs.urbanistFont.
    font.styleName: ""
    font.pixelSize: 18
    font.weight: 500
    linkColor: VaxonStyleDefs.linkColor
    opacity: control.enabled ? 1.0 : 0.5
}
