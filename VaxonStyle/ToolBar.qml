import QtQuick
import QtQuick.Templates as T

// The bar that pages put in their header or footer to hold buttons. It paints
// nothing; it only sets paddings and a minimum height of 54.
T.ToolBar {
    id: control

    // Widens the side paddings from 20 to 38.
    property bool largerPadding: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    spacing: 16
    leftPadding: largerPadding ? 38 : 20
    rightPadding: largerPadding ? 38 : 20
    topPadding: position === T.ToolBar.Header ? 16 : 0
    // The root-context "settings" holds the bottom spacing; without it (a
    // document loaded outside the app) the desktop value 16 applies.
    bottomPadding: position === T.ToolBar.Footer
                   ? (typeof settings !== "undefined" && settings ? settings.bottomSpacing : 16)
                   : 0

    background: Rectangle {
        implicitHeight: 54
        color: "transparent"
    }
}
