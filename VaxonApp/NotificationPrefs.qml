import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the NotificationPrefs page until its own flow is built: the type name
// as title and one button per signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "notificationPrefs"
    signal backButtonClicked()
    function goBack() { backButtonClicked() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "NotificationPrefs"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "backButtonClickedButton"; text: "backButtonClicked"; Layout.fillWidth: true; onClicked: page.backButtonClicked() }
        Item { Layout.fillHeight: true }
    }
}
