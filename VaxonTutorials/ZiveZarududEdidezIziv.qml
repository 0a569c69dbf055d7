import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the ZiveZarududEdidezIziv page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "ziveZarududEdidezIziv"
    signal close()
    signal openSymbolsLegend()
    function goBack() { close() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "ZiveZarududEdidezIziv"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "closeButton"; text: "close"; Layout.fillWidth: true; onClicked: page.close() }
        Style.Button { objectName: "openSymbolsLegendButton"; text: "openSymbolsLegend"; Layout.fillWidth: true; onClicked: page.openSymbolsLegend() }
        Item { Layout.fillHeight: true }
    }
}
