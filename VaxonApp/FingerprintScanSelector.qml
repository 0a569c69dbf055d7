import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the FingerprintScanSelector page until its own flow is built: the type name
// as title, the properties and functions its owners use, and one button per
// signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "fingerprintScanSelector"
    signal choiceComplete(int hand, int finger)
    signal goBackClicked()
    function goBack() { goBackClicked() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "FingerprintScanSelector"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "choiceCompleteButton"; text: "choiceComplete"; Layout.fillWidth: true; onClicked: page.choiceComplete(0, 1) }
        Style.Button { objectName: "goBackClickedButton"; text: "goBackClicked"; Layout.fillWidth: true; onClicked: page.goBackClicked() }
        Item { Layout.fillHeight: true }
    }
}
