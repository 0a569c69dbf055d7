import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the XJ3RecoveryMode page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "xJ3RecoveryMode"
    signal closePage()
    signal requestSecureElementStage()
    function goBack() { closePage() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "XJ3RecoveryMode"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "closePageButton"; text: "closePage"; Layout.fillWidth: true; onClicked: page.closePage() }
        Style.Button { objectName: "requestSecureElementStageButton"; text: "requestSecureElementStage"; Layout.fillWidth: true; onClicked: page.requestSecureElementStage() }
        Item { Layout.fillHeight: true }
    }
}
