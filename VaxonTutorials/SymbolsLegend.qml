import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the SymbolsLegend page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "symbolsLegend"
    signal close()
    function goBack() { close() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "SymbolsLegend"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "closeButton"; text: "close"; Layout.fillWidth: true; onClicked: page.close() }
        Item { Layout.fillHeight: true }
    }
}
