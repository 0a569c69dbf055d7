import QtQuick
import QtQuick.Layouts
import VaxonControls

// Looking for the device and connecting to it: a busy indicator with the
// updater's hint, and the info frame kept near the footer.
Flickable {
    id: view
    objectName: "searchingForRingView"
    required property Item updatePage

    clip: true
    contentWidth: width
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    ColumnLayout {
        id: column
        width: view.width
        height: Math.max(implicitHeight, view.height)
        spacing: 16

        Item { Layout.fillHeight: true }
        BusyIndicator { Layout.alignment: Qt.AlignHCenter }
        Item { Layout.fillHeight: true; Layout.maximumHeight: 24 }
        UpdateUserHintFrame {
            updatePage: view.updatePage
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
        }
        Item { Layout.fillHeight: true }
        UpdateInfoFrame {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
        }
        Item {
            Layout.fillHeight: true
            Layout.maximumHeight: Math.max(0, 100 - (view.updatePage.footer ? view.updatePage.footer.height : 0))
        }
    }
}
