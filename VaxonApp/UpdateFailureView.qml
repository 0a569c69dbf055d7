import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// A failed update: the failure picture and the text the page's state chose,
// always read as rich text (outside parts of it are escaped by the page).
Flickable {
    id: view
    objectName: "updateFailureView"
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
        spacing: 0

        Item { Layout.fillHeight: true; Layout.maximumHeight: 48 }
        CentralScalableImage {
            objectName: "failurePicture"
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            source: Qt.resolvedUrl("resources/app/Type-Fail.png")
        }
        Item { Layout.fillHeight: true; Layout.maximumHeight: 80 }
        Style.SBodyMed {
            objectName: "failureText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            wrapMode: Text.WordWrap
            textFormat: Text.RichText
            text: view.updatePage.failureText
        }
        // The rest of the height: the capped spaces above take their share
        // first, and a taller text makes the view scroll with nothing below it.
        Item { Layout.fillHeight: true }
    }
}
