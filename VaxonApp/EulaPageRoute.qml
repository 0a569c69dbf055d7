import QtQuick

// The window's "eulaPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
EulaPage {
    onContinueClicked: applicationStackView.push(pairDeviceFlowPage)
}
