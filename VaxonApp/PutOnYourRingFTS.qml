import QtQuick

// Asks the user to wear the ring before choosing the finger to enrol.
RingConnectionStatusPage {
    objectName: "putOnYourRingFTS"
    background: Item {}
    topReason: ""
    mainTitle: qsTr("Put On Your Ring")
    mainTitleAlignment: Text.AlignLeft
    middleIcon: Qt.resolvedUrl("resources/app/PutOnYourRing.png")
    // A fixed near-white, not a palette entry: it stands out from the grey rest.
    bottomReason: qsTr("<font color=\"%1\">Wear the ring</font> on the finger that feels comfortable. You can wear the ring for the remainder of the setup process.").arg("#fefefe")
    bottomAlignment: Text.AlignLeft
    bottomColor: "#d9d9d9"
    buttonTitle: qsTr("Next")
}
