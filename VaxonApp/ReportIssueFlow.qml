import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the ReportIssueFlow page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "reportIssueFlow"
    signal pageClosed()
    function goBack() { pageClosed() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "ReportIssueFlow"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "pageClosedButton"; text: "pageClosed"; Layout.fillWidth: true; onClicked: page.pageClosed() }
        Item { Layout.fillHeight: true }
    }
}
