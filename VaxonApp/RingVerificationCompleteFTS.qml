import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the RingVerificationCompleteFTS page until its own flow is built: the type name
// as title, the properties and functions its owners use, and one button per
// signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "ringVerificationCompleteFTS"
    signal buttonClicked()
    function goBack() {}

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "RingVerificationCompleteFTS"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "buttonClickedButton"; text: "buttonClicked"; Layout.fillWidth: true; onClicked: page.buttonClicked() }
        Item { Layout.fillHeight: true }
    }
}
