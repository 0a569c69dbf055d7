import QtQuick
import QtQuick.Templates as T

// A card with fixed paddings and the standard surface.
T.Frame {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    topPadding: 24
    bottomPadding: 24
    leftPadding: 16
    rightPadding: 16
    spacing: 8

    background: RectangleWithCustomBorder {
        interiorColor: VaxonStyleDefs.neutralWhite
        interiorOpacity: 0.05
        borderColor: VaxonStyleDefs.neutralWhite
        borderWidth: 1
        borderRadius: 16
        borderOpacity: 0.10
    }
}
