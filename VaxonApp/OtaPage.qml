import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the OtaPage page until its own flow is built: the type name
// as title, the properties and functions its owners use, and one button per
// signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "otaPage"
    property string updateVersion: ""
    property string stateDescription: ""
    property string userHint: ""
    property bool startUpdateButtonEnabled: true
    property var lastError
    property int updateProgress: 0
    states: [
        State { name: "TimeToUpdate" }, State { name: "SearchingForRing" }, State { name: "ConnectingToRing" },
        State { name: "UpdateInProgress" }, State { name: "ConfirmingUpdate" }, State { name: "UpdateSuccess" },
        State { name: "UpdateFailed" }
    ]
    signal startUpdateClicked()
    signal skipUpdateClicked()
    signal supportClicked()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "OtaPage"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "startUpdateClickedButton"; text: "startUpdateClicked"; Layout.fillWidth: true; onClicked: page.startUpdateClicked() }
        Style.Button { objectName: "skipUpdateClickedButton"; text: "skipUpdateClicked"; Layout.fillWidth: true; onClicked: page.skipUpdateClicked() }
        Style.Button { objectName: "supportClickedButton"; text: "supportClicked"; Layout.fillWidth: true; onClicked: page.supportClicked() }
        Item { Layout.fillHeight: true }
    }
}
