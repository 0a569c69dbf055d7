import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import VaxonStyle as TS

// The bottom sheet: as wide as the window, standing on its bottom edge, with a
// grab-handle picture over a body that the page supplies as a component. It
// is modal and closes only through its body's buttons or by code. The handle
// is a picture only: the sheet cannot be dragged.
TS.Popup {
    id: control

    property Component popupBodyComponent

    // Tells the dialog manager (when the shell provides one) which dialog is
    // on screen, so a page can close the current dialog before showing another.
    function reportToDialogManager(opened) {
        if (typeof dialogManager === "undefined" || !dialogManager)
            return
        if (opened)
            dialogManager.dialogOpen(control)
        else
            dialogManager.dialogClosed(control)
    }

    parent: T.Overlay.overlay
    implicitWidth: parent ? parent.width : 0
    contentWidth: column.implicitWidth
    contentHeight: column.implicitHeight
    // A body taller than the window would push the sheet's top out of reach:
    // the sheet stops at the window's height and its content scrolls instead.
    height: parent ? Math.min(implicitHeight, parent.height) : implicitHeight
    y: parent ? parent.height - height : 0
    leftPadding: 20
    rightPadding: 20
    topPadding: 0
    bottomPadding: 16
    modal: true
    closePolicy: T.Popup.NoAutoClose

    // The radius of the style's rounded top corners (its sheet base).
    function topCornerRadius() {
        const layers = background ? background.children : []
        for (let i = 0; i < layers.length; ++i) {
            if (layers[i].objectName === "sheetBase")
                return layers[i].radius
        }
        return 0
    }

    onAboutToShow: reportToDialogManager(true)
    onClosed: reportToDialogManager(false)

    contentItem: Flickable {
        id: scroller
        objectName: "sheetScroller"
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        // Drawn in the sheet's right padding, beside the body rather than
        // over it, so that it never covers the body's buttons; it starts below
        // the rounded top corner, which would cut it off.
        T.ScrollIndicator.vertical: TS.ScrollIndicator {
            objectName: "sheetScrollIndicator"
            parent: scroller.parent
            x: scroller.x + scroller.width + (control.rightPadding - width) / 2
            // Neither bound to the other: the indicator's own layout writes y.
            readonly property real cornerInset: Math.max(0, control.topCornerRadius() - scroller.y)
            y: scroller.y + cornerInset
            height: scroller.height - cornerInset
        }

        ColumnLayout {
            id: column
            width: scroller.width
            spacing: 24

            Item {
                objectName: "handleStrip"
                Layout.fillWidth: true
                Layout.preferredHeight: 48

                Image {
                    objectName: "dragHandle"
                    anchors.centerIn: parent
                    source: Qt.resolvedUrl("resources/popup/drag_handle.png")
                }
            }

            Loader {
                id: bodyLoader
                objectName: "sheetBody"
                sourceComponent: control.popupBodyComponent
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
            }
        }
    }
}
