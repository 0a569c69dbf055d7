import QtQuick

// A warning that shows for three seconds when its page calls open() while the
// page's condition (`shouldWarn`) holds, e.g. Continue pressed without a
// choice. It hides at once when the condition clears and shows again for a
// full three seconds if the condition returns before the time is up.
//
// Texts are plain text by default (`textFormat` is Text.PlainText, from
// MessageFrame): a frame may show text from outside the program, which must
// never be read as markup. A page whose own literal carries markup (<b>,
// <font color=...>) sets `textFormat: Text.StyledText` on the frame.
WarningFrame {
    id: control

    property bool shouldWarn: false
    property bool warningTriggered: false

    function open() {
        if (shouldWarn)
            warningTriggered = true
    }

    visible: shouldWarn && warningTriggered

    Timer {
        objectName: "hideTimer"
        interval: 3000
        repeat: false
        // Runs only while the warning is actually on screen (also false while
        // an enclosing page is hidden), restarting in full each time it shows.
        running: control.visible
        onTriggered: control.warningTriggered = false
    }
}
