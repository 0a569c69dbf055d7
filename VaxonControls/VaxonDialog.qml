import QtQuick
import QtQuick.Controls as QQC
import VaxonStyle as TS

// A dialog in the application's dark look: the gutter as inner spacing, a
// panel with curved top corners, a centred title and the popups' pop-in.
// It does not size itself; users bind width and height to the two maxima.
QQC.Dialog {
    id: control

    property real dialogOpacity: 1.0
    // The dialog is never wider than the parent's shorter side.
    property real maximumDlgWidth: parent ? Math.min(parent.width, parent.height) - 2 * settings.gutterSize : 0
    property real maximumDlgHeight: parent ? parent.height - 2 * settings.gutterSize : 0

    padding: settings.gutterSize
    topPadding: settings.gutterSize
    bottomPadding: settings.gutterSize
    leftPadding: settings.gutterSize
    rightPadding: settings.gutterSize

    enter: Transition {
        NumberAnimation { property: "scale"; from: 1.5; to: 1.0; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 0.0; to: control.dialogOpacity; easing.type: Easing.OutCubic; duration: 150 }
    }

    exit: Transition {
        NumberAnimation { property: "opacity"; from: control.dialogOpacity; to: 0.0; easing.type: Easing.OutCubic; duration: 150 }
    }

    // Both layers reach one radius below the panel and are clipped there, so
    // only the top corners are curved.
    background: Item {
        clip: true

        Rectangle {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.right: parent.right
            radius: 40
            height: parent.height + radius
            color: TS.VaxonStyleDefs.blackNeutral
        }

        TS.RectangleWithCustomBorder {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.right: parent.right
            height: parent.height + borderRadius
            borderRadius: 40
            borderWidth: 1
            borderColor: TS.VaxonStyleDefs.neutralWhiteT20
            interiorColor: TS.VaxonStyleDefs.neutralWhiteT15
        }
    }

    header: TS.Header3Semi {
        objectName: "dialogTitle"
        text: control.title
        visible: control.title !== ""
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        topPadding: 23
        bottomPadding: 7
    }
}
