import QtQuick
import QtQuick.Templates as T

// The pages' spinner: a lavender open ring turning clockwise once every
// 800 ms while the indicator is running and visible.
T.BusyIndicator {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    contentItem: Image {
        objectName: "spinnerImage"
        width: 32
        height: 32
        smooth: true
        source: Qt.resolvedUrl("resources/busy/CountingIconSmall.png")

        // Stopping leaves the ring at the angle reached; each start begins at 0.
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 800
            loops: Animation.Infinite
            running: control.visible && control.running
        }
    }
}
