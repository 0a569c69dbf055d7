import QtQuick

// The window's "ringUnpairedPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
RingConnectionStatusPage {
    objectName: "ringUnpairedPage"
    mainTitleAlignment: Text.AlignHCenter
    mainTitle: qsTr("Device unpaired")
    topReason: ""
    middleIcon: "resources/app/Type-Success.png"
    bottomReason: qsTr("You can always pair your device again")
    bottomAlignment: Text.AlignHCenter
    buttonTitle: qsTr("Got it")
    onButtonClicked: applicationStackView.replace(splashPage)
}
