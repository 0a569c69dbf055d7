import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the FactoryResetPage page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "factoryResetPage"
    signal resetComplete()
    signal resetCancelled()
    function goBack() { resetCancelled() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "FactoryResetPage"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "resetCompleteButton"; text: "resetComplete"; Layout.fillWidth: true; onClicked: page.resetComplete() }
        Style.Button { objectName: "resetCancelledButton"; text: "resetCancelled"; Layout.fillWidth: true; onClicked: page.resetCancelled() }
        Item { Layout.fillHeight: true }
    }
}
