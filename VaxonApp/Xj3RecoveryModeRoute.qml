import QtQuick

// The window's "xj3RecoveryMode" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
XJ3RecoveryMode {
    onClosePage: applicationStackView.pop()
    onRequestSecureElementStage: Qt.callLater(main.doEnterSecureElementUpdateFlow, true, false)
}
