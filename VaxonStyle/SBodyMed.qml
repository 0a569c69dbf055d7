import QtQuick
import QtQuick.Templates as T

T.Label {
    id: control

    color: VaxonStyleDefs.neutralWhite
    font.family: Urbanist.medium.font.family
    font.styleName: Urbanist.medium.font.styleName
    font.pixelSize: 16
    font.weight: 600
    font.letterSpacing: 0.01
    lineHeight: control.font.pixelSize * 1.3
    lineHeightMode: Text.FixedHeight
}
