import QtQuick
import QtQuick.Templates as T

// A card with a title line above its surface.
T.GroupBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitLabelWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    spacing: 8
    topPadding: 16 + (implicitLabelWidth > 0 ? implicitLabelHeight + spacing : 0)
    leftPadding: 16
    rightPadding: 16
    bottomPadding: 24

    label: Text {
        x: control.leftPadding
        width: control.availableWidth
        text: control.title
        font: control.font
        color: VaxonStyleDefs.neutralWhite
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    // The surface starts as far above the content as it ends below it, so it
    // begins right under the title line and always reaches the bottom edge.
    background: RectangleWithCustomBorder {
        y: control.topPadding - control.bottomPadding
        width: parent.width
        height: parent.height - control.topPadding + control.bottomPadding
        interiorColor: VaxonStyleDefs.neutralWhite
        interiorOpacity: 0.05
        borderColor: VaxonStyleDefs.neutralWhite
        borderWidth: 1
        borderRadius: 16
        borderOpacity: 0.10
    }
}
