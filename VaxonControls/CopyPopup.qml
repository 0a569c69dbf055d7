import QtQuick
import QtQuick.Templates as T
import VaxonStyle as TS

// A one-button popup that opens where a value was clicked and copies that
// value to the clipboard. It lives only while open: closing destroys it.
TS.Popup {
    id: control

    property string copySource: ""

    // Places the popup's top-left corner at the click, moved left or up just
    // enough to end at the parent's right or bottom edge, and opens it.
    function openWithEvent(event) {
        x = Math.min(parent.width - width, event.x)
        y = Math.min(parent.height - height, event.y)
        open()
    }

    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    // Keeps the popup inside the window where the clicked item is narrower or
    // lower than the popup, or sits at the window's edge.
    margins: 0
    background: Item {}

    onClosed: destroy()

    TS.Button {
        objectName: "copyButton"
        text: qsTr("Copy")
        onClicked: {
            if (typeof clipboard !== "undefined" && clipboard)
                clipboard.setText(control.copySource)
            control.close()
        }
        Component.onDestruction: console.debug("Dialog destroyed")
    }
}
