import QtQuick
import VaxonStyle as Style

// The result page shown once a device is paired: start using it, or learn
// how to use it first. Each button acts once.
RingConnectionStatusPage {
    id: page
    objectName: "allDonePage"

    signal finished()
    signal openTutorial()

    background: Item {}
    mainTitle: qsTr("All Done!")
    mainTitleAlignment: Text.AlignHCenter
    topReason: ""
    middleIcon: Qt.resolvedUrl("resources/app/AllDoneIcon-Device.png")
    bottomReason: qsTr("<font color=\"%1\">Your device is now paired with the app!</font><br/><br/>Learn how to use your Vaxon device.")
                  .arg(Style.VaxonStyleDefs.neutralWhiteT85)
    bottomAlignment: Text.AlignHCenter
    buttonTitle: qsTr("Start using device")
    buttonClickableOnce: true
    secondaryButtonTitle: qsTr("Learn how to use your device")
    onButtonClicked: finished()
    onSecondaryButtonClicked: openTutorial()
}
