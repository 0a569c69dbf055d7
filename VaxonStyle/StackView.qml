import QtQuick
import QtQuick.Templates as T

// The page stack: pages slide sideways by the view's width, mirrored in a
// right-to-left layout.
T.StackView {
    id: control

    // Each offset is one view width, its sign turned in a right-to-left
    // layout; written out in place so the type adds nothing to the template's
    // interface.
    pushEnter: Transition {
        XAnimator { from: control.mirrored ? -control.width : control.width; to: 0; duration: 200; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        XAnimator { from: 0; to: control.mirrored ? control.width : -control.width; duration: 200; easing.type: Easing.OutCubic }
    }
    popEnter: Transition {
        XAnimator { from: control.mirrored ? control.width : -control.width; to: 0; duration: 200; easing.type: Easing.OutCubic }
    }
    popExit: Transition {
        XAnimator { from: 0; to: control.mirrored ? -control.width : control.width; duration: 200; easing.type: Easing.OutCubic }
    }
    replaceEnter: Transition {
        XAnimator { from: control.mirrored ? -control.width : control.width; to: 0; duration: 200; easing.type: Easing.OutCubic }
    }
    replaceExit: Transition {
        XAnimator { from: 0; to: control.mirrored ? control.width : -control.width; duration: 200; easing.type: Easing.OutCubic }
    }
}
