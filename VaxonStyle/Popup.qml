import QtQuick
import QtQuick.Templates as T

// A dark sheet with rounded top corners that shrinks into place while it
// fades in, fades out on close, and dims the window behind it.
T.Popup {
    id: control

    property color bgColor: VaxonStyleDefs.neutralWhiteT15

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    enter: Transition {
        NumberAnimation { property: "scale"; from: 1.5; to: 1.0; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; easing.type: Easing.OutCubic; duration: 150 }
    }

    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; easing.type: Easing.OutCubic; duration: 150 }
    }

    // Both layers reach one radius below the sheet and the clip cuts that part
    // away: rounded corners at the top, square ones and no outline at the bottom.
    background: Item {
        clip: true

        Rectangle {
            objectName: "sheetBase"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.right: parent.right
            radius: 40
            height: parent.height + radius
            color: VaxonStyleDefs.blackNeutral
        }

        RectangleWithCustomBorder {
            objectName: "sheetTint"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.right: parent.right
            borderRadius: 40
            height: parent.height + borderRadius
            borderWidth: 1
            borderColor: VaxonStyleDefs.neutralWhiteT20
            interiorColor: control.bgColor
        }
    }

    T.Overlay.modal: Rectangle {
        color: VaxonStyleDefs.popupDimColor
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    T.Overlay.modeless: Rectangle {
        color: VaxonStyleDefs.popupDimColor
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
}
