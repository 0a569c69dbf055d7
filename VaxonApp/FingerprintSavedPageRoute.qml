import QtQuick

// The window's "fingerprintSavedPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
RingConnectionStatusPage {
    mainTitleAlignment: Text.AlignHCenter
    bottomAlignment: Text.AlignHCenter
    mainTitle: qsTr("Fingerprint saved!")
    topReason: ""
    middleIcon: "resources/app/Type-Success.png"
    bottomReason: qsTr("Your fingerprint is now securely stored within the device.<br/><br/><b>You can now pair your ring with the phone.</b>")
    buttonTitle: qsTr("Pair my ring")
}
