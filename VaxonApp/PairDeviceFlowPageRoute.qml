import QtQuick
import QtQuick.Controls as QQC

// The window's "pairDeviceFlowPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
PairDeviceFlow {
    onPairingFlowComplete: applicationStackView.replace(allDonePage, {}, QQC.StackView.PushTransition)
}
