import QtQuick

// The window's "secureElementUpdateFlow" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
SecureElementUpdateFlow {
    supportRecoverySelectionMode: false
    onCloseFlow: main.doCloseSecureElementUpdateFlow()
    onSupportClicked: main.launchSupportPage()
}
