import QtQuick
import VaxonStyle as TS

// A plain circle with a letter on it.
Rectangle {
    property alias text: letter.text

    width: 34
    height: width
    radius: width / 2

    Text {
        id: letter
        anchors.centerIn: parent
        font.family: TS.VaxonStyleDefs.urbanistFont.font.family
        // No style name (not even an inherited one): the weight picks the face
        // of that weight, see VaxonStyleDefs.urbanistFont.
        font.styleName: ""
        font.weight: 600
        font.pixelSize: 15
        color: TS.VaxonStyleDefs.blackNeutral
    }
}
