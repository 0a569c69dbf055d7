import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the ConnectingRingXJ3Screen page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "connectingRingXJ3Screen"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "ConnectingRingXJ3Screen"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Item { Layout.fillHeight: true }
    }
}
