import QtQuick
import QtQuick.Templates as T
import VaxonStyle as TS

// A thin bar cut into divisionSteps equal segments with 4 px gaps. Segments
// fill from the left (from the right when mirrored) as position grows; the
// segment being reached shows the started part of its fill, cut straight.
T.ProgressBar {
    id: control

    property int divisionSteps: 1

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    background: Item {
        implicitWidth: 200
        implicitHeight: 4
    }

    contentItem: Item {
        id: content
        implicitWidth: 200
        implicitHeight: 4

        Row {
            objectName: "segmentRow"
            spacing: 4
            scale: control.mirrored ? -1 : 1

            Repeater {
                model: Math.max(0, control.divisionSteps)

                delegate: Item {
                    id: segment
                    required property int index
                    // Where along the bar this segment starts to fill.
                    readonly property real minRange: index / control.divisionSteps

                    objectName: "segment" + index
                    width: (control.width - 4 * (control.divisionSteps - 1)) / control.divisionSteps
                    height: content.height

                    Rectangle {
                        anchors.fill: parent
                        color: TS.VaxonStyleDefs.primary100
                        opacity: 0.20
                        radius: 26
                    }

                    Item {
                        objectName: "fill"
                        clip: true
                        height: segment.height
                        width: Math.max(0, (control.position - segment.minRange)
                                           * control.divisionSteps * segment.width)
                        visible: control.position >= segment.minRange

                        Rectangle {
                            width: segment.width
                            height: segment.height
                            color: TS.VaxonStyleDefs.primary100
                            radius: 26
                        }
                    }
                }
            }
        }
    }
}
