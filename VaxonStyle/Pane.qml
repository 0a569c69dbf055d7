import QtQuick
import QtQuick.Templates as T

// A card: the standard translucent surface, with its look open to the page.
T.Pane {
    id: control

    property real borderRadius: 16
    property color interiorColor: VaxonStyleDefs.neutralWhite
    property color borderColor: VaxonStyleDefs.neutralWhite
    property real interiorOpacity: 0.05
    property real borderOpacity: 0.10

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    background: RectangleWithCustomBorder {
        interiorColor: control.interiorColor
        interiorOpacity: control.interiorOpacity
        borderColor: control.borderColor
        borderWidth: 1
        borderRadius: control.borderRadius
        borderOpacity: control.borderOpacity
    }
}
