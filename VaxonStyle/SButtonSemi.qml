import QtQuick
import QtQuick.Templates as T

T.Label {
    id: control

    color: VaxonStyleDefs.neutralWhite
    font.family: Urbanist.semiBold.font.family
    font.styleName: Urbanist.semiBold.font.styleName
    font.pixelSize: 16
    font.weight: 600
    font.letterSpacing: 0.05
}
