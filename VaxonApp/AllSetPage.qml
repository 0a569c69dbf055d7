import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the AllSetPage page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "allSetPage"
    property bool backButtonVisible: true
    signal finished()
    signal wentBack()
    function goBack() { if (backButtonVisible) wentBack() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "AllSetPage"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "finishedButton"; text: "finished"; Layout.fillWidth: true; onClicked: page.finished() }
        Style.Button { objectName: "wentBackButton"; text: "wentBack"; Layout.fillWidth: true; onClicked: page.wentBack() }
        Item { Layout.fillHeight: true }
    }
}
