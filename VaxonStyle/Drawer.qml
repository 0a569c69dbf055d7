import QtQuick
import QtQuick.Templates as T

// An opaque near-black panel with a faint rounded outline that slides in on
// the window's overlay layer, padded by the page gutter.
T.Drawer {
    id: control

    parent: T.Overlay.overlay

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    leftPadding: settings.gutterSize
    rightPadding: settings.gutterSize
    topPadding: 16
    bottomPadding: 16

    // Moves the drawer's position at 5 units per second: a full slide in 0.2 s.
    enter: Transition { SmoothedAnimation { velocity: 5 } }
    exit: Transition { SmoothedAnimation { velocity: 5 } }

    background: RectangleWithCustomBorder {
        interiorColor: VaxonStyleDefs.appBgColor
        interiorOpacity: 1.0
        borderColor: VaxonStyleDefs.neutralWhite
        borderWidth: 1
        borderRadius: 16
        borderOpacity: 0.3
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
