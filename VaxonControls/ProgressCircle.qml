import QtQuick
import VaxonStyle as TS

// An arc drawn clockwise from the top of the circle for the fraction
// progress (0 to 1). Pages give it a square; the radius follows the width.
Item {
    id: root

    property real lineWidth: 4
    property color linecolor: TS.VaxonStyleDefs.primary100
    property real progress: 0

    onProgressChanged: canvas.requestPaint()

    Canvas {
        id: canvas
        objectName: "progressArc"
        anchors.fill: parent
        antialiasing: true

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = root.linecolor
            ctx.lineJoin = "round"
            ctx.lineCap = "round"
            ctx.lineWidth = root.lineWidth
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - root.lineWidth,
                    -Math.PI / 2, 2 * Math.PI * root.progress - Math.PI / 2, false)
            ctx.stroke()
        }
    }
}
