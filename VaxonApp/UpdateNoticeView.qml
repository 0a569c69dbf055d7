import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The warning that the secure-element update removes every stored credential.
Flickable {
    id: view
    objectName: "updateNoticeView"

    clip: true
    contentWidth: width
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    ColumnLayout {
        id: column
        width: view.width
        height: Math.max(implicitHeight, view.height)
        spacing: 0

        Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 48 }
        CentralScalableImage {
            objectName: "warningPicture"
            source: Qt.resolvedUrl("resources/app/warning.png")
        }
        Item { Layout.preferredHeight: 16 }
        Style.SButtonMed {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            color: Style.VaxonStyleDefs.neutralWhiteT85
            text: qsTr("This update will improve the security of your device. However, it will <b>remove all stored credentials and it's irreversible.</b>")
        }
        Item { Layout.preferredHeight: 16 }
        NumGrid {
            Layout.fillWidth: true
            NumGridCounter { index: 1 }
            NumGridText { text: qsTr("Then you'll need to re-enter credentials for all your accounts.") }
            NumGridCounter { index: 2 }
            NumGridText { text: qsTr("Until you reclaim your credentials you won't be able to authenticate.") }
        }
        Item { Layout.fillHeight: true }
    }
}
