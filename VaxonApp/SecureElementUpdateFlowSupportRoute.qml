import QtQuick

// The window's "secureElementUpdateFlowSupport" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
SecureElementUpdateFlow {
    supportRecoverySelectionMode: true
    onCloseFlow: main.doCloseSecureElementUpdateFlow()
    onSupportClicked: main.launchSupportPage()
}
