import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the PatternScreen page until its own flow is built: the type name
// as title, the properties and functions its owners use, and one button per
// signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "patternScreen"
    property bool selectionEnabled: true
    signal nextClicked(int patternIndex, bool isFinal)
    signal timedOut()
    function goBack() {}

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "PatternScreen"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Style.Button { objectName: "nextClickedButton"; text: "nextClicked"; Layout.fillWidth: true; onClicked: page.nextClicked(0, false) }
        Style.Button { objectName: "timedOutButton"; text: "timedOut"; Layout.fillWidth: true; onClicked: page.timedOut() }
        Item { Layout.fillHeight: true }
    }
}
