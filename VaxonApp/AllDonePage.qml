import QtQuick

// The result page shown once a device is paired.
RingConnectionStatusPage {
    id: page
    objectName: "allDonePage"

    signal finished()
    signal openTutorial()

    mainTitle: qsTr("All Done!")
    mainTitleAlignment: Text.AlignHCenter
    topReason: ""
    buttonTitle: qsTr("Start using device")
    secondaryButtonTitle: qsTr("Learn how to use your device")
    buttonClickableOnce: true
    onButtonClicked: finished()
    onSecondaryButtonClicked: openTutorial()
}
