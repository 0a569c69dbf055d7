import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the DeviceConnectPage page until its own flow is built: the type name
// as title, the properties and functions its owners use, and one button per
// signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "deviceConnectPage"
    property bool topBarVisible: false
    property var connectorReference: null
    property string topHint: ""
    property Component extraFooter: null
    signal cancelClicked()
    signal backClicked()
    signal closeClicked()
    signal deviceItemChosen(string name)
    function goBack() { backClicked() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "DeviceConnectPage"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "cancelClickedButton"; text: "cancelClicked"; Layout.fillWidth: true; onClicked: page.cancelClicked() }
        Style.Button { objectName: "backClickedButton"; text: "backClicked"; Layout.fillWidth: true; onClicked: page.backClicked() }
        Style.Button { objectName: "closeClickedButton"; text: "closeClicked"; Layout.fillWidth: true; onClicked: page.closeClicked() }
        Style.Button { objectName: "deviceItemChosenButton"; text: "deviceItemChosen"; Layout.fillWidth: true; onClicked: page.deviceItemChosen() }
        Loader { objectName: "extraFooterLoader"; sourceComponent: page.extraFooter; Layout.fillWidth: true }
        Item { Layout.fillHeight: true }
    }
}
