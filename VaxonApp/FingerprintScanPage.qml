import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the FingerprintScanPage page until its own flow is built: the type name
// as title, the properties and functions its owners use, and one button per
// signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "fingerprintScanPage"
    property string scannedFingerName: ""
    property int currentProgress: 0
    property real fingerScanProgress: 0
    property int nextFingerCalls: 0
    property int failedFingerCalls: 0
    function handleNextFinger() { nextFingerCalls += 1 }
    function handleFailedFinger() { failedFingerCalls += 1 }
    function goBack() {}

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "FingerprintScanPage"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Item { Layout.fillHeight: true }
    }
}
