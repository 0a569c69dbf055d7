import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// The update is installed: the version line (update page only) and the tick.
ColumnLayout {
    id: view
    objectName: "updateSuccessView"
    required property Item updatePage
    property bool showVersion: true
    spacing: 0

    Item { Layout.preferredHeight: 16 }
    Style.MBodyMed {
        objectName: "versionLine"
        visible: view.showVersion
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        color: Style.VaxonStyleDefs.neutralWhiteT85
        text: qsTr("Version %1").arg(view.updatePage.updateVersion)
    }
    Item { Layout.preferredHeight: 48 }
    Image {
        objectName: "successPicture"
        Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
        source: Qt.resolvedUrl("resources/app/Type-Success.png")
    }
    Item { Layout.fillHeight: true }
}
