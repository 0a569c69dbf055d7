import QtQuick
import QtQuick.Dialogs

// A modal notice with an OK button. A notice that arrives while another is
// shown replaces it.
VaxonMessageDialog {
    id: notice

    buttons: MessageDialog.Ok
    onButtonClicked: function (button, role) {
        if (button === MessageDialog.Ok)
            notice.close()
    }

    function displayNotification(title, text) {
        notice.close()
        notice.title = title
        notice.text = text
        notice.open()
    }
}
