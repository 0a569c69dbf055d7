import QtQuick

// The window's "factoryResetPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
FactoryResetPage {
    onResetComplete: applicationStackView.replace(splashPage)
    onResetCancelled: applicationStackView.pop()
}
