import QtQuick
import QtQuick.Dialogs
import brain

// A message dialog that reports its opening and closing to the dialog
// registry, so that the app knows which dialog is showing.
MessageDialog {
    id: dialog

    onVisibleChanged: {
        if (visible) {
            console.log("Dialog did open")
            DialogManager.dialogOpen(dialog)
        } else {
            console.log("Dialog did close")
            DialogManager.dialogClosed(dialog)
        }
    }
}
