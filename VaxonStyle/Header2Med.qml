import QtQuick
import QtQuick.Templates as T

T.Label {
    id: control

    color: VaxonStyleDefs.neutralWhite
    font.family: Urbanist.medium.font.family
    font.styleName: Urbanist.medium.font.styleName
    font.pixelSize: 24
    font.weight: 500
    font.letterSpacing: 0.05
    lineHeight: control.font.pixelSize * 1.2
    lineHeightMode: Text.FixedHeight
}
