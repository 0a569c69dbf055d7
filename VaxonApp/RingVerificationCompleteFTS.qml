import QtQuick
import VaxonStyle as Style

// The device's identity is confirmed: on to the fingerprint.
RingConnectionStatusPage {
    objectName: "ringVerificationCompleteFTS"
    background: Item {}
    topReason: ""
    mainTitle: qsTr("Device verification complete!")
    mainTitleAlignment: Text.AlignHCenter
    middleIcon: Qt.resolvedUrl("resources/app/Type-Success.png")
    bottomReason: qsTr("Time to scan and save your fingerprint")
    bottomAlignment: Text.AlignHCenter
    bottomColor: Style.VaxonStyleDefs.neutralWhiteT85
    buttonTitle: qsTr("Choose a finger to scan")
}
