import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style

// Nothing to install: the installed version (secure-element page only) and the tick.
ColumnLayout {
    id: view
    objectName: "noUpdatePresentView"
    required property Item updatePage
    property bool showVersion: false
    spacing: 0

    Item { Layout.preferredHeight: 16 }
    Style.TextBodyMed {
        objectName: "versionLine"
        visible: view.showVersion
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.NoWrap
        textFormat: Text.PlainText
        text: qsTr("Current Version %1").arg(view.updatePage.updateVersion)
    }
    Item { Layout.preferredHeight: 48 }
    Image {
        objectName: "successPicture"
        Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
        source: Qt.resolvedUrl("resources/app/Type-Success.png")
    }
    Item { Layout.fillHeight: true }
}
