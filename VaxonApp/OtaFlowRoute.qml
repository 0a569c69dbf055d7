import QtQuick

// The window's "otaFlow" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
OtaFlow {
    onCloseFlow: main.doCloseOtaFlow()
    onSupportClicked: main.launchSupportPage()
    onRequestSecureElementStage: main.doEnterSecureElementUpdateFlow(false, true)
}
