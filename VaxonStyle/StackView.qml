import QtQuick
import QtQuick.Templates as T

// The page stack: pages slide sideways by the view's width, mirrored in a
// right-to-left layout.
T.StackView {
    id: control

    readonly property real slideSign: control.mirrored ? -1 : 1

    pushEnter: Transition {
        XAnimator { from: control.slideSign * control.width; to: 0; duration: 200; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        XAnimator { from: 0; to: control.slideSign * -control.width; duration: 200; easing.type: Easing.OutCubic }
    }
    popEnter: Transition {
        XAnimator { from: control.slideSign * -control.width; to: 0; duration: 200; easing.type: Easing.OutCubic }
    }
    popExit: Transition {
        XAnimator { from: 0; to: control.slideSign * control.width; duration: 200; easing.type: Easing.OutCubic }
    }
    replaceEnter: Transition {
        XAnimator { from: control.slideSign * control.width; to: 0; duration: 200; easing.type: Easing.OutCubic }
    }
    replaceExit: Transition {
        XAnimator { from: 0; to: control.slideSign * -control.width; duration: 200; easing.type: Easing.OutCubic }
    }
}
