import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the LedQuiz page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "ledQuiz"
    signal finished()
    signal seeRingPatternLegend()
    function goBack() { finished() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "LedQuiz"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "finishedButton"; text: "finished"; Layout.fillWidth: true; onClicked: page.finished() }
        Style.Button { objectName: "seeRingPatternLegendButton"; text: "seeRingPatternLegend"; Layout.fillWidth: true; onClicked: page.seeRingPatternLegend() }
        Item { Layout.fillHeight: true }
    }
}
