import QtQuick
import QtQuick.Controls as QQC
import VaxonPlatform

// The toast of the first Back press, made when Back is first pressed.
MiniNotifier {
    objectName: "quitMiniNotifier"
    parent: QQC.Overlay.overlay
    text: qsTr("Press Back again to quit")
}
