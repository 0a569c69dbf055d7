import QtQuick
import QtQuick.Templates as T

T.Label {
    id: control

    color: VaxonStyleDefs.neutralWhite
    font.family: Urbanist.regular.font.family
    font.styleName: Urbanist.regular.font.styleName
    font.pixelSize: 16
    font.weight: 600
    font.letterSpacing: 0.01
    lineHeight: control.font.pixelSize * 1.2
    lineHeightMode: Text.FixedHeight
}
