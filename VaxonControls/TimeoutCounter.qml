import QtQuick
import VaxonStyle as TS

// Countdown of a timed question: the whole seconds left inside an arc that
// grows clockwise from twelve o'clock as the time runs out. The text turns
// red below 6 seconds; pages may take textColor for their own caption.
Item {
    id: root

    property real timeoutSeconds: 0
    property real timeoutMax: 1
    property color textColor: timeoutSeconds < 6 ? TS.VaxonStyleDefs.redColor
                                                 : TS.VaxonStyleDefs.neutralWhite

    width: 40
    height: width

    onTimeoutSecondsChanged: arc.requestPaint()

    TS.SButtonSemi {
        objectName: "secondsText"
        anchors.centerIn: parent
        color: root.textColor
        text: Math.floor(root.timeoutSeconds) + "s"
    }

    Canvas {
        id: arc
        objectName: "countdownArc"
        anchors.fill: parent
        antialiasing: true

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = TS.VaxonStyleDefs.primary100
            ctx.lineWidth = 2
            ctx.lineJoin = "round"
            ctx.lineCap = "round"
            // The arc shows the elapsed part; a maximum below 1 counts as 1.
            const elapsed = (root.timeoutMax - root.timeoutSeconds) / Math.max(root.timeoutMax, 1)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - 1,
                    -Math.PI / 2, 2 * Math.PI * elapsed - Math.PI / 2, false)
            ctx.stroke()
        }
    }
}
