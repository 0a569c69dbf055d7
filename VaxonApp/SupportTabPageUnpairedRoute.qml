import QtQuick

// The window's "supportTabPageUnpaired" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
SupportTab {
    onCloseSupportTab: applicationStackView.replace(splashPage, { "displaySplash": false })
    onFactoryResetClicked: main.enterFactoryResetFlow()
}
