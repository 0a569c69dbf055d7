import QtQuick
import QtQuick.Dialogs

// A message dialog that reports its opening and closing to the dialog
// registry, so that the app knows which dialog is showing.
MessageDialog {
    id: dialog

    onVisibleChanged: {
        if (visible) {
            console.log("Dialog did open")
            dialogManager.dialogOpen(dialog)
        } else {
            console.log("Dialog did close")
            dialogManager.dialogClosed(dialog)
        }
    }
}
