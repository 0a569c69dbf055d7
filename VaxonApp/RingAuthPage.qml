import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the RingAuthPage page until its own flow is built: the type name
// as title, the properties and functions its owners use, and one button per
// signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "ringAuthPage"
    signal backClicked()
    signal nextClicked()
    function goBack() { backClicked() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "RingAuthPage"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "backClickedButton"; text: "backClicked"; Layout.fillWidth: true; onClicked: page.backClicked() }
        Style.Button { objectName: "nextClickedButton"; text: "nextClicked"; Layout.fillWidth: true; onClicked: page.nextClicked() }
        Item { Layout.fillHeight: true }
    }
}
