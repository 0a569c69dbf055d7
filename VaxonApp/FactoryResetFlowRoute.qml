import QtQuick

// The window's "factoryResetFlow" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
FactoryResetFlow {
    onCloseFlow: main.doCloseFactorResetFlow()
    onUserLoggedOut: {
        app.tosAccepted = false
        applicationStackView.replace(splashPage)
    }
    onSupportClicked: main.launchSupportPage()
}
