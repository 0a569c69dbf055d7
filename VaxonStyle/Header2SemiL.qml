import QtQuick
import QtQuick.Templates as T

T.Label {
    id: control

    color: VaxonStyleDefs.neutralWhite
    font.family: Urbanist.semiBold.font.family
    font.styleName: Urbanist.semiBold.font.styleName
    font.pixelSize: 30
    font.weight: 600
    font.letterSpacing: 0.1
    lineHeight: control.font.pixelSize * 1.2
    lineHeightMode: Text.FixedHeight
    elide: Text.ElideRight
}
