import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Stand-in for the StoringToSecureElement page until its own flow is built: the type name
// as title, the properties and functions its owners use, and one button per
// signal, so the window's routing can be used and tested.
Style.Page {
    id: page
    objectName: "storingToSecureElement"
    property int commitCompleteCalls: 0
    function commitComplete() { commitCompleteCalls += 1 }
    function goBack() {}

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Style.Label { text: "StoringToSecureElement"; font.pixelSize: 22; Layout.fillWidth: true; wrapMode: Text.WordWrap }
        Item { Layout.fillHeight: true }
    }
}
