import QtQuick
import QtQuick.Templates as T

T.Label {
    id: control

    color: VaxonStyleDefs.neutralWhite
    font.family: Urbanist.regular.font.family
    font.styleName: Urbanist.regular.font.styleName
    font.pixelSize: 14
    font.weight: 500
    font.letterSpacing: 0.5
    lineHeight: control.font.pixelSize * 1.3
    lineHeightMode: Text.FixedHeight
}
