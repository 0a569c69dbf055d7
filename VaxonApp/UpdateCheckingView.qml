import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The update being looked up: the device on its charger, its model and serial
// and a busy indicator. Every value comes from the page.
Flickable {
    id: view
    objectName: "checkingForUpdatesView"
    required property Item updatePage

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    ColumnLayout {
        id: column
        width: view.width
        spacing: 16

        Item { Layout.preferredHeight: 24 }
        CentralScalableImage {
            objectName: "devicePicture"
            source: view.updatePage.deviceImageSource
        }
        Style.MBodyMed {
            objectName: "modelName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: view.updatePage.deviceModelName
        }
        Style.MButtonMed {
            objectName: "serialLine"
            Layout.fillWidth: true
            visible: view.updatePage.deviceSerial !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: Style.VaxonStyleDefs.neutralWhiteT85
            text: qsTr("Serial: %1").arg(view.updatePage.deviceSerial)
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
        }
        Style.MButtonMed {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            color: Style.VaxonStyleDefs.neutralWhiteT85
            text: qsTr("Checking updates for this device...")
        }
    }
}
