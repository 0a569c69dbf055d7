import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl

// A thin pill: a faint track, a light fill up to the position, and in
// indeterminate mode a full fill with darker diagonal stripes sliding along.
T.ProgressBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    opacity: enabled ? 1.0 : 0.5

    contentItem: Item {
        implicitWidth: 120
        implicitHeight: 8
        // Turning the whole bar about its centre mirrors fill and stripes alike.
        scale: control.mirrored ? -1 : 1

        Rectangle {
            objectName: "fill"
            height: parent.height
            width: (control.indeterminate ? 1.0 : control.position) * parent.width
            radius: 52
            color: VaxonStyleDefs.primary100
        }

        Item {
            objectName: "stripeArea"
            x: 1
            y: 1
            width: parent.width - 2
            height: parent.height - 2
            clip: true
            visible: control.indeterminate

            ColorImage {
                id: stripes
                objectName: "stripes"
                source: "resources/progressbar/progressmask.png"
                fillMode: Image.TileHorizontally
                // One tile more than the area needs, so it stays covered while
                // the pattern slides by a whole tile.
                width: Math.ceil(parent.width / implicitWidth + 1) * implicitWidth
                height: parent.height
                mirror: control.mirrored
                color: Color.transparent(Qt.darker(VaxonStyleDefs.primary100, 2.0), 160 / 255)
                visible: control.indeterminate

                readonly property alias slide: stripeAnimation

                NumberAnimation on x {
                    id: stripeAnimation
                    running: control.indeterminate && control.visible
                    from: -stripes.implicitWidth
                    to: 0
                    duration: 750
                    loops: Animation.Infinite
                }
            }
        }
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 8
        radius: 52
        color: VaxonStyleDefs.primary100
        opacity: 0.20
    }
}
