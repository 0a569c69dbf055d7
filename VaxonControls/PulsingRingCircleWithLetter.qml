import QtQuick
import VaxonStyle as TS

// The 8-dot pulsing light in any colour, drawn from an inline SVG, with a
// letter on top.
Item {
    id: root

    property alias text: letter.text
    property color color

    // Every fill is the placeholder "XXXX", replaced by the colour's text form.
    readonly property string dataUri: "data:image/svg+xml;utf8,"
        + "<svg width=\"40\" height=\"40\" viewBox=\"0 0 40 40\" fill=\"none\" xmlns=\"http://www.w3.org/2000/svg\">"
        + "<circle cx=\"19.967\" cy=\"20.0001\" r=\"13.8768\" fill=\"XXXX\"/>"
        + "<circle cx=\"20.0329\" cy=\"2.49591\" r=\"2.49591\" fill=\"XXXX\"/>"
        + "<circle cx=\"19.9671\" cy=\"37.504\" r=\"2.49591\" fill=\"XXXX\"/>"
        + "<circle cx=\"37.5041\" cy=\"20.033\" r=\"2.49591\" transform=\"rotate(90 37.5041 20.033)\" fill=\"XXXX\"/>"
        + "<circle cx=\"2.49594\" cy=\"19.9671\" r=\"2.49591\" transform=\"rotate(90 2.49594 19.9671)\" fill=\"XXXX\"/>"
        + "<circle cx=\"32.3539\" cy=\"32.4004\" r=\"2.49591\" transform=\"rotate(135 32.3539 32.4004)\" fill=\"XXXX\"/>"
        + "<circle cx=\"7.64606\" cy=\"7.59961\" r=\"2.49591\" transform=\"rotate(135 7.64606 7.59961)\" fill=\"XXXX\"/>"
        + "<circle cx=\"7.5994\" cy=\"32.354\" r=\"2.49591\" transform=\"rotate(-135 7.5994 32.354)\" fill=\"XXXX\"/>"
        + "<circle cx=\"32.4006\" cy=\"7.64603\" r=\"2.49591\" transform=\"rotate(-135 32.4006 7.64603)\" fill=\"XXXX\"/>"
        + "</svg>"

    width: 40
    height: 40
    clip: true

    Image {
        objectName: "pulsingCircle"
        anchors.centerIn: parent
        smooth: true
        source: root.dataUri.replace(/XXXX/g, root.color.toString())
    }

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
