import QtQuick
import QtQuick.Templates as T

// A purple track with a round handle that turns light from three quarters of
// the way and glides to its rest whenever the switch is not held down.
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 0
    topInset: 0
    leftInset: 0
    rightInset: 0
    bottomInset: 0
    spacing: 6

    indicator: Image {
        id: indicatorImage
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        source: "resources/switch/switch_indicator_track.png"

        Image {
            id: handleImage
            objectName: "handle"

            property real margin: 2
            readonly property real minPos: control.leftPadding - control.leftInset + margin
            readonly property real maxPos: indicatorImage.width - width + control.rightPadding
                                           + control.rightInset - margin
            // Puts the handle's centre at the track point of the visual position.
            readonly property real dragPos: control.visualPosition * indicatorImage.width - width / 2

            x: Math.max(minPos, Math.min(maxPos, dragPos))
            anchors.verticalCenter: indicatorImage.verticalCenter
            source: control.position >= 0.75 ? "resources/switch/switch_indicator_on.png"
                                             : "resources/switch/switch_indicator_off.png"

            Behavior on x {
                enabled: !control.down
                SmoothedAnimation { velocity: 150 }
            }
        }
    }

    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.palette.text
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
